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

  // The answer to a whole request from `peer` (the socket's remote address),
  // handed to `done` at once on this thread or, when it waits for a durable
  // write, as the store resumes (Store::SetResume). The request need not
  // outlive this call.
  using Answered = std::function<void(HttpResponse)>;
  void Handle(const HttpRequest& request, const std::string& peer, std::chrono::steady_clock::time_point started,
              Answered done);
  // The same, waiting for the answer on this thread.
  HttpResponse Handle(const HttpRequest& request, const std::string& peer,
                      std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now());

  // How much longer than other answers this request's may take to make: a
  // record waits for its replay, bounded by the verifier's wall-clock limit.
  std::chrono::milliseconds AnswerTime(const HttpRequest& request) const;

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
  // What the answer and its log line need of a request, kept past it.
  struct Seen {
    unsigned version;
    bool keepAlive, head;
    std::string method, path, address;
    std::chrono::steady_clock::time_point started;
  };
  static Seen See(const HttpRequest& request, const std::string& address,
                  std::chrono::steady_clock::time_point started);
  HttpResponse Framed(const HttpRequest& request, http::status status, const std::string& payload) const;
  HttpResponse Framed(unsigned version, bool keepAlive, http::status status, const std::string& payload) const;
  // The length, the HEAD rule and the log line.
  HttpResponse Finish(const Seen& seen, HttpResponse response, const char* outcome) const;
  // A file of the web root, or nothing when there is no such file.
  std::optional<HttpResponse> File(const HttpRequest& request, std::string_view path) const;
  void LogRequest(const Seen& seen, const HttpResponse& response, const char* outcome) const;

  // The game's requests: answered when the service answers, which may wait
  // for a durable write.
  void Post(const HttpRequest& request, Seen seen, Answered done);
  // Every other request, answered on this thread; `outcome` is its log word.
  HttpResponse AnswerNow(const HttpRequest& request, std::string_view path, const std::string& address,
                         const char*& outcome);
  HttpResponse Lookup(const HttpRequest& request, const std::string& address, const char*& outcome);
  HttpResponse Verified(const HttpRequest& request, std::string_view path, const std::string& address,
                        const char*& outcome) const;
  HttpResponse Health(const HttpRequest& request, const char*& outcome) const;
  HttpResponse PageNotFound(const HttpRequest& request) const;
  // The service's reply as an answer: its Retry-After and the CORS fields.
  HttpResponse Replied(const Seen& seen, Reply& reply) const;
  // The reply of a store that failed, logged once until it recovers.
  Reply Unavailable(const std::exception& e);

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
