/*
 * Turns form-encoded requests into framed replies: registering a name, listing a board, and
 * looking up the name behind an id. Post hands the body to Begin, which checks form, action, hash,
 * rate limit and fields in that order, and either fills in a refusal at once or passes the request
 * to the store, whose callback builds the reply later. Lookup makes similar checks but asks the
 * store directly and returns its answer. Store failures travel as exceptions, through the outcome
 * callable in Post and straight to the caller in Lookup.
 */
#include "Service.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <optional>

#include "Names.h"
#include "net/protocol/Protocol.h"

namespace scores {

namespace {

using protocol::Action;

// The client sees the marker and reason inside the frame; `outcome` is a separate short label
// carried in the Reply and not part of the payload.
Reply Error(int status, const char* outcome, std::string_view reason) {
  std::string payload(protocol::kErrorMarker);
  payload += ": ";
  payload += reason;
  return {status, protocol::Frame(payload), 0, outcome};
}

// A decimal number 0 to 2^31 - 1 with nothing around it.
std::optional<int32_t> ParseNonNegative(std::string_view text) {
  // Ten characters are enough for 2147483647 and can't overflow the int64_t, so the range test
  // below sees the true value.
  if (text.empty() || text.size() > 10) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The sign is tested by itself because "-0" parses to 0 and would pass a range test; a number
  // followed by other text, such as "12x", leaves `end` short.
  if (ec != std::errc() || end != text.data() + text.size() || text[0] == '-' || value > INT32_MAX) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

// Pointers into the decoded form, which must outlive them; null means the field was not sent,
// while an empty value is still non-null.
struct Fields {
  const std::string *name = nullptr, *id = nullptr, *action = nullptr, *score = nullptr, *difficulty = nullptr,
                    *hash = nullptr;
};

// The form's field for each slot.
constexpr std::pair<std::string_view, const std::string * Fields::*> kSlots[] = {
    {"name", &Fields::name},
    {"id", &Fields::id},
    {"action", &Fields::action},
    {"score", &Fields::score},
    {"difficulty", &Fields::difficulty},
    {"hash", &Fields::hash},
};

// Picks the known fields out of the form; other fields are ignored, a known
// field given twice makes the request malformed.
bool Pick(const protocol::Form& form, Fields& f) {
  for (const auto& field : form) {
    const auto* slot =
        std::find_if(std::begin(kSlots), std::end(kSlots), [&](const auto& s) { return s.first == field.first; });
    if (slot == std::end(kSlots)) continue;
    // A reference to the slot's pointer, so the assignment below lands in `f`, and a pointer
    // already set reveals a duplicate even when its value was empty.
    const std::string*& picked = f.*(slot->second);
    if (picked) return false;
    picked = &field.second;
  }
  return true;
}

Reply Limited(int wait) {
  Reply r = Error(429, "rate-limited", "too many requests");
  r.retryAfter = wait;
  return r;
}

// A registration's answer: the new account, the empty payload of a name in
// use, or the limit of a store that counts registrations itself.
Reply Registered(const Registration& r, const std::string& name) {
  if (r.limited) {
    // The allowance comes back with the next hour.
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // Seconds left in the current clock hour, from 1 to 3600: at 10:59:30 the remainder is 3570,
    // so the wait is 30.
    return Limited(static_cast<int>(3600 - std::chrono::duration_cast<std::chrono::seconds>(now).count() % 3600));
  }
  if (!r.created) return {200, protocol::Frame(""), 0, "name-taken"};
  return {200, protocol::Frame(std::to_string(r.id) + "\t" + name), 0, "created"};
}

// "name*score*name*score;place".
Reply Listed(const std::optional<Board>& board) {
  if (!board) return Error(400, "unknown-id", "unknown id");
  std::string payload;
  // Two entries and place 3 give "ann*50*bob*40;3"; an empty board still gives ";3".
  for (const Entry& e : board->top) {
    if (!payload.empty()) payload += '*';
    payload += e.name;
    payload += '*';
    payload += std::to_string(e.score);
  }
  payload += ';';
  payload += std::to_string(board->place);
  return {200, protocol::Frame(payload), 0, "listed"};
}

}  // namespace

// The hashes are computed once, and HashMatches indexes them by Action's numeric value, so their
// order must follow that enum. Lookups take the registration allowance but have a limiter of their
// own, so neither uses up the other's tokens.
Service::Service(Store& store, std::string_view secret, const ServiceOptions& options)
    : store_(store),
      hashes_{protocol::RequestHash(Action::Account, secret), protocol::RequestHash(Action::List, secret),
              protocol::RequestHash(Action::Lookup, secret)},
      top_(options.top),
      registerPerHour_(options.registerPerHour),
      registrations_(options.registerPerHour, std::chrono::hours(1), options.limiterEntries),
      lists_(options.listPerMinute, std::chrono::minutes(1), options.limiterEntries),
      lookups_(options.registerPerHour, std::chrono::hours(1), options.limiterEntries) {}

void Service::SetLimits(int registerPerHour, int listPerMinute) {
  // Kept beside the limiter because Begin passes this figure on to a store that counts
  // registrations itself.
  registerPerHour_ = registerPerHour;
  registrations_.SetLimit(registerPerHour, std::chrono::hours(1));
  lists_.SetLimit(listPerMinute, std::chrono::minutes(1));
  lookups_.SetLimit(registerPerHour, std::chrono::hours(1));
}

bool Service::HashMatches(const std::string* hash, Action action) const {
  const std::string& expected = hashes_[static_cast<int>(action)];
  // The sizes must agree first, since CRYPTO_memcmp reads the same number of bytes from both
  // sides. Its time doesn't depend on where they differ, so a wrong guess learns nothing from the
  // delay.
  return hash && hash->size() == expected.size() && CRYPTO_memcmp(hash->data(), expected.data(), expected.size()) == 0;
}

// The blocking form: it waits for the callback form to deliver. The callback refers to this
// frame's locals, so returning before it has run would leave it with dangling references.
Reply Service::Post(std::string_view body, const std::string& address) {
  std::optional<Reply> reply;
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable ready;
  Post(body, address, [&](const Outcome<Reply>& outcome) {
    std::optional<Reply> r;
    std::exception_ptr e;
    try {
      // The outcome either returns the reply or throws the failure; catching it here lets the
      // waiting thread rethrow it.
      r = outcome();
    } catch (...) {
      e = std::current_exception();
    }
    std::lock_guard lock(mutex);
    reply = std::move(r), failure = e;
    // Notified with the lock held, so the waiter can't return and destroy the condition variable
    // while it is still being signalled.
    ready.notify_one();
  });
  std::unique_lock lock(mutex);
  ready.wait(lock, [&] { return reply || failure; });
  if (failure) std::rethrow_exception(failure);
  return std::move(*reply);
}

void Service::Post(std::string_view body, const std::string& address, Then<Reply> then) {
  Reply now;
  try {
    // True means the store's callback will call `then`; false means `now` holds the finished
    // reply, which is delivered below on this thread before Post returns.
    if (Begin(body, address, then, now)) return;  // the store answers
  } catch (...) {
    auto failure = std::current_exception();
    // A thrown failure is delivered the same way as a reply: `then` receives a callable that
    // rethrows it. The callable refers to locals, so it has to be called before `then` returns.
    return then([&]() -> Reply { std::rethrow_exception(failure); });
  }
  then([&] { return std::move(now); });
}

bool Service::Begin(std::string_view body, const std::string& address, Then<Reply>& then, Reply& now) {
  // Lets each refusal below fill `now` and return false in one statement.
  auto done = [&now](Reply r) {
    now = std::move(r);
    return false;
  };
  auto form = protocol::DecodeForm(body);
  Fields f;
  if (!form || !Pick(*form, f)) return done(Error(400, "bad-form", "malformed form"));
  if (!f.action || (*f.action != "0" && *f.action != "1")) return done(Error(400, "bad-action", "unknown action"));
  const bool registering = *f.action == "0";

  if (!HashMatches(f.hash, registering ? Action::Account : Action::List)) {
    return done(Error(400, "bad-hash", "wrong hash"));
  }
  // Counted once the request has shown the secret's hash (a request without
  // it costs only its refusal, and cannot crowd real clients out of the
  // limiter), and before anything is looked up or stored.
  // A store shared by several processes counts registrations itself, for
  // them all (below).
  const std::string group = AddressGroup(address);
  const bool shared = registering && store_.SharedLimit();
  // Exactly one side counts a registration: this limiter, or the store when it shares the limit.
  // Listings are counted here in either case.
  if (int wait = shared ? 0 : (registering ? registrations_ : lists_).Take(group)) return done(Limited(wait));
  // Both actions need a score and a difficulty; as they are parsed after the count, a request with
  // a bad one has still spent a token.
  auto score = f.score ? ParseNonNegative(*f.score) : std::nullopt;
  if (!score) return done(Error(400, "bad-score", "bad score"));
  auto difficulty = f.difficulty ? protocol::DifficultyFromName(*f.difficulty) : std::nullopt;
  if (!difficulty) return done(Error(400, "bad-difficulty", "unknown difficulty"));

  if (registering) {
    if (!f.name) return done(Error(400, "bad-name", "no name"));
    if (NameProblem problem = CheckName(*f.name); problem != NameProblem::None) {
      return done(Error(400, "bad-name", Describe(problem)));
    }
    // The hourly figure goes along only when the store is to count; otherwise registrations_ has
    // already done so and 0 is passed.
    RegisterLimit limit{group, shared ? registerPerHour_.load() : 0};
    // The name is copied into the callback because the form it points into is gone once Begin
    // returns. outcome() is called inside the callable given to `then`, so a store failure
    // surfaces wherever that callable is run.
    store_.Register(*f.name, NameSkeleton(*f.name), *difficulty, *score, limit,
                    [name = *f.name, then](const Outcome<Registration>& outcome) {
                      then([&] { return Registered(outcome(), name); });
                    });
    return true;
  }

  // Ids are positive; 0 (the game's "no account") and anything else unknown
  // get the same answer.
  auto id = f.id ? ParseNonNegative(*f.id) : std::nullopt;
  if (!id || *id == 0) return done(Error(400, "unknown-id", "unknown id"));
  // `then` is copied: should the store throw before taking it, the failure
  // is still answered (Post).
  store_.List(*id, *difficulty, *score, top_,
              [then](const Outcome<std::optional<Board>>& outcome) { then([&] { return Listed(outcome()); }); });
  return true;
}

// Handles action "2" alone, which Begin refuses, and answers on the calling thread.
Reply Service::Lookup(std::string_view body, const std::string& address) {
  auto form = protocol::DecodeForm(body);
  Fields f;
  if (!form || !Pick(*form, f)) return Error(400, "bad-form", "malformed form");
  if (!f.action || *f.action != "2") return Error(400, "bad-action", "unknown action");
  if (!HashMatches(f.hash, Action::Lookup)) return Error(400, "bad-hash", "wrong hash");
  if (int wait = lookups_.Take(AddressGroup(address))) return Limited(wait);
  auto id = f.id ? ParseNonNegative(*f.id) : std::nullopt;
  std::optional<std::string> name;
  // A missing, malformed or zero id never reaches the store and ends in the same refusal as an
  // unknown one. `name` can be set only when `id` is, which the dereference in the reply relies
  // on.
  if (id && *id != 0) name = store_.NameOf(*id);
  if (!name) return Error(400, "unknown-id", "unknown id");
  return {200, protocol::Frame(std::to_string(*id) + "\t" + *name), 0, "found"};
}

}  // namespace scores
