#include "HttpServer.h"

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Http.h"
#include "Log.h"
#include "RateLimiter.h"
#include "TlsStream.h"

namespace scores {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

class Session;

// What a connection is doing, by how far its request has come: the order in
// which connections are cut to make room when a cap is reached. A connection
// that is answering is never cut for room.
enum class Phase { Idle, Early, Body, Answering };
// The lists of connections that may be cut: idle ones and those in their
// handshake or header share the first, in the order of their last progress
// (accepted, first byte, last answer), so that a fresh client is behind every
// connection that has sat longer without getting anywhere; those sending a
// body come after them all.
constexpr int kCuttable = 2;
int ListOf(Phase phase) { return phase == Phase::Body ? 1 : 0; }

// A TLS record's largest body: 2^14 bytes and what compression and
// encryption may add.
constexpr size_t kLargestRecord = (1 << 14) + 2048;

// Which connections are open, per client address, and what each is doing:
// when a cap is reached the one that has gone longest without progress among
// the idle ones and those still in their TLS handshake or header goes first,
// then the oldest of those sending a body.
class Registry {
 public:
  explicit Registry(const ServerOptions& options) : options_(options) {}

  // Counts a new connection, closing the ones of least progress that stand
  // in its way; false when every connection in its way is answering.
  bool Admit(Session& session, const std::string& address, bool exempt);
  void SetPhase(Session& session, Phase phase);
  void Remove(Session& session);
  // Every counted session, for the graceful stop.
  std::vector<std::shared_ptr<Session>> All();
  size_t Count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  using Lists = std::array<std::list<Session*>, kCuttable>;
  struct Address {
    size_t count = 0;
    Lists lists;
  };
  // The first connection of `lists` to cut, or null.
  static Session* Least(Lists& lists);
  // Unlinks `s` (the mutex held) and returns it to be closed.
  std::shared_ptr<Session> Evict(Session* s);
  void Unlink(Session& s);
  void Unlist(Session& s);

  const ServerOptions& options_;
  std::mutex mutex_;
  size_t count_ = 0;
  Lists lists_;
  std::unordered_map<std::string, Address> addresses_;
  std::unordered_map<Session*, std::weak_ptr<Session>> all_;
};

struct Shared {
  HttpHandler& handler;
  ServerOptions options;
  Registry registry;
  std::atomic<bool> stopping = false;
  bool tls = false;

  std::shared_ptr<net::ssl::context> Tls() {
    std::lock_guard lock(tlsMutex);
    return tlsContext;
  }
  void SetTls(std::shared_ptr<net::ssl::context> context) {
    std::lock_guard lock(tlsMutex);
    tlsContext = std::move(context);
  }

  // Only through Tls and SetTls.
  std::mutex tlsMutex{};
  std::shared_ptr<net::ssl::context> tlsContext{};
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Shared& shared, tcp::socket socket, std::string address)
      : shared_(shared), socket_(std::move(socket)), timer_(socket_.get_executor()), address_(std::move(address)) {}
  ~Session() { shared_.registry.Remove(*this); }

