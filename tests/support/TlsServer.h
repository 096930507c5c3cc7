/*
 * Makes throwaway certificates and answers HTTPS requests with whatever a test's handler returns.
 * Authority creates a self-signed root and a server certificate signed by it, kept in memory for
 * TlsServer and written as PEM files for clients and other processes. TlsServer accepts
 * connections on its own thread, reads one request from each, records it, calls the handler and
 * writes the reply. The handler therefore runs on the server's thread, and state it shares with
 * the test needs its own synchronisation. The list of requests is shared under a mutex.
 */
#pragma once
// A certificate authority made for a test, and a real TLS server on
// 127.0.0.1 that answers each request as the test says: the other end of
// the game's HTTPS client, for answers a real service would never give.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

// ---- certificates made for the test ---------------------------------------

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// A certificate for key, signed by issuer (self-signed when issuer is null).
inline Cert MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                            const char* altNames, long serial) {
  Cert cert(X509_new());
  X509* c = cert.get();
  // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  // Valid from an hour ago until a day ahead, so a slightly slow clock does not find it not yet
  // valid.
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 86400);
  X509_set_pubkey(c, key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(c, issuer != nullptr ? X509_get_subject_name(issuer) : name);

  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context tells the extensions below which certificates to read: "hash" is computed from the
  // subject's public key, "keyid" is copied from the issuer's key identifier. So the key must be
  // set by now, and for a self-signed certificate, its own issuer, the subject identifier must be
  // added before the authority's.
  X509V3_set_ctx(&context, issuer != nullptr ? issuer : c, c, nullptr, nullptr, 0);
  auto add = [&](int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension != nullptr) {
      // The certificate takes a copy at the end of its list (-1), so the extension made here is
      // still ours to free.
      X509_add_ext(c, extension, -1);
      X509_EXTENSION_free(extension);
    }
  };
  // Missing alternative names select an authority that may sign others; given ones, in OpenSSL's
  // notation such as "DNS:localhost", select a server certificate that may not.
  if (altNames == nullptr) {
    add(NID_basic_constraints, "critical,CA:TRUE");
    add(NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add(NID_basic_constraints, "critical,CA:FALSE");
    add(NID_key_usage, "critical,digitalSignature");
    add(NID_ext_key_usage, "serverAuth");
    add(NID_subject_alt_name, altNames);
  }
  add(NID_subject_key_identifier, "hash");
  add(NID_authority_key_identifier, "keyid:always");
  // The signature covers all fields and extensions, so it comes last.
  X509_sign(c, issuerKey, EVP_sha256());
  return cert;
}

// A certificate authority and one server certificate it signed.
struct Authority {
  Key caKey;
  Cert caCert;
  Key serverKey;
  Cert serverCert;
  std::string caFile;
  std::string certFile;
  std::string keyFile;

  Authority(const fs::path& folder, const char* name, const char* serverAltNames) {
    caKey.reset(EVP_EC_gen("P-256"));
    caCert = MakeCertificate(caKey.get(), name, nullptr, caKey.get(), nullptr, 1);
    serverKey.reset(EVP_EC_gen("P-256"));
    // Serial 2, since the root already used 1 and an issuer must not give the same number twice.
    serverCert = MakeCertificate(serverKey.get(), "localhost", caCert.get(), caKey.get(), serverAltNames, 2);
    caFile = (folder / (std::string(name) + ".pem")).string();
    FILE* out = std::fopen(caFile.c_str(), "w");
    PEM_write_X509(out, caCert.get());
    std::fclose(out);
    // The server's side as files, for a server in another process.
    certFile = (folder / (std::string(name) + "-server.pem")).string();
    keyFile = (folder / (std::string(name) + "-server-key.pem")).string();
    out = std::fopen(certFile.c_str(), "w");
    PEM_write_X509(out, serverCert.get());
    std::fclose(out);
    out = std::fopen(keyFile.c_str(), "w");
    // Without a cipher the key is written unencrypted, so the other process needs no passphrase.
    PEM_write_PrivateKey(out, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
  }
};

// ---- a real TLS server on 127.0.0.1 ---------------------------------------

struct Request {
  std::string head;  // request line and headers
  std::string body;

  // The values of every header with this name (case-insensitive).
  std::vector<std::string> Header(const std::string& name) const {
    std::vector<std::string> found;
    // Begins at the end of the request line, which is thereby skipped. For "GET /
    // HTTP/1.1\r\nHost: a" start is 14, the line is read from 16, and as no further line break
    // follows, end becomes npos and stops the loop.
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos && start + 2 < head.size()) {
      const std::size_t end = head.find("\r\n", start + 2);
      const std::string line = head.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
      const std::size_t colon = line.find(':');
      // The comparison alone would accept a mere beginning of the name: "Content" matches the
      // first 7 characters of "Content-Length", but there the colon stands at 14.
      if (colon != std::string::npos && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
          colon == name.size()) {
        std::size_t value = colon + 1;
        while (value < line.size() && line[value] == ' ') {
          ++value;
        }
        found.push_back(line.substr(value));
      }
      start = end;
    }
    return found;
  }
};

struct Response {
  std::string contentType;  // no header when empty
  std::string body;
  int status = 200;
  // Declares the whole body but sends only its first half, then drops the
  // connection without a TLS close: an exchange broken off mid-answer.
  bool cut = false;
};

