#pragma once
// The server side of a TLS connection, with OpenSSL reading and writing the
// socket itself (without blocking) and the stream waiting on the socket when
// OpenSSL wants more. It keeps no buffers of its own: Asio's ssl::stream holds
// four of about 17 KB for the whole life of a connection, idle or not, while
// here an idle connection keeps only OpenSSL's state (and, with
// SSL_MODE_RELEASE_BUFFERS, no record buffers).
//
// An AsyncReadStream and AsyncWriteStream for Beast. One operation of each
// direction at a time, on the socket's executor; not to be moved once made
// (OpenSSL's BIO points into it).
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <boost/asio.hpp>
#include <boost/asio/ssl/error.hpp>
#include <cerrno>
#include <string>

namespace scores {

class TlsStream {
 public:
  using tcp = boost::asio::ip::tcp;
  using executor_type = tcp::socket::executor_type;
  using error_code = boost::system::error_code;

  // `first`: bytes already read from the socket (the client's first record),
  // given to OpenSSL before anything more is read.
  TlsStream(tcp::socket& socket, SSL_CTX* context, std::string first)
      : socket_(socket), first_(std::move(first)), ssl_(SSL_new(context)) {
    if (!ssl_) throw std::bad_alloc();
    fd_ = socket_.native_handle();
    BIO* bio = BIO_new(Method());
    if (!bio) {
      SSL_free(ssl_);
      throw std::bad_alloc();
    }
    BIO_set_data(bio, this);
    BIO_set_init(bio, 1);
    SSL_set_bio(ssl_, bio, bio);
    // A write retried after the socket was full passes the same bytes from
    // a scratch buffer that may lie elsewhere.
    SSL_set_mode(ssl_, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
    SSL_set_accept_state(ssl_);
  }
  ~TlsStream() { SSL_free(ssl_); }
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  executor_type get_executor() { return socket_.get_executor(); }
  // Whether a read would find something now without a wait on the socket,
  // which would not see what OpenSSL holds already: bytes of the first
  // record not yet given to it, or a whole application record in its
  // buffer. Records it holds that carry no data (a session ticket's
  // acknowledgement, a key update) are taken in here, so that an idle
  // connection goes back to waiting on the socket.
  bool Pending() {
    if (at_ < first_.size()) return true;
    if (!SSL_has_pending(ssl_)) return false;
    char byte;
    size_t n = 0;
    ERR_clear_error();
    int rc = SSL_peek_ex(ssl_, &byte, 1, &n);
    int error = rc == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, rc);
    ERR_clear_error();
    return error != SSL_ERROR_WANT_READ;  // data, or an end or error for the read to find
  }

  template <class Token>
  auto async_handshake(Token&& token) {
    return Async(
        [this](size_t& n) {
          n = 0;
          int rc = SSL_do_handshake(ssl_);
          // The first record has been taken in whole by now.
          if (at_ >= first_.size() && !first_.empty()) std::string().swap(first_), at_ = 0;
          return rc;
        },
        std::forward<Token>(token));
  }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    boost::asio::mutable_buffer into = First(buffers);
    return Async(
        [this, into](size_t& n) { return into.size() == 0 ? 1 : SSL_read_ex(ssl_, into.data(), into.size(), &n); },
        std::forward<Token>(token));
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return Async(
        [this, buffers](size_t& n) {
          // Gathered into one record of at most 16 KB (a header and its body
          // become one record, not two); a retry gathers the same bytes again.
          thread_local std::array<char, 16384> scratch;
          size_t size = boost::asio::buffer_copy(boost::asio::buffer(scratch), buffers);
          return size == 0 ? 1 : SSL_write_ex(ssl_, scratch.data(), size, &n);
        },
        std::forward<Token>(token));
  }

  // Our close_notify, then the client's.
  template <class Token>
  auto async_shutdown(Token&& token) {
    return Async(
        [this](size_t& n) {
          n = 0;
          int rc = SSL_shutdown(ssl_);
          if (rc == 0) rc = SSL_shutdown(ssl_);  // sent ours; now for the client's
          return rc;
        },
        std::forward<Token>(token));
  }

