/*
 * Takes a parsed request to its answer: a path and method pick the score service, the verified
 * board, the health check or a static file, and the result is completed with its length and
 * logged. A parser passes through Prepare before it is fed, then CheckFraming and CheckLength once
 * its header is known; a failure there goes to Refuse, anything else to Handle. Game posts and
 * deferred records answer later through a callback, so what the answer needs is copied from the
 * request into a Seen first. The flag storeFailing_ is shared by all requests and keeps a storage
 * outage to one log line.
 */
#include "Http.h"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <condition_variable>
#include <mutex>
#include <sstream>

#include "Log.h"
#include "VerifiedBoard.h"
#include "net/protocol/Protocol.h"

namespace scores {

namespace {

constexpr const char* kText = "text/plain; charset=utf-8";

// The path of an origin-form target ("/Vexta.php?x") or of an absolute-form
// one ("https://host:443/Vexta.php?x"), which proxies send and servers must
// take alike.
std::string_view PathOf(std::string_view target) {
  target = target.substr(0, target.find('?'));
  size_t scheme = target.find("://");
  if (scheme != std::string_view::npos && scheme > 0 && target.find('/') > scheme) {
    std::string_view name = target.substr(0, scheme);
    if (boost::beast::iequals(name, "http") || boost::beast::iequals(name, "https")) {
      size_t path = target.find('/', scheme + 3);
      return path == std::string_view::npos ? std::string_view("/") : target.substr(path);
    }
  }
  // The result is a view into the caller's target and holds only as long as the request does.
  return target;
}

// Builds the unframed text only; it must still go through protocol::Frame, which Framed does for
// its callers and Unavailable does itself.
std::string ErrorPayload(std::string_view reason) {
  std::string payload(protocol::kErrorMarker);
  payload += ": ";
  payload += reason;
  return payload;
}

// What a page opened from any link may do: run its own scripts and the
// WebAssembly it compiles, talk to its own origin (its score service: the
// game in a browser posts to the page's origin), keep its worker and
// manifest, and nothing else; no site may frame it. Its one inline piece
// is the loading screen's style, drawn before any other file arrives.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self'; connect-src 'self'; worker-src 'self'; manifest-src 'self'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

void SetPageHeaders(HttpResponse& response) {
  response.set("Content-Security-Policy", kPagePolicy);
  response.set("Referrer-Policy", "no-referrer");
  response.set("X-Content-Type-Options", "nosniff");
}

}  // namespace

bool IsLoopback(const std::string& address) {
  return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

HttpHandler::HttpHandler(Service& service, Store& store, const HttpOptions& options)
    : service_(service), store_(store), options_(options), accessLog_(options.accessLog) {}

// The path is still unknown here, so the body limit has to be the larger of the two; CheckLength
// lowers it once the target can be read.
void HttpHandler::Prepare(RequestParser& parser) const {
  parser.header_limit(static_cast<std::uint32_t>(options_.maxHeader));
  parser.body_limit(options_.verified ? std::max(options_.maxBody, options_.verified->MaxBody()) : options_.maxBody);
}

// Needs a complete header. Without a verified board there is nothing to lower, since Prepare has
// already set maxBody. With maxBody 1000 and a board limit of 50000, a post of 2000 bytes passes
// on kVerifiedPath and gets body_limit on other paths.
boost::beast::error_code HttpHandler::CheckLength(RequestParser& parser) const {
  if (!options_.verified || PathOf(parser.get().target()) == kVerifiedPath) return {};
  // Every other path keeps the smaller limit, unread past it as before.
  if (auto length = parser.content_length(); length && *length > options_.maxBody) return http::error::body_limit;
  // A chunked body declares no length and so passes the check above; the parser itself has to hold
  // the smaller limit.
  parser.body_limit(options_.maxBody);
  return {};
}

boost::beast::error_code CheckFraming(const RequestParser& parser) {
  // A request body is framed by a final "chunked" coding or by its length. Any
  // other coding leaves its end unknown: read as an empty body, its bytes
  // would be taken for the next request (a smuggled one). Codings before the
  // chunked one (gzip) frame the body but are nothing the service decodes.
  const auto& fields = parser.get();
  // Lines are counted because the lookup by field name below sees just the first of them.
  size_t lines = fields.count(http::field::transfer_encoding);
  if (lines == 0) return {};
  if (!parser.chunked() || lines > 1) return http::error::bad_transfer_encoding;
  // With chunked() true the list has at least one token, so stepping past the first is valid.
  // "chunked" alone passes; "gzip, chunked" has a second token and is refused.
  http::token_list codings(fields[http::field::transfer_encoding]);
  if (std::next(codings.begin()) != codings.end()) return http::error::bad_transfer_encoding;
  return {};
}

// The forwarded header counts only if the option is on and the connection comes from this machine,
// as from a local proxy; otherwise a client could name its own address.
std::string HttpHandler::ClientAddress(const HttpRequest& request, const std::string& peer) const {
  if (options_.trustForwarded && IsLoopback(peer)) {
    auto it = request.find("X-Forwarded-For");
    if (it != request.end()) {
      std::string_view chain = it->value();
      size_t comma = chain.rfind(',');
      std::string_view last = comma == std::string_view::npos ? chain : chain.substr(comma + 1);
      size_t a = last.find_first_not_of(' '), b = last.find_last_not_of(' ');
      if (a != std::string_view::npos) return std::string(last.substr(a, b - a + 1));
    }
  }
  return peer;
}

// Copies everything by value, because a deferred answer is finished and logged after the request
// is gone. The path is cut to 64 characters to bound the log line, and a version of 0 is answered
// as HTTP/1.1.
HttpHandler::Seen HttpHandler::See(const HttpRequest& request, const std::string& address,
                                   std::chrono::steady_clock::time_point started) {
  std::string_view path = PathOf(request.target());
  return {request.version() ? request.version() : 11u,
          request.keep_alive(),
          request.method() == http::verb::head,
          std::string(request.method_string()),
          std::string(path.substr(0, 64)),
          address,
          started};
}

HttpResponse HttpHandler::Framed(const HttpRequest& request, http::status status, const std::string& payload) const {
  return Framed(request.version() ? request.version() : 11, request.keep_alive(), status, payload);
}

// Sets no length yet: Finish or Refuse calls prepare_payload once the body is final.
HttpResponse HttpHandler::Framed(unsigned version, bool keepAlive, http::status status,
                                 const std::string& payload) const {
  HttpResponse response(status, version);
  response.set(http::field::content_type, kText);
  response.body() = protocol::Frame(payload);
  response.keep_alive(keepAlive);
  return response;
}

void HttpHandler::LogRequest(const Seen& seen, const HttpResponse& response, const char* outcome) const {
  // Relaxed order is enough, as the flag guards no other data.
  if (!accessLog_.load(std::memory_order_relaxed)) return;
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - seen.started);
  LogLine("info", "request")
      .Str("client", seen.address)
      .Str("method", seen.method)
      .Str("path", seen.path)
      .Num("status", response.result_int())
      .Str("outcome", outcome)
      .Num("us", us.count());
}

// The order matters: the length is read before a HEAD body is cleared, and set again after
// prepare_payload, which would otherwise declare the empty body. HEAD on a healthy /healthz thus
// says length 3, for "ok" and its newline, and sends nothing. A 304 is left out because it has no
// body of its own.
HttpResponse HttpHandler::Finish(const Seen& seen, HttpResponse response, const char* outcome) const {
  const size_t length = response.body().size();
  if (seen.head) response.body().clear();
  response.prepare_payload();
  // A HEAD answer tells the length of the GET's body without sending it.
  if (seen.head && response.result() != http::status::not_modified) response.content_length(length);
  LogRequest(seen, response, outcome);
  return response;
}

// The blocking form of Handle, for callers without a callback. The answer may come within the call
// or from another thread.
HttpResponse HttpHandler::Handle(const HttpRequest& request, const std::string& peer,
                                 std::chrono::steady_clock::time_point started) {
  std::optional<HttpResponse> answer;
  std::mutex mutex;
  std::condition_variable ready;
  Handle(request, peer, started, [&](HttpResponse response) {
    std::lock_guard lock(mutex);
    answer = std::move(response);
    // Notified under the lock, so that the waiting thread cannot return and destroy the condition
    // variable while it is still in use here.
    ready.notify_one();
  });
  std::unique_lock lock(mutex);
  // The predicate also covers an answer that arrived before the wait began.
  ready.wait(lock, [&] { return answer.has_value(); });
  return std::move(*answer);
}

Reply HttpHandler::Unavailable(const std::exception& e) {
  // The exchange lets only the first failure log: a thousand failed requests in a row give one
  // line, until Post sees a created account and clears the flag.
  if (!storeFailing_.exchange(true)) LogLine("error", "storage-failed").Str("error", e.what());
  return {500, protocol::Frame(ErrorPayload("service unavailable")), 0, "failed"};
}

// The reply's body is framed already, so it replaces the one Framed made. Only the body is moved
// out; the other fields of the reply stay readable.
HttpResponse HttpHandler::Replied(const Seen& seen, Reply& reply) const {
  HttpResponse response = Framed(seen.version, seen.keepAlive, static_cast<http::status>(reply.status), "");
  response.body() = std::move(reply.body);
  if (reply.retryAfter > 0) response.set(http::field::retry_after, std::to_string(reply.retryAfter));
  if (!options_.corsOrigin.empty()) {
    response.set(http::field::access_control_allow_origin, options_.corsOrigin);
    response.set(http::field::vary, "Origin");
  }
  return response;
}

// Calls `done` either before returning or later from another component's callback. Those callbacks
// hold `this`, so the handler must outlive every answer still pending.
void HttpHandler::Handle(const HttpRequest& request, const std::string& peer,
                         std::chrono::steady_clock::time_point started, Answered done) {
  std::string address = ClientAddress(request, peer);
  std::string_view path = PathOf(request.target());
  if (path == protocol::kPath && request.method() == http::verb::post) {
    Post(request, See(request, address, started), std::move(done));
    return;
  }
  if (options_.verified && options_.verified->Deferred(request, path)) {
    // A record, answered once its replay ends, on the verifier's thread.
    options_.verified->PostLater(
        request, address,
        [this, seen = See(request, address, started), done = std::move(done)](
            HttpResponse response, const char* outcome) { done(Finish(seen, std::move(response), outcome)); });
    return;
  }
  // Stands for requests nothing claims, such as an unknown path without a web root; the branches
  // of AnswerNow overwrite it.
  const char* outcome = "refused";
  HttpResponse response = AnswerNow(request, path, address, outcome);
  done(Finish(See(request, address, started), std::move(response), outcome));
}

void HttpHandler::Post(const HttpRequest& request, Seen seen, Answered done) {
  // The game's requests, which may wait for a durable write: answered from
  // what is kept of the request, which is gone by then.
  const std::string address = seen.address;
  // The address is a separate copy because `seen` is moved into the callback within this same
  // call.
  service_.Post(request.body(), address,
                [this, seen = std::move(seen), done = std::move(done)](const Outcome<Reply>& outcome) {
                  Reply r;
                  try {
                    // Calling the outcome yields the reply or throws the failure of the work
                    // behind it, which is why it sits inside the try.
                    r = outcome();
                    // A new account is a write that went through; reads alone may work on a full disk.
                    if (std::string_view(r.outcome) == "created" && storeFailing_.exchange(false))
                      LogLine("info", "storage-recovered");
                  } catch (const std::exception& e) {
                    r = Unavailable(e);
                  }
                  // Replied leaves r.outcome alone, so the order in which these arguments are
                  // evaluated does not matter.
                  done(Finish(seen, Replied(seen, r), r.outcome));
                });
}

// Tests run from the fixed paths to the files, so a file in the web root cannot hide a service
// path.
HttpResponse HttpHandler::AnswerNow(const HttpRequest& request, std::string_view path, const std::string& address,
                                    const char*& outcome) {
  const bool post = request.method() == http::verb::post;
  const bool read = request.method() == http::verb::get || request.method() == http::verb::head;
  if (path == protocol::kLookupPath && post) return Lookup(request, address, outcome);
  // Handle has already taken a POST to kPath and the line above one to kLookupPath, so only other
  // methods get here.
  if (path == protocol::kPath || path == protocol::kLookupPath) {
    HttpResponse response = Framed(request, http::status::method_not_allowed, ErrorPayload("use POST"));
    response.set(http::field::allow, "POST");
    outcome = "bad-method";
    return response;
  }
  if (options_.verified && (path == kVerifiedPath || path == kBoardPath))
    return Verified(request, path, address, outcome);
  if (path == "/healthz" && read) return Health(request, outcome);
  if (auto file = File(request, path)) {
    outcome = "file";
    return std::move(*file);
  }
  // Under the page's root a missing file is a page's 404, not the score protocol's.
  if (options_.webRoot && read) {
    outcome = "not-found";
    return PageNotFound(request);
  }
  return Framed(request, http::status::not_found, ErrorPayload("http 404"));
}

HttpResponse HttpHandler::Lookup(const HttpRequest& request, const std::string& address, const char*& outcome) {
  Reply r;
  try {
    r = service_.Lookup(request.body(), address);
  } catch (const std::exception& e) {
    r = Unavailable(e);
  }
  outcome = r.outcome;
  // The empty start time is harmless: Replied reads just the version and keep-alive, and Handle
  // builds its own Seen for the log.
  return Replied(See(request, address, {}), r);
}

HttpResponse HttpHandler::Verified(const HttpRequest& request, std::string_view path, const std::string& address,
                                   const char*& outcome) const {
  try {
    // No value from the board means it has nothing under this request, which becomes a 404. An
    // exception becomes a 500 and leaves storeFailing_ untouched.
    if (auto r = options_.verified->Handle(request, path, address, outcome)) return std::move(*r);
    return Framed(request, http::status::not_found, ErrorPayload("http 404"));
  } catch (const std::exception& e) {
    LogLine("error", "verified-board-failed").Str("error", e.what());
    outcome = "failed";
    return Framed(request, http::status::internal_server_error, ErrorPayload("service unavailable"));
  }
}

// The body is plain text without the score protocol's frame, and a failing store shows in the
// status as 503.
HttpResponse HttpHandler::Health(const HttpRequest& request, const char*& outcome) const {
  bool ok = store_.Healthy();
  HttpResponse response(ok ? http::status::ok : http::status::service_unavailable, request.version());
  response.set(http::field::content_type, kText);
  response.body() = ok ? "ok\n" : "storage unavailable\n";
  response.keep_alive(request.keep_alive());
  outcome = ok ? "healthy" : "unhealthy";
  return response;
}

HttpResponse HttpHandler::PageNotFound(const HttpRequest& request) const {
  HttpResponse response(http::status::not_found, request.version() ? request.version() : 11);
  response.set(http::field::content_type, "text/html; charset=utf-8");
  response.set(http::field::cache_control, "no-cache");
  SetPageHeaders(response);
  response.body() =
      "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>Not found</title>"
      "<p>Not found.</p></html>\n";
  response.keep_alive(request.keep_alive());
  return response;
}

// Asks the same Deferred question as Handle, so both agree on which requests wait for a replay;
// for the others it is zero.
std::chrono::milliseconds HttpHandler::AnswerTime(const HttpRequest& request) const {
  if (options_.verified && options_.verified->Deferred(request, PathOf(request.target())))
    return options_.verified->ReplayTime();
  return std::chrono::milliseconds(0);
}

std::optional<HttpResponse> HttpHandler::File(const HttpRequest& request, std::string_view path) const {
  if (!options_.webRoot || (request.method() != http::verb::get && request.method() != http::verb::head))
    return std::nullopt;
  // An absent header reads as an empty string, so the web root is given no condition and no
  // accepted encodings.
  auto file = options_.webRoot->Serve(path, request[http::field::accept_encoding], request[http::field::if_none_match]);
  if (!file) return std::nullopt;
  HttpResponse response(static_cast<http::status>(file->status), request.version());
  response.set(http::field::etag, file->etag);
  response.set(http::field::cache_control, file->cacheControl);
  SetPageHeaders(response);
  if (file->varyEncoding) response.set(http::field::vary, "Accept-Encoding");
  if (!file->contentEncoding.empty()) response.set(http::field::content_encoding, file->contentEncoding);
  // A 304 carries no content, so it names no type.
  if (file->status == 200) response.set(http::field::content_type, file->contentType);
  response.body() = std::move(file->body);
  response.keep_alive(request.keep_alive());
  return response;
}

// For requests that failed before Handle. The request may be only partly parsed, so nothing beyond
// its header fields is used.
HttpResponse HttpHandler::Refuse(boost::beast::error_code error, const HttpRequest& request, const std::string& peer) {
  http::status status = http::status::bad_request;
  const char* outcome = "bad-request";
  std::string reason = "http 400";
  if (error == http::error::body_limit) {
    status = http::status::payload_too_large;
    outcome = "body-too-large";
    reason = "http 413";
  } else if (error == http::error::header_limit) {
    status = http::status::request_header_fields_too_large;
    outcome = "header-too-large";
    reason = "header too large";
  }
  HttpResponse response = Framed(request, status, ErrorPayload(reason));
  // What follows in the stream cannot be trusted to start a request.
  response.keep_alive(false);
  response.prepare_payload();
  // No start time is known here, so the logged duration is close to zero.
  LogRequest(See(request, ClientAddress(request, peer), std::chrono::steady_clock::now()), response, outcome);
  return response;
}

// Runs one request given as bytes through the same limits, checks and handler without a socket,
// and returns the answer as it would be sent. It blocks until the answer is there.
std::string HttpHandler::Exchange(std::string_view wire, const std::string& peer) {
  RequestParser parser;
  Prepare(parser);
  // Without eager mode the parser would stop after the header and leave the body for a further
  // call.
  parser.eager(true);
  boost::beast::error_code ec;
  auto input = boost::asio::buffer(wire.data(), wire.size());
  while (!ec && !parser.is_done() && input.size() > 0) {
    size_t used = parser.put(input, ec);
    // This only says that the bytes so far end midway; the loop ends by itself when input runs out
    // or no progress is made.
    if (ec == http::error::need_more) ec = {};
    if (used == 0 && !ec) break;
    input += used;
  }
  if (!ec && parser.is_header_done()) ec = CheckFraming(parser);
  if (!ec && parser.is_header_done()) ec = CheckLength(parser);
  // Tells the parser that no more will come, which reports a cut-off message as an error. Empty
  // input skips this and gets partial_message from the next line, hence a 400.
  if (!ec && !parser.is_done() && parser.got_some()) parser.put_eof(ec);
  if (!ec && !parser.is_done()) ec = http::error::partial_message;
  HttpResponse response = ec ? Refuse(ec, parser.get(), peer) : Handle(parser.get(), peer);
  std::ostringstream out;
  out << response;
  return out.str();
}

}  // namespace scores
