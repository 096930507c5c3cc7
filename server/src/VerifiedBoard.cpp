/*
 * Answers two paths: a POST of a run's record, which is kept only if a replay proves it, and an
 * HTML page of the boards. A record passes through Check, then the verifier, then Conclude, which
 * offers a proved score to the store. Handle does this while the caller waits; PostLater does the
 * same with the verdict arriving in a callback, and Deferred tells which requests suit it. Each
 * answer comes with a short outcome label for the caller. The finished page is shared by all
 * readers under pageMutex_.
 */
#include "VerifiedBoard.h"

#include <charconv>

#include "Log.h"
#include "net/protocol/Protocol.h"

namespace scores {

namespace {

constexpr const char* kPlain = "text/plain; charset=utf-8";
// Indexed by difficulty, so an index must be checked to be 0 to 2 first. Page also makes its
// section ids from these names, and the links in its nav must match them.
constexpr std::string_view kNames[] = {"Easy", "Medium", "Hard"};
constexpr int kPageTop = 100;

HttpResponse Text(const HttpRequest& request, http::status status, std::string body) {
  HttpResponse response(status, request.version());
  response.set(http::field::content_type, kPlain);
  response.set("X-Content-Type-Options", "nosniff");
  response.body() = std::move(body) + "\n";
  // Set after the version, since Beast decides from the version whether a Connection header is
  // needed to say this.
  response.keep_alive(request.keep_alive());
  return response;
}

// The id from "?id=N": digits only, a positive 31-bit number.
std::optional<int32_t> IdOf(std::string_view target) {
  const size_t q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    // For the last pair amp is npos, and substr then takes all that is left. With "?a=1&id=42" the
    // first round sees "a=1", the second "id=42".
    std::string_view pair = query.substr(0, amp);
    // The match is at the start of a pair, so "uid=5" does not count. The first id decides, even
    // when it is bad.
    if (pair.substr(0, 3) == "id=") {
      std::string_view digits = pair.substr(3);
      int32_t id = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
      // from_chars stops at the first character that is not a digit, so "12x" is caught by the end
      // check. It accepts a minus sign, which the sign check refuses along with 0, and 2147483648
      // fails as out of range.
      if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() || id <= 0) return std::nullopt;
      return id;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// The title is written as it stands, so it must be fixed text that is valid HTML; names go through
// HtmlEscape.
void Table(std::string& out, const char* title, const std::vector<BoardLine>& lines) {
  out += "<section><h3>";
  out += title;
  out += "</h3>";
  if (lines.empty()) {
    out += "<p>No scores yet.</p></section>";
    return;
  }
  out += "<ol>";
  for (const BoardLine& l : lines) {
    out += "<li><span class=n>" + HtmlEscape(l.name) + "</span> <span class=s>" + std::to_string(l.score) + "</span>";
    if (l.verified) out += " <abbr class=v title=\"proved by a replay of its run\">&#10003; verified</abbr>";
    out += "</li>";
  }
  out += "</ol></section>";
}

}  // namespace

// Covers element text and quoted attribute values. Bytes of a multi-byte UTF-8 character match no
// case and pass unchanged. Apply it once only: a second pass would escape the ampersands of the
// first.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The allowance is per hour and per address group, not per account: Check takes from the limiter
// by AddressGroup.
VerifiedBoard::VerifiedBoard(VerifiedStore& store, Verifier& verifier, const VerifiedOptions& options)
    : store_(store),
      verifier_(verifier),
      options_(options),
      limiter_(options.perHour, std::chrono::hours(1), options.limiterEntries) {}

// An empty result means the request is not for this class, and outcome is then left untouched; a
// board path with a method other than GET or HEAD ends that way too. A POST holds this thread
// until the replay is over.
std::optional<HttpResponse> VerifiedBoard::Handle(const HttpRequest& request, std::string_view path,
                                                  const std::string& address, const char*& outcome) {
  if (path == kVerifiedPath) {
    if (request.method() != http::verb::post) {
      outcome = "bad-method";
      HttpResponse r = Text(request, http::status::method_not_allowed, "use POST");
      r.set(http::field::allow, "POST");
      return r;
    }
    return Post(request, address, outcome);
  }
  if (path == kBoardPath && (request.method() == http::verb::get || request.method() == http::verb::head)) {
    outcome = "board-page";
    return Page(request);
  }
  return std::nullopt;
}

namespace {

// The label goes to the log and the caller, the reason to the log and the client. Only the pointer
// of the label is kept in outcome, so it must be a string literal or live as long.
HttpResponse Refuse(const HttpRequest& request, http::status status, const char* why, const std::string& reason,
                    const char*& outcome) {
  outcome = why;
  LogLine("info", "verify-refused").Str("reason", why).Str("detail", reason);
  return Text(request, status, "refused: " + reason);
}

}  // namespace

// What comes before the replay: every check that needs no worker. The
// answer when one refuses, otherwise the account and the record.
std::optional<HttpResponse> VerifiedBoard::Check(const HttpRequest& request, const std::string& address,
                                                 const char*& outcome, int32_t& account, std::string& record) {
  auto refuse = [&](http::status status, const char* why, const std::string& reason) {
    return Refuse(request, status, why, reason, outcome);
  };
  if (!verifier_.On()) return refuse(http::status::service_unavailable, "verification-off", "verification is off");
  // Measured on the body as sent, so in a form the field names, the id and the URL encoding count
  // too; a byte written as %XX takes three.
  if (request.body().size() > options_.maxBody)
    return refuse(http::status::payload_too_large, "record-too-large",
                  "a record may be at most " + std::to_string(options_.maxBody) + " bytes");
  // The record comes as the body itself (with ?id=N), or as the fields id and
  // record of a form, which is all the game's HTTP client can post.
  std::optional<int32_t> id;
  // A prefix match, so that parameters after the type, such as a charset, do not matter.
  const bool form = request[http::field::content_type].starts_with(protocol::kFormContentType);
  if (form) {
    auto fields = protocol::DecodeForm(request.body());
    if (!fields) return refuse(http::status::bad_request, "bad-form", "the form is not URL-encoded");
    for (auto& [name, value] : *fields) {
      // The value is put behind "?id=" so that both ways in share IdOf's rules. Unlike in a URL,
      // the last id field decides, since each one overwrites the one before.
      if (name == "id") id = IdOf("?id=" + value);
      if (name == "record") record = std::move(value);
    }
  } else {
    id = IdOf(request.target());
    record = request.body();
  }
  if (!id) return refuse(http::status::bad_request, "bad-id", "the account id is missing or not a number");
  // A nonzero result is the wait, sent as Retry-After in seconds. Requests refused above never
  // reach the limiter, while those with an unknown id do, so trying out ids is limited as well.
  if (int wait = limiter_.Take(AddressGroup(address))) {
    HttpResponse r = refuse(http::status::too_many_requests, "rate-limited", "too many records; try later");
    r.set(http::field::retry_after, std::to_string(wait));
    return r;
  }
  if (!store_.AccountExists(*id)) return refuse(http::status::not_found, "unknown-account", "no account has this id");
  // Written only when every check has passed; record may already be filled when a later check
  // refuses.
  account = *id;
  return std::nullopt;
}

// What comes after it: the verdict kept or refused.
HttpResponse VerifiedBoard::Conclude(const HttpRequest& request, int32_t account, std::string_view record,
                                     const Verdict& v, const char*& outcome) {
  auto refuse = [&](http::status status, const char* why, const std::string& reason) {
    return Refuse(request, status, why, reason, outcome);
  };
  // Only Verified goes on to the store. Busy is the one verdict that invites a retry, so it gets
  // 503 and a Retry-After; the other two get 422.
  switch (v.kind) {
    case Verdict::Kind::Busy: {
      HttpResponse r = refuse(http::status::service_unavailable, "verifier-busy", v.reason);
      r.set(http::field::retry_after, "5");
      return r;
    }
    case Verdict::Kind::Refused: return refuse(http::status::unprocessable_entity, "not-verified", v.reason);
    case Verdict::Kind::Failed: return refuse(http::status::unprocessable_entity, "worker-failed", v.reason);
    case Verdict::Kind::Verified: break;
  }
  // Must come before Offer and before kNames is indexed below.
  if (v.difficulty < 0 || v.difficulty > 2 || v.score < 0)
    return refuse(http::status::unprocessable_entity, "worker-failed", "the worker's answer is out of range");
  // The result changes only the label and the wording; both ways answer 200. A best of 1234 at
  // difficulty 1 reads "verified best 1234 Medium".
  const bool best = store_.Offer(account, v.difficulty, v.score, v.deathFrame, record);
  outcome = best ? "verified-best" : "verified";
  LogLine("info", "verified").Num("difficulty", v.difficulty).Num("score", v.score).Num("best", best ? 1 : 0);
  return Text(request, http::status::ok,
              std::string(best ? "verified best " : "verified ") + std::to_string(v.score) + " " +
                  std::string(kNames[v.difficulty]));
}

// Catches nothing: an exception from the store or the verifier goes on to the caller of Handle,
// where PostLater would turn it into a 500.
HttpResponse VerifiedBoard::Post(const HttpRequest& request, const std::string& address, const char*& outcome) {
  int32_t account = 0;
  std::string record;
  if (auto refused = Check(request, address, outcome, account, record)) return std::move(*refused);
  return Conclude(request, account, record, verifier_.Verify(record), outcome);
}

// The same condition under which Handle calls Post, so the two must change together.
bool VerifiedBoard::Deferred(const HttpRequest& request, std::string_view path) const {
  return path == kVerifiedPath && request.method() == http::verb::post;
}

// When Check refuses or throws, done runs on this thread before the return; otherwise it runs in
// the callback given to Start. That callback uses this object, which must therefore outlive every
// replay under way.
void VerifiedBoard::PostLater(const HttpRequest& request, const std::string& address,
                              std::function<void(HttpResponse, const char*)> done) {
  const char* outcome = "refused";
  int32_t account = 0;
  std::string record;
  std::optional<HttpResponse> refused;
  try {
    refused = Check(request, address, outcome, account, record);
  } catch (const std::exception& e) {
    LogLine("error", "verified-board-failed").Str("error", e.what());
    return done(Text(request, http::status::internal_server_error, "service unavailable"), "failed");
  }
  if (refused) return done(std::move(*refused), outcome);
  // The answer is made on the worker's thread, after the request's own
  // buffers may be gone: it keeps only what it needs of the request.
  HttpRequest head(request.method(), request.target(), request.version());
  // Version and keep-alive are what Text reads from a request, so this copy without body or fields
  // is enough for Conclude.
  head.keep_alive(request.keep_alive());
  // Shared because the replay reads the record and Conclude needs it again afterwards for the
  // store.
  auto kept = std::make_shared<const std::string>(std::move(record));
  verifier_.Start(kept, [this, head = std::move(head), account, kept, done = std::move(done)](Verdict v) {
    const char* outcome = "refused";
    HttpResponse r;
    // The store may throw in Conclude; caught here, the client still gets an answer. The call of
    // done stays outside the try, so that a throw from it cannot lead to a second call.
    try {
      r = Conclude(head, account, *kept, v, outcome);
    } catch (const std::exception& e) {
      LogLine("error", "verified-board-failed").Str("error", e.what());
      r = Text(head, http::status::internal_server_error, "service unavailable");
      outcome = "failed";
    }
    done(std::move(r), outcome);
  });
}

HttpResponse VerifiedBoard::Page(const HttpRequest& request) {
  std::string page;
  {
    // Made at most once a second however many read it: the page says cached for a second.
    std::lock_guard lock(pageMutex_);
    const auto now = std::chrono::steady_clock::now();
    // The lock is held while the page is built, so readers who come meanwhile wait for that one
    // build. The age counts from before the store was read: a build of 0.3 s is due again 0.7 s
    // after it ends.
    if (page_.empty() || now - pageMade_ >= std::chrono::seconds(1)) {
      std::string out =
          "<!doctype html><html lang=en><head><meta charset=utf-8>"
          "<meta name=viewport content=\"width=device-width, initial-scale=1\"><title>Gyrotube high scores</title>"
          "<style>body{font-family:sans-serif;margin:0 auto;max-width:70em;padding:0.5em;background:#1b1d29;"
          "color:#eee}h1{font-size:1.4em}h2{border-bottom:1px solid #556;padding-bottom:0.2em}"
          ".d{display:flex;flex-wrap:wrap;gap:1em}section{flex:1 1 18em;min-width:0}"
          "ol{padding-left:2.4em;margin:0}li{padding:0.15em 0;overflow-wrap:anywhere}.s{font-weight:bold}"
          ".v{color:#7fd88f;text-decoration:none}nav a{color:#9cf;margin-right:1em}p.note{color:#bbc}</style>"
          "</head><body><h1>Gyrotube high scores</h1>"
          "<nav><a href=\"#easy\">Easy</a><a href=\"#medium\">Medium</a><a href=\"#hard\">Hard</a></nav>"
          "<p class=note>Verified: the service played the run's recorded input again and reached the same score "
          "under the game's rules. It does not tell a person's play from a program's.</p>";
      for (int d = 0; d < 3; ++d) {
        std::string id(kNames[d]);
        // Lowers the first letter, "Hard" to "hard", to match the nav link "#hard".
        id[0] = static_cast<char>(id[0] - 'A' + 'a');
        out += "<h2 id=" + id + ">" + std::string(kNames[d]) + "</h2><div class=d>";
        Table(out, "Verified", store_.Top(d, kPageTop));
        Table(out, "All scores", store_.BoardTop(d, kPageTop));
        out += "</div>";
      }
      out += "</body></html>\n";
      // Reached only when every table was read. If the store throws, the old page and its time
      // stay, and the next request builds again.
      page_ = std::move(out);
      pageMade_ = now;
    }
    // Copied under the lock, as another request may replace page_ once it is released.
    page = page_;
  }
  HttpResponse response(http::status::ok, request.version());
  response.set(http::field::content_type, "text/html; charset=utf-8");
  response.set(http::field::cache_control, "public, max-age=1");
  response.set("X-Content-Type-Options", "nosniff");
  // Lets the browser load nothing and run no script; the inline style is the one exception, needed
  // by the style element in the head. Adding a script, an image or a form to the page means
  // changing this too.
  response.set("Content-Security-Policy",
               "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
               "frame-ancestors 'none'");
  response.set("Referrer-Policy", "no-referrer");
  response.body() = std::move(page);
  response.keep_alive(request.keep_alive());
  return response;
}

}  // namespace scores
