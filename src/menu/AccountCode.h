#pragma once
// The account's code: what a player writes down to take the account to
// another device. It is the account number in decimal with one check digit
// behind it (Damm's, which catches every single wrong digit and every swap of
// two neighbours), shown in groups of four. The number is the account's only
// credential, so the code is one too.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace game {

// "1234 5678 903" for the id 1234567890; the empty text for an id below 1,
// which no account has.
std::string AccountCode(std::int32_t id);

// The id of a code as typed: spaces and "-" anywhere are ignored. nullopt when
// anything else is in it, when its check digit does not check, or when the
// number is not an id (1 to 2^31 - 1).
std::optional<std::int32_t> AccountCodeId(std::string_view code);

// The check digit of a decimal number's digits.
char AccountCheckDigit(std::string_view digits);

}  // namespace game
