#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace game {

// The banned-word list that the account name is checked against. It is a
// table built into the program from data/banned-words.txt, which the build
// checks (cmake/BannedWords.cmake): the game never reads the file, so a
// missing or broken copy beside an installed game changes nothing.
struct BannedWords {
  static constexpr std::size_t kCount = 449;
  static constexpr std::size_t kMinLength = 3;
  static constexpr std::size_t kMaxLength = 23;

  // The entries, in the file's order.
  static const std::array<std::string_view, kCount> kList;
};

// The name cleaning that `TextValidation` applies to the name field, as a
// pure function of the text: the empty text when a word of it (split at every
// space), lowered, is an entry; otherwise the text without its characters
// outside 7-bit ASCII, its "?", and the characters the board's text cannot
// carry ("*", ";", control characters).
std::string ValidatedName(std::string_view text,
                          const std::array<std::string_view, BannedWords::kCount>& entries = BannedWords::kList);

}  // namespace game
