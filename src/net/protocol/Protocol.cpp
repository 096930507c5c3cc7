/*
 * Encodes requests and reads answers of the score protocol as plain strings, with no state of its
 * own. A request body goes through EncodeForm, which escapes each name and value separately;
 * DecodeForm splits on the separators first and unescapes afterwards, so an escaped "&" or "="
 * stays inside its value. Broken input comes back as nullopt, or from Unwrap as the error marker
 * that IsError looks for.
 */
#include "net/protocol/Protocol.h"

#if !defined(__EMSCRIPTEN__)
#include <openssl/evp.h>
#endif

#include <stdexcept>

namespace protocol {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Compares ranges by hand, so the answer does not depend on the locale as that of isalnum would.
bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '(' || c == ')' ||
         c == '*' || c == '-' || c == '.' || c == '_' || c == '~';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> DecodeComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must be there: "%4" stops here because 0 + 2 >= 2, while "%41" passes because
      // 2 < 3.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // One escape gives one byte: "%c5" is 12 * 16 + 5 = 197, and a longer UTF-8 character is put
      // together from several.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<int> DifficultyFromName(std::string_view name) {
  for (size_t i = 0; i < kDifficulties.size(); ++i) {
    if (kDifficulties[i] == name) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::string EncodeComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  // Unsigned, because a negative char shifted right would index in front of kHex.
  for (unsigned char c : text) {
    if (Unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string EncodeForm(const Form& form) {
  std::string out;
  for (const auto& [name, value] : form) {
    if (!out.empty()) out += '&';
    out += EncodeComponent(name);
    out += '=';
    out += EncodeComponent(value);
  }
  return out;
}

std::optional<Form> DecodeForm(std::string_view body) {
  Form form;
  while (!body.empty()) {
    size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    // Moves on before the pair is looked at, so that skipping an empty one, as in "a=1&&b=2",
    // cannot repeat it forever.
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
    if (pair.empty()) continue;
    // Only the first "=" splits: "a=b=c" is the name "a" with the value "b=c".
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    auto name = DecodeComponent(pair.substr(0, eq));
    auto value = DecodeComponent(pair.substr(eq + 1));
    if (!name || !value) return std::nullopt;
    form.emplace_back(std::move(*name), std::move(*value));
  }
  return form;
}

std::string Md5Hex(std::string_view bytes) {
#if defined(__EMSCRIPTEN__)
  return Md5HexPortable(bytes);
#else
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The loop below reads exactly 16 bytes, so another length counts as a failure.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16) {
    throw std::runtime_error("MD5 digest failed");
  }
  std::string out(32, '0');
  for (std::size_t i = 0; i < 16; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return out;
#endif
}

std::string RequestHash(Action action, std::string_view secret) {
  std::string text = std::to_string(static_cast<int>(action));
  text += secret;
  return Md5Hex(text);
}

std::string Frame(std::string_view payload) {
  std::string out;
  out.reserve(kStartMarker.size() + payload.size() + kEndMarker.size());
  out += kStartMarker;
  out += payload;
  out += kEndMarker;
  return out;
}

std::string Unwrap(std::string_view answer) {
  size_t start = answer.find(kStartMarker);
  if (start == std::string_view::npos) return std::string(kErrorMarker);
  std::string_view rest = answer.substr(start + kStartMarker.size());
  size_t end = rest.find(kEndMarker);
  if (end == std::string_view::npos) return std::string(kErrorMarker);
  return std::string(rest.substr(0, end));
}

bool IsError(std::string_view payload) { return payload.find(kErrorMarker) != std::string_view::npos; }

}  // namespace protocol
