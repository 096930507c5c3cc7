/*
 * Posts forms through libcurl's multi interface and turns the answers into UTF-8 text. PostForm
 * sets up a Transfer and files it under a number; Poll lets libcurl advance the running ones and
 * passes those that ended to Finish, which stores the outcome and frees the libcurl side. The
 * getters look that outcome up by number until Release drops it. A post that cannot start gets a
 * number too, through Fail, so callers learn of failures in one way. libcurl holds raw pointers
 * into a running Transfer, so it must stay at one address and be cleaned before it is destroyed.
 */
#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <iconv.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// Score board answers are a few kilobytes; anything near this is not one of ours.
constexpr std::size_t kMaxAnswerBytes = 4u << 20;

// Text() and ErrorText() return references, so an unknown handle needs a string that outlives the
// call.
const std::string kEmpty;

// Changes A to Z alone and ignores the locale, which is what schemes, host names and charset names
// need.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = LowerAscii(c);
  }
  return out;
}

// Returns a view into the caller's text, so it is valid only as long as that text is.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// The charset parameter of a Content-Type value, lowercased; empty when absent.
std::string CharsetOf(std::string_view contentType) {
  // Starts at the first semicolon, which skips the media type itself. For `text/html;
  // Charset="UTF-8"` the parameter is `Charset="UTF-8"`, its name matches once lowercased, and the
  // result is utf-8.
  std::size_t start = contentType.find(';');
  while (start != std::string_view::npos) {
    const std::size_t end = contentType.find(';', start + 1);
    std::string_view parameter = Trimmed(
        contentType.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1));
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos && Lowered(Trimmed(parameter.substr(0, equals))) == "charset") {
      std::string_view value = Trimmed(parameter.substr(equals + 1));
      // The size check keeps a lone quote from counting as both the opening and the closing one.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return Lowered(Trimmed(value));
    }
    start = end;
  }
  return {};
}

void AppendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

// The length of the sequence a lead byte starts (0: it starts none) and
// the range its second byte must lie in.
struct Utf8Lead {
  std::size_t length;
  unsigned char low, high;
};

// The ED case must come before the E1 to EF range, which contains it and would let surrogates
// through. What falls to the end starts no sequence: stray continuation bytes 80 to BF, C0 and C1
// (overlong forms only), and F5 to FF (beyond U+10FFFF).
Utf8Lead LeadOf(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};  // no overlong forms
  if (lead == 0xED) return {3, 0x80, 0x9F};  // no surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};  // no overlong forms
  if (lead == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

// How many bytes from in[i], its lead byte included, fit the sequence that lead starts.
std::size_t Fitting(std::string_view in, std::size_t i, const Utf8Lead& lead) {
  // The lead byte counts as fitting, so the result is at least 1 and CleanUtf8 moves forward on
  // each round. The lead must be one with a nonzero length.
  std::size_t valid = 1;
  while (valid < lead.length && i + valid < in.size()) {
    const unsigned char next = static_cast<unsigned char>(in[i + valid]);
    // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
    const unsigned char min = valid == 1 ? lead.low : 0x80;
    const unsigned char max = valid == 1 ? lead.high : 0xBF;
    if (next < min || next > max) break;
    ++valid;
  }
  return valid;
}

// Copies valid UTF-8 and replaces each maximal invalid subsequence (a lead
// byte with the continuation bytes that fitted it so far) by one U+FFFD.
std::string CleanUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const unsigned char byte = static_cast<unsigned char>(in[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    const Utf8Lead lead = LeadOf(byte);
    if (lead.length == 0) {
      AppendReplacement(out);
      ++i;
      continue;
    }
    // For E2 82 41 the lead wants three bytes but two fit: one U+FFFD replaces E2 82, and 41 is
    // then read afresh as "A". A byte that breaks a sequence is thus never swallowed with it.
    const std::size_t valid = Fitting(in, i, lead);
    if (valid == lead.length) {
      out.append(in.substr(i, lead.length));
    } else {
      AppendReplacement(out);
    }
    i += valid;
  }
  return out;
}

// Latin-1 bytes equal their code points, so those from 80 up become two bytes: E9 gives C0|3 = C3
// and 80|29 = A9. No byte yields more than two, hence the reserve.
std::string Latin1ToUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size() * 2);
  for (char c : in) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