 private:
  template <class Buffers>
  static boost::asio::mutable_buffer First(const Buffers& buffers) {
    for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers); ++it) {
      boost::asio::mutable_buffer b(*it);
      if (b.size() > 0) return b;
    }
    return {};
  }

  enum class Want { Done, Read, Write };

  // One try of an OpenSSL call (returning 1 on success): what it waits for,
  // or the outcome.
  template <class Attempt>
  Want Try(Attempt& attempt, size_t& n, error_code& ec) {
    ERR_clear_error();
    errno = 0;
    int rc = attempt(n);
    if (rc == 1) return Want::Done;
    int error = SSL_get_error(ssl_, rc);
    switch (error) {
      case SSL_ERROR_WANT_READ: return Want::Read;
      case SSL_ERROR_WANT_WRITE: return Want::Write;
      case SSL_ERROR_ZERO_RETURN:  // the client's close_notify
        ec = boost::asio::error::eof;
        break;
      case SSL_ERROR_SYSCALL:
        ec = errno ? error_code(errno, boost::system::system_category()) : boost::asio::ssl::error::stream_truncated;
        break;
      default: {
        unsigned long e = ERR_get_error();
        if (ERR_GET_REASON(e) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
          ec = boost::asio::ssl::error::stream_truncated;
        } else {
          ec = error_code(static_cast<int>(e ? e : SSL_R_UNKNOWN_PROTOCOL), boost::asio::error::get_ssl_category());
        }
      }
    }
    ERR_clear_error();
    n = 0;
    return Want::Done;
  }

  // Runs `attempt` until it no longer waits on the socket, completing with
  // (error, bytes). A result found at once is posted, never given inside the
  // initiating call.
  template <class Attempt>
  struct Op {
    TlsStream& stream;
    Attempt attempt;
    bool waited = false, finished = false;
    error_code result{};
    size_t n = 0;
    template <class Self>
    void operator()(Self& self, error_code ec = {}) {
      if (finished) return self.complete(result, n);
      if (ec) return self.complete(ec, 0);
      switch (stream.Try(attempt, n, result)) {
        case Want::Read: waited = true; return stream.socket_.async_wait(tcp::socket::wait_read, std::move(self));
        case Want::Write: waited = true; return stream.socket_.async_wait(tcp::socket::wait_write, std::move(self));
        case Want::Done: break;
      }
      if (waited) return self.complete(result, n);
      finished = true;
      boost::asio::post(stream.socket_.get_executor(), std::move(self));
    }
  };
  template <class Attempt, class Token>
  auto Async(Attempt attempt, Token&& token) {
    return boost::asio::async_compose<Token, void(error_code, size_t)>(Op<Attempt>{*this, std::move(attempt)}, token,
                                                                       socket_);
  }

  // The BIO between OpenSSL and the socket: the first record from memory,
  // then the socket, never blocking.
  static int Read(BIO* bio, char* out, int size) {
    auto* self = static_cast<TlsStream*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (self->at_ < self->first_.size()) {
      size_t n = std::min(self->first_.size() - self->at_, static_cast<size_t>(size));
      std::copy_n(self->first_.data() + self->at_, n, out);
      self->at_ += n;
      return static_cast<int>(n);
    }
    ssize_t n = recv(self->fd_, out, static_cast<size_t>(size), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      BIO_set_retry_read(bio);
      return -1;
    }
    return static_cast<int>(n);
  }
  static int Write(BIO* bio, const char* in, int size) {
    auto* self = static_cast<TlsStream*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    ssize_t n = send(self->fd_, in, static_cast<size_t>(size), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      BIO_set_retry_write(bio);
      return -1;
    }
    return static_cast<int>(n);
  }
  static long Control(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }
  static BIO_METHOD* Method() {
    static BIO_METHOD* method = [] {
      BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "gyrotube-socket");
      BIO_meth_set_read(m, Read);
      BIO_meth_set_write(m, Write);
      BIO_meth_set_ctrl(m, Control);
      return m;
    }();
    return method;
  }

  tcp::socket& socket_;
  int fd_ = -1;
  std::string first_;
  size_t at_ = 0;
  SSL* ssl_;
};

}  // namespace scores
