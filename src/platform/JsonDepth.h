#pragma once
#include <string_view>

namespace platform {

// Whether a JSON text nests arrays and objects deeper than `limit`, found in
// one pass over its bytes (brackets inside strings do not count). Files read
// into a document are checked with it first: a deep document costs a
// recursion per level to print or free, and the parser's own per-value
// callback costs time out of proportion to a large file.
inline bool JsonDepthExceeds(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace platform