// Expects the lowercased name that CharsetOf returns. The ASCII names are listed too, so bytes
// from 80 up in such a text are read as Latin-1 instead of being replaced.
bool IsLatin1Name(const std::string& charset) {
  static const char* const names[] = {"iso-8859-1", "iso8859-1", "iso_8859-1", "iso_8859-1:1987",
                                      "latin1",     "latin-1",   "l1",         "iso-ir-100",
                                      "cp819",      "ibm819",    "us-ascii",   "ascii"};
  for (const char* name : names) {
    if (charset == name) {
      return true;
    }
  }
  return false;
}

// Only plain charset names reach iconv: no "//" suffixes or other syntax.
bool IsPlainCharsetName(const std::string& charset) {
  if (charset.empty() || charset.size() > 40) {
    return false;
  }
  for (char c : charset) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
    if (!ok) {
      return false;
    }
  }
  return true;
}

// How far to step over a character iconv rejects, so that the ones after it
// are still read in step.
std::size_t CodeUnitBytes(const std::string& charset) {
  // rfind with position 0 is a prefix test, so names with a byte order suffix such as utf-16le
  // match as well.
  if (charset.rfind("utf-16", 0) == 0 || charset.rfind("utf16", 0) == 0 || charset.rfind("ucs-2", 0) == 0) {
    return 2;
  }
  if (charset.rfind("utf-32", 0) == 0 || charset.rfind("utf32", 0) == 0 || charset.rfind("ucs-4", 0) == 0) {
    return 4;
  }
  return 1;
}

// Converts through iconv; false when iconv does not know the charset.
bool IconvToUtf8(std::string_view in, const std::string& charset, std::string& out) {
  iconv_t converter = iconv_open("UTF-8", charset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return false;
  }
  // Cleared only once the converter is open, so out is untouched when the function returns false.
  out.clear();
  char buffer[1024];
  // iconv takes a pointer to non-const char but does not write to the input.
  char* input = const_cast<char*>(in.data());
  std::size_t inputLeft = in.size();
  bool flushing = false;
  for (;;) {
    char* output = buffer;
    std::size_t outputLeft = sizeof buffer;
    // Runs in two phases. First the input is converted; then calls with a null input make iconv
    // write out whatever its state still holds. The output pointer starts at the front of the
    // buffer on each round.
    const std::size_t done = flushing ? iconv(converter, nullptr, nullptr, &output, &outputLeft)
                                      : iconv(converter, &input, &inputLeft, &output, &outputLeft);
    // Saved at once, because the append below may allocate and change errno.
    const int error = errno;
    // Done before the result is looked at, since iconv may have converted part of the text before
    // it stopped with an error.
    out.append(buffer, static_cast<std::size_t>(output - buffer));
    if (done != static_cast<std::size_t>(-1)) {
      if (flushing) {
        break;
      }
      flushing = true;
      continue;
    }
    // The buffer was full. iconv has already advanced input and inputLeft, so the next round goes
    // on from there with an empty buffer.
    if (error == E2BIG) {
      continue;
    }
    // An error while flushing ends the loop, as no input is left to step over.
    if (flushing) {
      break;
    }
    AppendReplacement(out);
    if (error == EILSEQ && inputLeft > 0) {
      // In UTF-16 a rejected unit is stepped over by 2 bytes; one byte would shift all later units
      // out of step. The minimum keeps inputLeft from wrapping below zero.
      const std::size_t skip = std::min(CodeUnitBytes(charset), inputLeft);
      input += skip;
      inputLeft -= skip;
    } else {
      // EINVAL: the text ends inside a character.
      flushing = true;
    }
  }
  iconv_close(converter);
  return true;
}

// Codes not listed end as ExchangeFailed, among them the write error that Receive provokes for an
// answer that is too large.
HttpClient::Result ResultOf(CURLcode code) {
  switch (code) {
    case CURLE_OK: return HttpClient::Result::Answered;
    case CURLE_OPERATION_TIMEDOUT: return HttpClient::Result::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return HttpClient::Result::ConnectFailed;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_USE_SSL_FAILED: return HttpClient::Result::TlsFailed;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return HttpClient::Result::BadAddress;
    default: return HttpClient::Result::ExchangeFailed;
  }
}

}  // namespace

