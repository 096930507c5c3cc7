#pragma once
// The requests of the game's score client, from a form body to an answer
// body, with no knowledge of HTTP beyond the status code it suggests.
#include <atomic>
#include <string>
#include <string_view>

#include "RateLimiter.h"
#include "Store.h"
#include "net/protocol/Protocol.h"

namespace scores {

struct ServiceOptions {
  int top = 10;              // entries on the board, 1 to 100
  int registerPerHour = 20;  // per address; 0 turns the limit off
  int listPerMinute = 120;
  size_t limiterEntries = 1 << 16;  // per limit: the addresses it can follow at once
};

struct Reply {
  int status = 200;
  std::string body;          // the framed payload
  int retryAfter = 0;        // seconds, with status 429
  const char* outcome = "";  // a word for the log; never a field's value
};

class Service {
 public:
  // Only the two expected hashes are kept, never the secret itself.
  Service(Store& store, std::string_view secret, const ServiceOptions& options);
  // The reply to a post, handed to `then` at once or, when it waits for a
  // durable write, as the store resumes (see Store::SetResume). The outcome
  // throws what the store threw.
  void Post(std::string_view body, const std::string& address, Then<Reply> then);
  Reply Post(std::string_view body, const std::string& address);  // waits for it
  // The look-up of the look-up path: the form "id", "action" 2 and "hash"
  // in, the payload id, tab, name out (the form of a new account's answer),
  // or the error marker for an id no account has. A read: answered at once.
  Reply Lookup(std::string_view body, const std::string& address);
  // New rate limits from now on (a reload); the other options stay.
  void SetLimits(int registerPerHour, int listPerMinute);
  const RateLimiter& Registrations() const { return registrations_; }

 private:
  bool HashMatches(const std::string* hash, protocol::Action action) const;
  // Answers `now` (false) or hands `then` on to the store (true).
  bool Begin(std::string_view body, const std::string& address, Then<Reply>& then, Reply& now);

  Store& store_;
  std::string hashes_[3];
  int top_;
  std::atomic<int> registerPerHour_;
  // Look-ups have the registrations' allowance, in a limiter of their own
  // (in each process's memory): a correct guess of an id is worth as much
  // as the account itself.
  RateLimiter registrations_, lists_, lookups_;
};

}  // namespace scores