  void Start() {
    net::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->WaitForRequest(); });
  }
  // Posted by the registry or the stop: closes the connection at once.
  void Cut() {
    net::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->Close(); });
  }
  // Posted at the graceful stop: an idle connection closes at once; a busy
  // one ends after its answer.
  void StopWhenIdle() {
    net::dispatch(socket_.get_executor(), [self = shared_from_this()] {
      if (self->waiting_) self->Close();
    });
  }

  // Registry bookkeeping, guarded by the registry's mutex.
  bool counted = false;
  Phase phase = Phase::Answering;  // not in a list until it has a phase
  std::string key;
  std::list<Session*>::iterator listAt, addressListAt;

 private:
  template <class F>
  void WithStream(F&& f) {
    if (tls_) {
      f(*tls_);
    } else {
      f(socket_);
    }
  }

  // Arms the one timer of the connection: at `when`, it is closed.
  void Deadline(Clock::time_point when) {
    timer_.expires_at(when);
    timer_.async_wait([self = shared_from_this(), generation = ++generation_](beast::error_code ec) {
      if (ec || generation != self->generation_) return;
      self->Close();
    });
  }

  void WaitForRequest() {
    if (closed_) return;
    if (shared_.stopping) return Close();
    if (buffer_.size() > 0) return BeginRequest();  // pipelined: already here
    waiting_ = true;
    shared_.registry.SetPhase(*this, Phase::Idle);
    Deadline(Clock::now() + shared_.options.idleTimeout);
    // Data may already sit decrypted inside the TLS stream, where a wait on
    // the socket would not see it. Waiting takes no buffer: an idle
    // connection holds none.
    if (tls_ && tls_->Pending()) return BeginRequest();
    AwaitBytes();
  }

  void AwaitBytes() {
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->Close();
      // A wakeup may come from bytes read since (OpenSSL reads the socket
      // itself): only bytes still there, or the end, begin a request.
      char byte;
      ssize_t n = recv(self->socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return self->AwaitBytes();
      self->BeginRequest();
    });
  }

  void BeginRequest() {
    if (closed_) return;
    waiting_ = false;
    shared_.registry.SetPhase(*this, Phase::Early);
    started_ = Clock::now();
    // The handshake, and then the header, each within the short deadline:
    // a byte now and then earns no more time than that.
    Deadline(std::min(started_ + shared_.options.handshakeTimeout, started_ + shared_.options.requestTimeout));
    if (shared_.tls && !tls_) return ReadHello();
    ReadHeader();
  }

  // The TLS state (tens of KB while handshaking) is made only once the
  // client's first record has arrived whole: until then the connection holds
  // the few bytes it sent, so a client that sends a byte now and then costs
  // next to nothing while it waits to be cut.
  void ReadHello() {
    size_t have = hello_.size(), want = 5 - std::min<size_t>(have, 5);
    if (have >= 5) {
      auto* b = reinterpret_cast<const unsigned char*>(hello_.data());
      size_t length = (size_t{b[3]} << 8) | b[4];
      // Not a handshake record, or not one OpenSSL would take: it says why.
      if (b[0] != 22 || length > kLargestRecord || have >= 5 + length) return StartTls();
      want = std::min<size_t>(5 + length - have, 2048);  // room as the bytes come
    }
    hello_.resize(have + want);
    socket_.async_read_some(net::buffer(hello_.data() + have, want),
                            [self = shared_from_this(), have](beast::error_code ec, size_t n) {
                              self->hello_.resize(have + n);
                              if (ec) return self->Close();
                              self->ReadHello();
                            });
  }

  void StartTls() {
    // The context current now; a reload changes only later connections'.
    tlsContext_ = shared_.Tls();
    tls_.emplace(socket_, tlsContext_->native_handle(), std::move(hello_));
    hello_ = std::string();
    tls_->async_handshake([self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Close();
      auto now = Clock::now();
      self->Deadline(std::min(now + self->shared_.options.handshakeTimeout,
                              self->started_ + self->shared_.options.requestTimeout));
      self->ReadHeader();
    });
  }

  void ReadHeader() {
    parser_.emplace();
    shared_.handler.Prepare(*parser_);
    WithStream([&](auto& stream) {
      http::async_read_header(stream, buffer_, *parser_,
                              [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
    });
  }

  static bool IsParseError(beast::error_code ec) {
    return ec.category() == http::make_error_code(http::error::bad_target).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
  }

  void OnHeader(beast::error_code ec) {
    if (ec) return Failed(ec);
    if (auto bad = CheckFraming(*parser_)) return Failed(bad);
    if (auto bad = shared_.handler.CheckLength(*parser_)) return Failed(bad);
    if (parser_->is_done()) return Answer();
    // The body has the rest of the whole request's time.
    shared_.registry.SetPhase(*this, Phase::Body);
    Deadline(started_ + shared_.options.requestTimeout);
    auto& request = parser_->get();
    if (beast::iequals(request[http::field::expect], "100-continue")) {
      // Only now, with the header found acceptable, is the body asked for.
      continue_.emplace(http::status::continue_, request.version());
      WithStream([&](auto& stream) {
        http::async_write(stream, *continue_, [self = shared_from_this()](beast::error_code ec, size_t) {
          if (ec) return self->Close();
          self->ReadBody();
        });
      });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    WithStream([&](auto& stream) {
      http::async_read(stream, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec) return self->Failed(ec);
        self->Answer();
      });
    });
  }

  void Failed(beast::error_code ec) {
    if (!IsParseError(ec)) return Close();  // the client went away, or its time ran out
    Send(shared_.handler.Refuse(ec, parser_->get(), address_), false, false);
  }

  void Answer() {
    shared_.registry.SetPhase(*this, Phase::Answering);
    // An answer that waits for its write to be durable has the write
    // timeout (not what is left of the request's) until it is on its way;
    // the executor that resumes it keeps the loop running meanwhile.
    // A record's answer waits for its replay as well.
    Deadline(Clock::now() + shared_.options.writeTimeout + shared_.handler.AnswerTime(parser_->get()));
    auto resume = net::prefer(socket_.get_executor(), net::execution::outstanding_work.tracked);
    shared_.handler.Handle(parser_->get(), address_, started_,
                           [self = shared_from_this(), resume](HttpResponse response) mutable {
                             net::dispatch(resume, [self, response = std::move(response)]() mutable {
                               bool keep = response.keep_alive() && !self->shared_.stopping &&
                                           ++self->served_ < self->shared_.options.keepAliveMax;
                               self->Send(std::move(response), keep, true);
                             });
                           });
  }

  // `whole`: the request was read to its end, so the client is not still
  // sending and a TLS connection can be ended with its close_notify.
  void Send(HttpResponse response, bool keep, bool whole) {
    response.keep_alive(keep);
    response_.emplace(std::move(response));
    // The request is answered: its parser (header fields, body) goes now.
    parser_.reset();
    continue_.reset();
    // Its last answer on the way: when the caps are reached it may make room
    // like an idle connection (after all idle ones older than it), so that a
    // client that reconnects at once after "Connection: close" is not turned
    // away by its own old connection.
    if (!keep) shared_.registry.SetPhase(*this, Phase::Idle);
    Deadline(Clock::now() + shared_.options.writeTimeout);
    WithStream([&](auto& stream) {
      http::async_write(stream, *response_, [self = shared_from_this(), keep, whole](beast::error_code ec, size_t) {
        self->response_.reset();
        if (ec) return self->Close();
        if (keep) {
          // Between requests a connection keeps no buffer (unless the next
          // request is in it already).
          if (self->buffer_.size() == 0) self->buffer_.shrink_to_fit();
          return self->WaitForRequest();
        }
        if (whole && self->tls_) return self->EndTls();
        self->Linger();
      });
    });
  }

  // Stops sending (a FIN; the answer said "Connection: close") and waits for
  // the client to close, at most the linger time: closing with unread data
  // would reset the connection, and a reset can destroy the answer before the
  // client has read it. Up to linger-bytes of what it still sends are read
  // (straight from the socket, looked at by nothing) and dropped while
  // looking for its end; past that nothing more is read, and the full
  // receive window stops the sender until the time is up.
  void Linger() {
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    Deadline(Clock::now() + shared_.options.lingerTimeout);
    lingered_ = 0;
    Drain();
  }
  void Drain() {
    if (!scratch_) scratch_ = std::make_unique<std::array<char, 16384>>();
    socket_.async_read_some(net::buffer(*scratch_), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->lingered_ += n;
      if (ec) return self->Close();
      if (self->lingered_ < self->shared_.options.lingerBytes) self->Drain();
    });
  }

  // The orderly end of a TLS connection whose client is done sending: our
  // close_notify, then the client's (or its close) within the linger time.
  void EndTls() {
    Deadline(Clock::now() + shared_.options.lingerTimeout);
    tls_->async_shutdown([self = shared_from_this()](beast::error_code, size_t) { self->Close(); });
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    waiting_ = false;
    ++generation_;
    timer_.cancel();
    beast::error_code ignored;
    socket_.close(ignored);
  }

  Shared& shared_;
  tcp::socket socket_;
  std::shared_ptr<net::ssl::context> tlsContext_;  // outlives tls_
  std::optional<TlsStream> tls_;
  std::string hello_;  // the client's first TLS record, as it arrives
  net::steady_timer timer_;
  std::string address_;
  beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  std::optional<HttpResponse> response_;
  std::optional<http::response<http::empty_body>> continue_;
  std::unique_ptr<std::array<char, 16384>> scratch_;
  Clock::time_point started_;
  uint64_t generation_ = 0;
  size_t lingered_ = 0;
  long served_ = 0;
  bool waiting_ = false, closed_ = false;
};

