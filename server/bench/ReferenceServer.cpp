// The floor the load benchmark compares gyrotube-scores with: the same TLS
// stack (Boost.Beast over Asio and OpenSSL) and the same thread pool shape,
// answering every request with one fixed list answer, no store, no log.
//
//   gyrotube-scores-reference --tls-cert FILE --tls-key FILE [--threads N]
// Prints {"port":N} on standard error once it listens (a free port on
// 127.0.0.1) and serves until killed.
#include <openssl/ssl.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

const std::string kAnswer = "-=(0.0)=-p17*20000*p4*19876*p99*19500*p3*19000*p5*18000;5012<!-- cba";

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, net::ssl::context& tls) : stream_(std::move(socket), tls) {}
  void Start() {
    stream_.async_handshake(net::ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->Read();
    });
  }

 private:
  void Read() {
    request_ = {};
    http::async_read(stream_, buffer_, request_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return;
      self->response_ = {http::status::ok, self->request_.version()};
      self->response_.set(http::field::content_type, "text/plain; charset=utf-8");
      self->response_.body() = kAnswer;
      self->response_.keep_alive(self->request_.keep_alive());
      self->response_.prepare_payload();
      http::async_write(self->stream_, self->response_, [self](beast::error_code ec, size_t) {
        if (!ec && self->response_.keep_alive()) self->Read();
      });
    });
  }

  net::ssl::stream<tcp::socket> stream_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
};

}  // namespace

static int Serve(int argc, char** argv) {
  std::string cert, key;
  int threads = 8;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--tls-cert") cert = argv[i + 1];
    if (k == "--tls-key") key = argv[i + 1];
    if (k == "--threads") threads = std::atoi(argv[i + 1]);
  }
  if (cert.empty() || key.empty() || threads < 1) {
    std::fprintf(stderr, "usage: gyrotube-scores-reference --tls-cert FILE --tls-key FILE [--threads N]\n");
    return 2;
  }
  net::io_context ioc(threads);
  net::ssl::context tls(net::ssl::context::tls_server);
  tls.use_certificate_chain_file(cert);
  tls.use_private_key_file(key, net::ssl::context::pem);
  SSL_CTX_set_min_proto_version(tls.native_handle(), TLS1_2_VERSION);
  SSL_CTX_set_mode(tls.native_handle(), SSL_MODE_RELEASE_BUFFERS);
  tcp::acceptor acceptor(net::make_strand(ioc), {net::ip::make_address("127.0.0.1"), 0});
  std::function<void()> accept = [&] {
    acceptor.async_accept(net::make_strand(ioc), [&](beast::error_code ec, tcp::socket socket) {
      if (!ec) {
        socket.set_option(tcp::no_delay(true), ec);
        std::make_shared<Session>(std::move(socket), tls)->Start();
      }
      accept();
    });
  };
  accept();
  std::fprintf(stderr, "{\"port\":%d}\n", acceptor.local_endpoint().port());
  std::fflush(stderr);
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back([&] { ioc.run(); });
  ioc.run();
  for (std::thread& t : pool) t.join();
  return 0;
}

int main(int argc, char** argv) {
  // A certificate or key that does not load, or a port that cannot be had,
  // ends the reference with its reason rather than an uncaught exception.
  try {
    return Serve(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gyrotube-scores-reference: %s\n", e.what());
    return 1;
  }
}
