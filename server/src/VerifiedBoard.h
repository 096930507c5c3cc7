#pragma once
// The verified board's two paths: POST /verified takes a run's record for an
// account, has a worker replay it and keeps the score it proves; GET /board
// is both boards as one plain HTML page. Apart from the game protocol's
// /Vexta.php, whose wire it leaves alone.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Http.h"
#include "RateLimiter.h"
#include "VerifiedStore.h"
#include "Verifier.h"

namespace scores {

inline constexpr std::string_view kVerifiedPath = "/verified";
inline constexpr std::string_view kBoardPath = "/board";

struct VerifiedOptions {
  size_t maxBody =
      4 << 20;       // bytes of a record request: an hour in the window is about 0.7 MB packed, 1.8 MB as a form
  int perHour = 30;  // records per client address per hour; 0 for no limit
  size_t limiterEntries = 1 << 16;
};

class VerifiedBoard {
 public:
  VerifiedBoard(VerifiedStore& store, Verifier& verifier, const VerifiedOptions& options);

  // The answer when the request is for one of its paths; `outcome` names it for the log.
  std::optional<HttpResponse> Handle(const HttpRequest& request, std::string_view path, const std::string& address,
                                     const char*& outcome);
  size_t MaxBody() const { return options_.maxBody; }
  // Whether the request is one whose answer waits for a replay: answered by
  // PostLater, which never holds the calling thread for the replay.
  bool Deferred(const HttpRequest& request, std::string_view path) const;
  // Calls `done` with the answer and its outcome: at once for a record refused
  // before any replay, else from the verifier's thread once the replay ends.
  void PostLater(const HttpRequest& request, const std::string& address,
                 std::function<void(HttpResponse, const char*)> done);
  // The longest a replay may take on the clock.
  std::chrono::milliseconds ReplayTime() const { return verifier_.WallTime(); }

 private:
  HttpResponse Post(const HttpRequest& request, const std::string& address, const char*& outcome);
  std::optional<HttpResponse> Check(const HttpRequest& request, const std::string& address, const char*& outcome,
                                    int32_t& account, std::string& record);
  HttpResponse Conclude(const HttpRequest& request, int32_t account, std::string_view record, const Verdict& v,
                        const char*& outcome);
  HttpResponse Page(const HttpRequest& request);

  VerifiedStore& store_;
  Verifier& verifier_;
  VerifiedOptions options_;
  RateLimiter limiter_;
  std::mutex pageMutex_;
  std::string page_;
  std::chrono::steady_clock::time_point pageMade_{};
};

// Text made safe inside HTML elements and attribute values.
std::string HtmlEscape(std::string_view text);

}  // namespace scores