Session* Registry::Least(Lists& lists) {
  for (auto& list : lists) {
    if (!list.empty()) return list.front();
  }
  return nullptr;
}

bool Registry::Admit(Session& session, const std::string& address, bool exempt) {
  std::vector<std::shared_ptr<Session>> cut;
  {
    std::lock_guard lock(mutex_);
    auto mine = addresses_.find(address);
    if (!exempt && mine != addresses_.end() && mine->second.count >= options_.maxPerAddress) {
      Session* least = Least(mine->second.lists);
      if (!least) return false;
      cut.push_back(Evict(least));
    }
    if (count_ >= options_.maxConnections) {
      Session* least = Least(lists_);
      if (!least) return false;
      cut.push_back(Evict(least));
    }
    session.counted = true;
    session.key = address;
    ++count_;
    ++addresses_[address].count;
    all_[&session] = session.weak_from_this();
  }
  for (auto& s : cut) {
    if (s) s->Cut();
  }
  return true;
}

std::shared_ptr<Session> Registry::Evict(Session* s) {
  auto alive = all_[s].lock();  // null when it is already being destroyed
  Unlink(*s);
  return alive;
}

void Registry::Unlist(Session& s) {
  if (s.phase == Phase::Answering) return;
  int k = ListOf(s.phase);
  lists_[k].erase(s.listAt);
  addresses_[s.key].lists[k].erase(s.addressListAt);
  s.phase = Phase::Answering;
}

