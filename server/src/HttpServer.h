#pragma once
// The socket side of the service: a fixed pool of threads running one event
// loop over every connection, plain HTTP or TLS. What a request means is the
// HttpHandler's business; this layer owns connections, time limits and the
// graceful stop.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace boost::asio::ssl {
class context;
}

namespace scores {

class HttpHandler;

struct ServerOptions {
  int threads = 8;
  // A request, from its first byte (or the TLS handshake) to its last, must
  // arrive within this; it is never longer than the idle timeout.
  std::chrono::milliseconds requestTimeout{5000};
  // The TLS handshake, from the first byte, and then the request's header
  // must each arrive within this (the body has what is left of requestTimeout).
  std::chrono::milliseconds handshakeTimeout{2000};
  std::chrono::milliseconds idleTimeout{5000};  // keep-alive, and before a new connection's first byte
  std::chrono::milliseconds writeTimeout{5000};
  // After an answer that ends the connection the service stops sending and
  // waits this long for the client to close, reading and dropping at most
  // lingerBytes of what it still sends, so that closing does not reset the
  // connection before the client has read the answer.
  std::chrono::milliseconds lingerTimeout{1000};
  size_t lingerBytes = 1 << 16;
  long keepAliveMax = 1000;
  size_t maxConnections = 4096;
  size_t maxPerAddress = 64;
  bool loopbackExempt = false;  // the trusted proxy on loopback is not held to maxPerAddress
  // Called on the loop at SIGHUP, and every `tickEvery` (when not zero) with
  // false: the owner's reloads. It must not throw.
  std::function<void(bool hangup)> onReload;
  std::chrono::milliseconds tickEvery{0};
};

class HttpServer {
 public:
  // `tls` may be null (plain HTTP).
  HttpServer(HttpHandler& handler, const ServerOptions& options, std::shared_ptr<boost::asio::ssl::context> tls);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; returns the port (the one picked when `port` is 0).
  // Throws std::runtime_error when it cannot.
  int Listen(const std::string& address, int port);

  // Serves until SIGTERM or SIGINT (or Stop) and every connection has ended:
  // at the signal it stops accepting, closes idle connections at once,
  // answers the requests in flight (and closes their connections after the
  // answer), and cuts whatever is left before the idle timeout has passed.
  void Run();
  void Stop();
  // Runs `work` soon on one of the server's threads.
  void Post(std::function<void()> work);
  // New connections handshake with `tls` from now on; open ones keep theirs.
  // Only for a server made with TLS.
  void SetTls(std::shared_ptr<boost::asio::ssl::context> tls);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace scores
