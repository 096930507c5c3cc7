#include "menu/AccountCode.h"

#include <cstdint>

namespace game {

namespace {

// A totally anti-symmetric quasigroup of order 10 (Damm, 2004): row = the
// digit so far, column = the next digit. A number followed by its check
// digit always ends on 0.
constexpr std::uint8_t kDamm[10][10] = {{0, 3, 1, 7, 5, 9, 8, 6, 4, 2}, {7, 0, 9, 2, 1, 5, 4, 8, 6, 3},
                                        {4, 2, 0, 6, 8, 7, 1, 3, 5, 9}, {1, 7, 5, 0, 9, 8, 3, 4, 2, 6},
                                        {6, 1, 2, 3, 0, 4, 5, 9, 7, 8}, {3, 6, 7, 4, 2, 0, 9, 5, 8, 1},
                                        {5, 8, 6, 9, 7, 2, 0, 1, 3, 4}, {8, 9, 4, 5, 3, 6, 2, 0, 1, 7},
                                        {9, 4, 3, 8, 6, 1, 7, 2, 0, 5}, {2, 5, 8, 1, 4, 3, 6, 7, 9, 0}};

std::uint8_t Interim(std::string_view digits) {
  std::uint8_t row = 0;
  for (char c : digits) row = kDamm[row][c - '0'];
  return row;
}

}  // namespace

char AccountCheckDigit(std::string_view digits) { return static_cast<char>('0' + Interim(digits)); }

std::string AccountCode(std::int32_t id) {
  if (id < 1) return "";
  std::string digits = std::to_string(id);
  digits += AccountCheckDigit(digits);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && i % 4 == 0) grouped += ' ';
    grouped += digits[i];
  }
  return grouped;
}

std::optional<std::int32_t> AccountCodeId(std::string_view code) {
  std::string digits;
  for (char c : code) {
    if (c == ' ' || c == '-') continue;
    if (c < '0' || c > '9') return std::nullopt;
    // An id has at most 10 digits, its code 11; leading zeros change
    // neither the number nor its check.
    if (digits.empty() && c == '0') continue;
    if (digits.size() == 11) return std::nullopt;
    digits += c;
  }
  if (digits.size() < 2 || Interim(digits) != 0) return std::nullopt;
  std::int64_t id = 0;
  for (std::size_t i = 0; i + 1 < digits.size(); ++i) id = id * 10 + (digits[i] - '0');
  if (id < 1 || id > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(id);
}

}  // namespace game