void Registry::Unlink(Session& s) {
  if (!s.counted) return;
  Unlist(s);
  auto it = addresses_.find(s.key);
  if (it != addresses_.end() && --it->second.count == 0) addresses_.erase(it);
  all_.erase(&s);
  --count_;
  s.counted = false;
}

void Registry::SetPhase(Session& s, Phase phase) {
  std::lock_guard lock(mutex_);
  if (!s.counted || s.phase == phase) return;
  Unlist(s);
  s.phase = phase;
  if (phase == Phase::Answering) return;
  int k = ListOf(phase);
  s.listAt = lists_[k].insert(lists_[k].end(), &s);
  auto& list = addresses_[s.key].lists[k];
  s.addressListAt = list.insert(list.end(), &s);
}

void Registry::Remove(Session& s) {
  std::lock_guard lock(mutex_);
  Unlink(s);
}

std::vector<std::shared_ptr<Session>> Registry::All() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Session>> out;
  for (auto& [s, weak] : all_) {
    if (auto alive = weak.lock()) out.push_back(std::move(alive));
  }
  return out;
}

}  // namespace

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  Impl(HttpHandler& handler, const ServerOptions& options, std::shared_ptr<net::ssl::context> tls)
      : ioc(options.threads),
        shared{handler, options, Registry(shared.options)},
        acceptor(net::make_strand(ioc)),
        retry(acceptor.get_executor()),
        hardStop(acceptor.get_executor()),
        poll(acceptor.get_executor()),
        tick(acceptor.get_executor()),
        signals(acceptor.get_executor(), SIGTERM, SIGINT),
        hangups(acceptor.get_executor(), SIGHUP) {
    shared.options.requestTimeout = std::min(shared.options.requestTimeout, shared.options.idleTimeout);
    shared.tls = tls != nullptr;
    shared.SetTls(std::move(tls));
  }

  // SIGHUP is a reload, never the end of the process.
  void WaitForHangup() {
    hangups.async_wait([this](beast::error_code ec, int) {
      if (ec || shared.stopping) return;
      if (shared.options.onReload) shared.options.onReload(true);
      WaitForHangup();
    });
  }
  void Tick() {
    if (shared.options.tickEvery.count() <= 0 || !shared.options.onReload) return;
    tick.expires_after(shared.options.tickEvery);
    tick.async_wait([this](beast::error_code ec) {
      if (ec || shared.stopping) return;
      shared.options.onReload(false);
      Tick();
    });
  }

  void Accept() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
      if (!acceptor.is_open() || shared.stopping) return;
      if (ec) {
        // Out of file descriptors, most likely: give closing connections a
        // moment rather than spinning.
        if (ec != net::error::connection_aborted) {
          LogLine("warn", "accept-failed").Str("error", ec.message());
          retry.expires_after(std::chrono::milliseconds(50));
          retry.async_wait([this](beast::error_code) { Accept(); });
          return;
        }
        return Accept();
      }
      Admit(std::move(socket));
      Accept();
    });
  }

  void Admit(tcp::socket socket) {
    beast::error_code ec;
    auto peer = socket.remote_endpoint(ec);
    if (ec) return;
    socket.set_option(tcp::no_delay(true), ec);
    std::string address = peer.address().to_string();
    bool exempt = shared.options.loopbackExempt && IsLoopback(address);
    auto session = std::make_shared<Session>(shared, std::move(socket), address);
    // An IPv6 client counts by its /64, all of which it may use.
    if (!shared.registry.Admit(*session, AddressGroup(address), exempt)) {
      NoteFull();
      return;  // the socket closes with the session
    }
    session->Start();
  }

  // One line a second at most while connections are refused.
  void NoteFull() {
    auto now = Clock::now();
    ++refused;
    if (now - lastFullLog < std::chrono::seconds(1)) return;
    lastFullLog = now;
    LogLine("warn", "connections-full")
        .Num("refused", refused)
        .Num("open", static_cast<int64_t>(shared.registry.Count()));
    refused = 0;
  }

  void WaitForSignal() {
    signals.async_wait([this](beast::error_code ec, int sig) {
      if (ec) return;
      if (!shared.stopping) {
        LogLine("info", "stopping").Num("signal", sig);
        Stop();
      }
      WaitForSignal();  // a second signal changes nothing
    });
  }

  void Stop() {
    net::post(acceptor.get_executor(), [self = shared_from_this()] {
      if (self->shared.stopping.exchange(true)) return;
      beast::error_code ignored;
      self->acceptor.close(ignored);
      self->retry.cancel();
      // What is still open when the idle timeout is nearly over is cut, so
      // the process is gone within it whatever the clients do.
      auto idle = self->shared.options.idleTimeout;
      self->hardStop.expires_after(idle - std::min<std::chrono::milliseconds>(idle / 5, std::chrono::seconds(1)));
      self->hardStop.async_wait([self](beast::error_code ec) {
        if (ec) return;
        for (auto& s : self->shared.registry.All()) s->Cut();
        self->signals.cancel();
        self->hangups.cancel();
      });
      self->tick.cancel();
      for (auto& s : self->shared.registry.All()) s->StopWhenIdle();
      self->Poll();
    });
  }

  // While stopping: once no connection is left, nothing holds the loop.
  void Poll() {
    if (shared.registry.Count() == 0) {
      hardStop.cancel();
      signals.cancel();
      hangups.cancel();
      return;
    }
    poll.expires_after(std::chrono::milliseconds(20));
    poll.async_wait([self = shared_from_this()](beast::error_code) { self->Poll(); });
  }

  net::io_context ioc;
  Shared shared;
  tcp::acceptor acceptor;
  // The acceptor, the signals and the stop share one strand.
  net::steady_timer retry, hardStop, poll, tick;
  net::signal_set signals, hangups;
  Clock::time_point lastFullLog{};
  int64_t refused = 0;
};

