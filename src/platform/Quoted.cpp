/*
 * Works byte by byte and changes only control characters: bytes from 0x80 up pass through, so
 * UTF-8 text stays readable, as do quotes and backslashes.
 */
#include "platform/Quoted.h"

namespace platform {

std::string Quoted(std::string_view text) { return "\"" + Escaped(text) + "\""; }

std::string Escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace platform
