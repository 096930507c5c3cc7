#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

// How NetworkReachable() answers: by looking at the machine's interfaces, or
// always yes / always no. The forced answers make tests and offline play
// independent of the machine's network.
enum class NetworkOverride { Auto, On, Off };

// Form posts over HTTPS that never block the frame. PostForm() only queues a
// transfer (an address that is not https fails at once); Poll(), called once
// per frame, moves every transfer along as far as it can without waiting; a
// handle is done once its answer has arrived or its exchange has failed.
// A handle and its text are kept until Release(). Everything runs on the
// calling thread.
//
// TLS peers are always verified, against the system's certificate store or
// against Options::caFile for self-hosted servers. Redirects are not followed
// and only https addresses are accepted.
//
// Nothing here throws. A handle that failed is done, has the empty text and
// Failed() true; its Result() tells what went wrong and ErrorText() gives the
// transfer library's own words for a log.
class HttpClient {
 public:
  struct Options {
    // PEM file of the certificate authorities to trust instead of the
    // system's; empty uses the system's store.
    std::string caFile;
    // Seconds from PostForm() after which an unfinished exchange fails
    // with TimedOut. Zero or less waits forever.
    double timeoutSeconds = 15;
    NetworkOverride network = NetworkOverride::Auto;
  };

  enum class Result {
    Pending,
    Answered,       // an answer arrived, whatever its status code
    ConnectFailed,  // no route, refused, host not found
    TlsFailed,      // the handshake failed or the peer was not trusted
    TimedOut,
    ExchangeFailed,  // the connection broke off, or an answer too large
    BadAddress,      // not an https address
    UnknownHandle,   // never issued, or released
  };

  // 0 is never issued, so it can mean "no post".
  using Handle = std::uint32_t;

  HttpClient();
  explicit HttpClient(Options options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Posts body, already URL-encoded, with the content type
  // application/x-www-form-urlencoded and its length declared.
  Handle PostForm(const std::string& url, const std::string& body);
  void Poll();

  bool IsDone(Handle handle) const;
  bool Failed(Handle handle) const;
  Result GetResult(Handle handle) const;
  // The answer body decoded to UTF-8; empty until done, and for failures.
  const std::string& Text(Handle handle) const;
  // The HTTP status code of an answer; 0 otherwise.
  long StatusCode(Handle handle) const;
  const std::string& ErrorText(Handle handle) const;
  // Ends a transfer that is still running and forgets the handle.
  void Release(Handle handle);

  // True when some interface other than loopback is up, running and has an
  // address, unless Options::network forces the answer.
  bool NetworkReachable() const;
  // Whether a post to url can get anywhere: a loopback host (localhost,
  // 127.0.0.0/8, [::1]) needs no network, any other host NetworkReachable().
  // A forced answer wins for every host, so "off" stands for no network at all.
  bool CanReach(const std::string& url) const;
  static bool IsLoopbackUrl(std::string_view url);

  // Decodes an answer body to UTF-8 by the charset parameter of its
  // Content-Type (UTF-8 when it names none, or one that is not known).
  // UTF-8 and ISO-8859-1 are decoded here, other charsets through iconv;
  // bytes that are invalid in the charset become U+FFFD.
  static std::string DecodeBody(std::string_view body, std::string_view contentType);

 private:
  struct Transfer;

  Handle Fail(Result result, const std::string& error);
  void Finish(Transfer& transfer, int code);

  Options options;
  void* multi = nullptr;  // CURLM*, kept out of this header
  std::unordered_map<Handle, std::unique_ptr<Transfer>> transfers;
  Handle lastHandle = 0;
  int running = 0;
};

}  // namespace platform