HttpServer::HttpServer(HttpHandler& handler, const ServerOptions& options, std::shared_ptr<net::ssl::context> tls)
    : impl_(std::make_shared<Impl>(handler, options, std::move(tls))) {}

void HttpServer::SetTls(std::shared_ptr<net::ssl::context> tls) {
  if (impl_->shared.tls && tls) impl_->shared.SetTls(std::move(tls));
}

HttpServer::~HttpServer() = default;

int HttpServer::Listen(const std::string& address, int port) {
  beast::error_code ec;
  auto ip = net::ip::make_address(address == "localhost" ? "127.0.0.1" : address, ec);
  if (ec) throw std::runtime_error("cannot listen on " + address + ": not an IP address");
  tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec)
    throw std::runtime_error("cannot listen on " + address + " port " + std::to_string(port) + ": " + ec.message());
  return acceptor.local_endpoint().port();
}

void HttpServer::Run() {
  impl_->WaitForSignal();
  impl_->WaitForHangup();
  impl_->Tick();
  impl_->Accept();
  // A handler that throws ends only its connection (whose owner it drops):
  // the thread logs it and goes back to the loop, rather than letting the
  // exception end the process.
  auto run = [this] {
    for (;;) {
      try {
        impl_->ioc.run();
        return;
      } catch (const std::exception& e) {
        LogLine("error", "handler-failed").Str("error", e.what());
      }
    }
  };
  std::vector<std::thread> threads;
  for (int i = 1; i < impl_->shared.options.threads; ++i) threads.emplace_back(run);
  run();
  for (auto& t : threads) t.join();
}

void HttpServer::Stop() { impl_->Stop(); }

void HttpServer::Post(std::function<void()> work) { net::post(impl_->ioc, std::move(work)); }

}  // namespace scores
