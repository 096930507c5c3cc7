#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace game {

// The banned-word list that the account name is checked against: a data file
// of one entry per line, checked when it is loaded.
struct BannedWords {
  static constexpr std::size_t kCount = 449;
  static constexpr std::size_t kMinLength = 3;
  static constexpr std::size_t kMaxLength = 23;

  std::vector<std::string> entries;

  // Reads the file's text: exactly kCount lines (the last one ending in a
  // line break or not), all different, each kMinLength to kMaxLength printable
  // ASCII characters. On the first broken rule returns false with
  // "FILE: line N: what was expected".
  static bool Parse(std::string_view text, const std::string& file, BannedWords& out, std::string& error);
  static bool Load(const std::string& path, BannedWords& out, std::string& error);
};

// The name cleaning that `TextValidation` applies to the name field, as a
// pure function of the text: the empty text when a word of it (split at every
// space), lowered, is an entry; otherwise the text without its characters
// outside 7-bit ASCII, its "?", and the characters the board's text cannot
// carry ("*", ";", control characters).
std::string ValidatedName(std::string_view text, const std::vector<std::string>& entries);

}  // namespace game
