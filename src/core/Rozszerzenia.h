#pragma once
#include <cstdint>
#include <string>

namespace game {

// Small value utilities.
class Rozszerzenia {
 public:
  Rozszerzenia() = delete;
  // A copy of `input` with the unit at `index` replaced; an index outside the
  // text throws std::out_of_range, aborting the calling operation.
  static std::string ReplaceAt(const std::string& input, std::int32_t index, char newChar);
  static std::int32_t ToInt(bool value) { return value ? 1 : 0; }
  static bool ToBool(std::int32_t value) { return value == 1; }
  static std::int32_t BitSet1(std::int32_t wartosc, std::int32_t pozycja) {
    const int bit = ((pozycja % 32) + 32) % 32;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(wartosc) | (1u << bit));
  }
};

}  // namespace game
