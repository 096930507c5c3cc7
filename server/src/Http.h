#pragma once
// The HTTP face of the service without any socket: one parsed request in, one
// answer out. The socket layer (HttpServer) and in-process callers (tests, a
// fuzzer) share it, and with it the request parser's limits and the answers
// to requests that could not be parsed.
#include <atomic>
#include <boost/beast/http.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Service.h"
#include "Store.h"
#include "WebRoot.h"

namespace scores {

namespace http = boost::beast::http;

using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;
using RequestParser = http::request_parser<http::string_body>;

struct HttpOptions {
  size_t maxBody = 4096;    // bytes of a request body
  size_t maxHeader = 8192;  // bytes of the request line and header fields together
  bool trustForwarded = false;
  bool accessLog = true;
  // The game's page from this origin (GET and HEAD of other paths); none when null.
  const WebRoot* webRoot = nullptr;
  // An origin whose pages may read the answers to the game's requests; none when empty.
  std::string corsOrigin;
  // The verified board and the board page; none when null.
  class VerifiedBoard* verified = nullptr;
};

class HttpHandler {
 public:
  HttpHandler(Service& service, Store& store, const HttpOptions& options);

  // A parser with this handler's limits, ready for one request.
  void Prepare(RequestParser& parser) const;
  // Once the header is in: the body limit of the request's path (a record
  // may be larger than any other request's body). body_limit when the
  // declared length is past it.
  boost::beast::error_code CheckLength(RequestParser& parser) const;

  // The answer to a whole request from `peer` (the socket's remote address).
  HttpResponse Handle(const HttpRequest& request, const std::string& peer,
                      std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now());

  // The same answer, given to `done`: at once, on the calling thread, for
  // every request but one whose answer waits for a replay, which gets it from
  // the verifier's thread when the replay ends. The socket layer answers
  // through this so that no I/O thread waits for a replay.
  void HandleLater(const HttpRequest& request, const std::string& peer, std::chrono::steady_clock::time_point started,
                   std::function<void(HttpResponse)> done);

  // The answer to a request the parser refused with `error`: 413 for a body
  // over the limit (refused from its declared length, before it is read), 431
  // for too large a header, 400 for anything else. `request` holds what was
  // parsed of it, if anything.
  HttpResponse Refuse(boost::beast::error_code error, const HttpRequest& request, const std::string& peer);

  // The whole exchange on bytes: parses one request from `wire` as the socket
  // layer would and returns the serialized answer (the refusal when `wire`
  // does not hold one complete, acceptable request).
  std::string Exchange(std::string_view wire, const std::string& peer);

  // The address that rate limits count against: the peer, or the last
  // X-Forwarded-For entry when trust-forwarded-for is on and the peer is on
  // loopback (the proxy).
  std::string ClientAddress(const HttpRequest& request, const std::string& peer) const;

  const HttpOptions& Options() const { return options_; }
  // Whether each request gets its log line, from now on (a reload).
  void SetAccessLog(bool on) { accessLog_ = on; }

 private:
  HttpResponse Framed(const HttpRequest& request, http::status status, const std::string& payload) const;
  // A file of the web root, or nothing when there is no such file.
  std::optional<HttpResponse> File(const HttpRequest& request, std::string_view path) const;
  // Sized for its request (a HEAD gets the length without the body) and logged.
  void Finish(const HttpRequest& request, HttpResponse& response, const std::string& address, const char* outcome,
              std::chrono::steady_clock::time_point started) const;
  void LogRequest(const HttpRequest& request, const HttpResponse& response, const std::string& address,
                  const char* outcome, std::chrono::steady_clock::time_point started) const;

  Service& service_;
  Store& store_;
  HttpOptions options_;
  // Whether the store failed since it last stored a new account: a store that
  // cannot write (a full disk) is logged once, not at every request.
  std::atomic<bool> storeFailing_{false};
  std::atomic<bool> accessLog_;
};

bool IsLoopback(const std::string& address);

// bad_transfer_encoding for a request whose Transfer-Encoding does not end in
// "chunked"; nothing otherwise. Asked once the header is parsed.
boost::beast::error_code CheckFraming(const RequestParser& parser);

}  // namespace scores