// State of one post. easy is set only while libcurl works on it; a Transfer made by Fail never has
// one. There is no destructor that frees the libcurl parts, so Clean must be called before a
// Transfer is dropped.
struct HttpClient::Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;  // read in place by the transfer library, so it lives as long as the transfer
  // Raw bytes as they arrive; Finish decodes them into text once the answer is complete.
  std::string received;
  std::string text;
  std::string error;
  // libcurl writes here during the transfer, so it must live as long as easy does.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Result result = Result::Pending;
  long status = 0;
  // Tells Finish that Receive stopped the transfer, which the libcurl code alone would show as a
  // plain write error.
  bool tooLarge = false;

  // Called by libcurl for each piece of the body. It must be static to serve as a C callback, so
  // the Transfer comes in through self. The limit is checked before appending, so received never
  // grows past it.
  static std::size_t Receive(char* data, std::size_t size, std::size_t count, void* self) {
    Transfer& transfer = *static_cast<Transfer*>(self);
    const std::size_t bytes = size * count;
    if (transfer.received.size() + bytes > kMaxAnswerBytes) {
      transfer.tooLarge = true;
      return 0;  // makes the transfer fail
    }
    transfer.received.append(data, bytes);
    return bytes;
  }

  // The handle leaves the multi handle before it is freed, and the headers and body go after it
  // because it points to them. Calling this twice does no harm, as the pointers are reset. The
  // result, status, text and error stay readable. Swapping with an empty string gives the memory
  // back, which clear() need not do.
  void Clean(CURLM* multi) {
    if (easy != nullptr) {
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
      easy = nullptr;
    }
    curl_slist_free_all(headers);
    headers = nullptr;
    std::string().swap(received);
    std::string().swap(body);
  }
};

HttpClient::HttpClient() : HttpClient(Options()) {}

HttpClient::HttpClient(Options options) : options(std::move(options)) {
  static std::once_flag globalInit;
  static bool globalOk = false;
  // libcurl's global setup runs once per process, whichever client comes first. If it fails, multi
  // stays null in every client and PostForm reports the failure.
  std::call_once(globalInit, [] { globalOk = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  if (globalOk) {
    multi = curl_multi_init();
  }
}

// Transfers must leave the multi handle before it is destroyed. With a null multi, the entries all
// came from Fail and have no easy handle to remove.
HttpClient::~HttpClient() {
  for (auto& entry : transfers) {
    entry.second->Clean(static_cast<CURLM*>(multi));
  }
  if (multi != nullptr) {
    curl_multi_cleanup(static_cast<CURLM*>(multi));
  }
}

// Files a Transfer that is finished from the start, so its handle is done without any Poll.
HttpClient::Handle HttpClient::Fail(Result result, const std::string& error) {
  auto transfer = std::make_unique<Transfer>();
  transfer->result = result;
  transfer->error = error;
  // The counter wraps from 4294967295 to 0, which is skipped because 0 means no post.
  if (++lastHandle == 0) {
    ++lastHandle;
  }
  transfers[lastHandle] = std::move(transfer);
  return lastHandle;
}

HttpClient::Handle HttpClient::PostForm(const std::string& url, const std::string& body) {
  // A URL shorter than eight characters just yields a shorter piece, which does not match.
  if (Lowered(url.substr(0, 8)) != "https://") {
    return Fail(Result::BadAddress, "not an https address: " + url);
  }
  if (multi == nullptr) {
    return Fail(Result::ExchangeFailed, "the transfer library could not be initialised");
  }
  auto transfer = std::make_unique<Transfer>();
  Transfer& t = *transfer;
  t.easy = curl_easy_init();
  if (t.easy == nullptr) {
    return Fail(Result::ExchangeFailed, "the transfer library could not start a transfer");
  }
  // Copied because libcurl keeps only the pointer given as CURLOPT_POSTFIELDS, and the caller's
  // string may be gone by the next Poll.
  t.body = body;
  t.headers = curl_slist_append(t.headers, "Content-Type: application/x-www-form-urlencoded");
  // No "Expect: 100-continue" round trip: the body goes out with the headers.
  t.headers = curl_slist_append(t.headers, "Expect:");

  CURL* easy = t.easy;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  // A redirect therefore arrives as an ordinary answer with its 3xx status.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.body.data());
  // Without a size libcurl would measure the body with strlen and stop at a zero byte.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Gyrotube");
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 demands that the certificate names the host being contacted.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str());
  }
  if (options.timeoutSeconds > 0) {
    // Rounded up because libcurl takes 0 as no limit: 0.0004 s is 0.4 ms and becomes 1. The cap
    // keeps the value within a 32-bit long.
    const double ms = std::ceil(options.timeoutSeconds * 1000.0);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ms > 2e9 ? 2000000000L : static_cast<long>(ms));
  }
  // Timeouts must not be raised through signals: the game owns the process.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::Receive);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
  // The same pointer is set twice for two readers: WRITEDATA reaches Receive as self, PRIVATE is
  // how Poll gets from an easy handle back to its Transfer.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);

  if (curl_multi_add_handle(static_cast<CURLM*>(multi), easy) != CURLM_OK) {
    // Needed before the unique_ptr goes out of scope, which would free the Transfer but not the
    // easy handle or the header list.
    t.Clean(static_cast<CURLM*>(multi));
    return Fail(Result::ExchangeFailed, "the transfer library refused the transfer");
  }
  if (++lastHandle == 0) {
    ++lastHandle;
  }
  // Moves the pointer, not the Transfer, so the addresses given to libcurl stay valid, also when
  // the map rehashes.
  transfers[lastHandle] = std::move(transfer);
  return lastHandle;
}