// Serves one connection at a time on its own thread until destroyed. A silent
// server accepts connections and then never reads or writes a byte.
class TlsServer {
 public:
  using Handler = std::function<Response(const Request&)>;

  TlsServer(const Authority& authority, Handler handler, bool silent = false)
      : handler(std::move(handler)), silent(silent) {
    // Writing to a connection the client has dropped would otherwise end the whole test program.
    // The setting holds for the process and outlasts this server.
    std::signal(SIGPIPE, SIG_IGN);
    context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context, authority.serverCert.get());
    SSL_CTX_use_PrivateKey(context, authority.serverKey.get());

    // Close-on-exec keeps the socket out of child processes a test starts, which could hold the
    // port open.
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0)
      throw std::runtime_error(std::string("the test TLS server cannot listen on loopback: ") + std::strerror(errno));
    // The address was bound with port 0, so the system chose one; it is read back here for Url.
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    // Started last, because the thread uses the context and the listener at once.
    thread = std::thread([this] { Serve(); });
  }

  ~TlsServer() {
    // The thread must have ended before the listener and context it uses are released. The join
    // can wait for an exchange in progress.
    stop = true;
    thread.join();
    close(listener);
    SSL_CTX_free(context);
  }

  std::string Url(const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(port) + "/Vexta.php";
  }

  std::vector<Request> Requests() {
    // Returns a copy, so the caller can read it while the server goes on adding.
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
  }

 private:
  void Serve() {
    // Silent connections stay open until the server ends; closing one would give the client an end
    // of stream instead of a wait.
    std::vector<int> held;
    while (!stop) {
      pollfd ready{listener, POLLIN, 0};
      // Wakes every 20 ms to look at stop, as a plain accept would block until a client came.
      if (poll(&ready, 1, 20) <= 0) {
        continue;
      }
      const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        continue;
      }
      if (silent) {
        held.push_back(fd);
        continue;
      }
      // A client that sends nothing would otherwise block this thread, and with it the
      // destructor's join. The limit of 3 seconds applies to each socket read or write, not to the
      // whole exchange.
      timeval limit{3, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      SSL* ssl = SSL_new(context);
      SSL_set_fd(ssl, fd);
      // If the client refuses the certificate the handshake fails, and no request is recorded.
      if (SSL_accept(ssl) == 1) {
        Exchange(ssl);
      }
      SSL_free(ssl);
      close(fd);
      // OpenSSL's error queue belongs to the thread, so entries left by this connection would
      // still be there during the next.
      ERR_clear_error();
    }
    for (int fd : held) {
      close(fd);
    }
    // OpenSSL keeps per-thread state that it frees only when asked to.
    OPENSSL_thread_stop();
  }

  void Exchange(SSL* ssl) {
    std::string received;
    char buffer[4096];
    std::size_t headEnd = std::string::npos;
    std::size_t wanted = 0;
    for (;;) {
      if (headEnd == std::string::npos) {
        // Searches all that has arrived, since the blank line may be split between two reads.
        headEnd = received.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
          Request partial{received.substr(0, headEnd), {}};
          const auto lengths = partial.Header("Content-Length");
          // Total bytes to await: a head of 100, the 4 of the blank line and a Content-Length of
          // 20 make 124. Without that header the request counts as complete at the blank line.
          wanted = headEnd + 4 + (lengths.empty() ? 0 : std::stoul(lengths[0]));
        }
      }
      if (headEnd != std::string::npos && received.size() >= wanted) {
        break;
      }
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      // A close, an error or the time limit before the request is complete drops it unrecorded and
      // unanswered.
      if (n <= 0) {
        return;
      }
      received.append(buffer, static_cast<std::size_t>(n));
    }
    Request request{received.substr(0, headEnd), received.substr(headEnd + 4)};
    {
      // Recorded before the reply goes out, so a client that has its answer finds the request in
      // the list. The lock ends before the handler runs, which may thus call Requests itself.
      std::lock_guard<std::mutex> lock(mutex);
      requests.push_back(request);
    }
    const Response response = handler(request);
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " Whatever\r\n";
    if (!response.contentType.empty()) {
      out += "Content-Type: " + response.contentType + "\r\n";
    }
    // The length is that of the whole body even when cut: of 11 bytes, 11 are declared and 5 sent.
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += response.cut ? response.body.substr(0, response.body.size() / 2) : response.body;
    SSL_write(ssl, out.data(), static_cast<int>(out.size()));
    if (!response.cut) SSL_shutdown(ssl);
  }

  Handler handler;
  bool silent;
  SSL_CTX* context = nullptr;
  int listener = -1;
  int port = 0;
  std::atomic<bool> stop{false};
  std::thread thread;
  std::mutex mutex;
  std::vector<Request> requests;
};

// A loopback port that was free a moment ago and has no listener now.
inline int UnusedPort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The error is saved at once, because the calls that follow may change errno.
  const int error = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  // The socket was bound but never listened, and after the close a connection to this port is
  // refused unless another program takes it meanwhile.
  close(probe);
  if (error != 0) throw std::runtime_error(std::string("no free loopback port: ") + std::strerror(error));
  return ntohs(address.sin_port);
}

}  // namespace testing_support
