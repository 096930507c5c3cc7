#include "menu/BannedWords.h"

namespace game {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Kept out of a name: "?" (what the removal of other characters would leave),
// the board's separators, and anything that is not printable ASCII.
bool Dropped(unsigned char c) { return c >= 0x7F || c < 0x20 || c == '?' || c == '*' || c == ';'; }

}  // namespace

std::string ValidatedName(std::string_view text, const std::array<std::string_view, BannedWords::kCount>& entries) {
  std::string lowered(text);
  for (char& c : lowered) c = LowerAscii(c);
  // Only a space separates words: "a  b" has an empty word between, which no
  // entry equals.
  std::size_t start = 0;
  while (start <= lowered.size()) {
    const std::size_t end = std::min(lowered.find(' ', start), lowered.size());
    const std::string_view word = std::string_view(lowered).substr(start, end - start);
    for (const std::string_view entry : entries) {
      if (word == entry) return {};
    }
    start = end + 1;
  }
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (!Dropped(static_cast<unsigned char>(c))) kept += c;
  }
  return kept;
}

}  // namespace game