void HttpClient::Poll() {
  if (multi == nullptr || transfers.empty()) {
    return;
  }
  CURLM* m = static_cast<CURLM*>(multi);
  curl_multi_perform(m, &running);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(m, &left)) {
    if (message->msg != CURLMSG_DONE) {
      continue;
    }
    Transfer* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    if (transfer != nullptr) {
      // message must not be read after this call: Finish removes the easy handle, and libcurl's
      // message does not survive that. The result code is passed by value.
      Finish(*transfer, message->data.result);
    }
  }
}

// Clean comes last because the content type belongs to the easy handle and the received bytes are
// still to be decoded. Any HTTP status counts as Answered, so a 404 has its text and status stored
// like a 200.
void HttpClient::Finish(Transfer& transfer, int code) {
  const CURLcode result = static_cast<CURLcode>(code);
  transfer.result = ResultOf(result);
  if (result == CURLE_OK) {
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &transfer.status);
    const char* contentType = nullptr;
    curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_TYPE, &contentType);
    transfer.text = DecodeBody(transfer.received, contentType != nullptr ? contentType : "");
  } else if (transfer.tooLarge) {
    transfer.error = "the answer is larger than " + std::to_string(kMaxAnswerBytes) + " bytes";
  } else {
    // libcurl may leave the buffer empty; the general text for the code then stands in.
    transfer.error = transfer.errorBuffer[0] != '\0' ? transfer.errorBuffer : curl_easy_strerror(result);
  }
  transfer.Clean(static_cast<CURLM*>(multi));
}

// An unknown or released handle is not done, so a caller that waits for this must not have
// released it.
bool HttpClient::IsDone(Handle handle) const {
  const Result result = GetResult(handle);
  return result != Result::Pending && result != Result::UnknownHandle;
}

// False while pending and for unknown handles. An HTTP error status is not a failure here;
// StatusCode() shows it.
bool HttpClient::Failed(Handle handle) const { return IsDone(handle) && GetResult(handle) != Result::Answered; }

HttpClient::Result HttpClient::GetResult(Handle handle) const {
  const auto found = transfers.find(handle);
  return found == transfers.end() ? Result::UnknownHandle : found->second->result;
}

// The reference holds until the handle is released or the client is destroyed. Poll may still fill
// the string while the transfer is pending.
const std::string& HttpClient::Text(Handle handle) const {
  const auto found = transfers.find(handle);
  return found == transfers.end() ? kEmpty : found->second->text;
}

