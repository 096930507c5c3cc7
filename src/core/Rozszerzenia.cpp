/*
 * Builds a changed copy of a text by overwriting one character, so the length stays the same and
 * the caller's string is untouched.
 */
#include "core/Rozszerzenia.h"

#include <stdexcept>

namespace game {

std::string Rozszerzenia::ReplaceAt(const std::string& input, std::int32_t index, char newChar) {
  if (index < 0 || static_cast<std::size_t>(index) >= input.size())
    throw std::out_of_range("index " + std::to_string(index) + " is outside \"" + input + "\"");
  std::string copy = input;
  copy[static_cast<std::size_t>(index)] = newChar;
  return copy;
}

}  // namespace game