long HttpClient::StatusCode(Handle handle) const {
  const auto found = transfers.find(handle);
  return found == transfers.end() ? 0 : found->second->status;
}

const std::string& HttpClient::ErrorText(Handle handle) const {
  const auto found = transfers.find(handle);
  return found == transfers.end() ? kEmpty : found->second->error;
}

void HttpClient::Release(Handle handle) {
  const auto found = transfers.find(handle);
  if (found == transfers.end()) {
    return;
  }
  // Erasing alone would leave the easy handle registered with libcurl and pointing at freed
  // memory.
  found->second->Clean(static_cast<CURLM*>(multi));
  transfers.erase(found);
}

bool HttpClient::NetworkReachable() const {
  if (options.network != NetworkOverride::Auto) {
    return options.network == NetworkOverride::On;
  }
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) {
    return false;
  }
  bool reachable = false;
  for (const ifaddrs* entry = interfaces; entry != nullptr && !reachable; entry = entry->ifa_next) {
    // Interfaces without an address are listed with a null pointer.
    if (entry->ifa_addr == nullptr) {
      continue;
    }
    const int family = entry->ifa_addr->sa_family;
    const unsigned flags = entry->ifa_flags;
    // The list has an entry per address, and other families can appear in it, so the family is
    // checked first. IFF_UP says the interface is enabled, IFF_RUNNING that it is operational;
    // both are required.
    reachable = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 &&
                (flags & IFF_LOOPBACK) == 0;
  }
  freeifaddrs(interfaces);
  return reachable;
}

std::string HttpClient::DecodeBody(std::string_view body, std::string_view contentType) {
  const std::string charset = CharsetOf(contentType);
  if (charset.empty() || charset == "utf-8" || charset == "utf8") {
    return CleanUtf8(body);
  }
  if (IsLatin1Name(charset)) {
    return Latin1ToUtf8(body);
  }
  std::string converted;
  // A name that is not plain, or that iconv does not know, falls through to reading the body as
  // UTF-8.
  if (IsPlainCharsetName(charset) && IconvToUtf8(body, charset, converted)) {
    // iconv passes through what it produced; make sure it is clean UTF-8.
    return CleanUtf8(converted);
  }
  return CleanUtf8(body);
}

bool HttpClient::IsLoopbackUrl(std::string_view url) {
  if (Lowered(url.substr(0, 8)) != "https://") {
    return false;
  }
  std::string_view authority = url.substr(8);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // What stands before an @ is user information, so in localhost@other the host is other.
  if (authority.find('@') != std::string_view::npos) {
    return false;
  }
  std::string host;
  if (!authority.empty() && authority.front() == '[') {
    // Without a closing bracket find gives npos, and npos + 1 is 0, so host is empty and does not
    // match.
    host = Lowered(authority.substr(0, authority.find(']') + 1));
    return host == "[::1]";
  }
  // Cuts off the port; without a colon the whole authority is the host.
  host = Lowered(authority.substr(0, authority.find(':')));
  if (host == "localhost") {
    return true;
  }
  // 127.a.b.c in dotted decimal, nothing else (no 127.1 shorthand).
  int parts = 0;
  int digits = 0;
  int value = 0;
  // Runs one step past the last character so that the end closes the final part just as a dot
  // does.
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      // No digits means an empty host, two dots in a row or a dot at the end. A part such as 300
      // fails on its value, 0300 on its fourth digit below, so value stays under 1000.
      if (digits == 0 || value > 255) {
        return false;
      }
      ++parts;
      digits = value = 0;
    } else if (host[i] >= '0' && host[i] <= '9' && digits < 3) {
      value = value * 10 + (host[i] - '0');
      ++digits;
    } else {
      return false;
    }
  }
  return parts == 4 && host.rfind("127.", 0) == 0;
}

bool HttpClient::CanReach(const std::string& url) const {
  if (options.network != NetworkOverride::Auto) {
    return options.network == NetworkOverride::On;
  }
  // The loopback test goes first, so such a URL needs no look at the interfaces.
  return IsLoopbackUrl(url) || NetworkReachable();
}

}  // namespace platform
