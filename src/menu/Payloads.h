#pragma once
// The two answers the menu receives from the score client, read as pure
// functions of the payload text, so that a broken payload is refused before
// anything is stored or shown. A service may end its answer with a line
// break (LF or CRLF): it is not part of the payload. Any other control
// character (C0 or DEL) in a shown text becomes a space, so an answer that
// the service meant is always read, and a board row never splits in two.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace game {

// The payload without the CR and LF characters that end it.
std::string_view PayloadText(std::string_view text);

// The account payload of a registration: id, a tab, the name; a further tab
// and what follows are ignored. nullopt for the empty text (the name is taken,
// which the caller tells apart first with PayloadText), a text without a tab,
// an id that is not a signed 32-bit decimal integer, or an empty name.
struct AccountPayload {
  std::int32_t id = 0;
  std::string name;
};
std::optional<AccountPayload> ParseAccountPayload(std::string_view text);

// The high-score payload: entries joined by "*" (name, score, name, score ...;
// a last name without a score is dropped), ";", the place; a further ";" and
// what follows are ignored. The texts come out as the board shows them: the
// names column "1. NAME\n\n" per entry, the scores column one "\n" followed by
// "SCORE\n\n" per entry, the place line "Place: " and the place. nullopt when
// there is no ";".
struct HighscoreBoard {
  std::string names;
  std::string scores;
  std::string place;
  int entries = 0;
};
std::optional<HighscoreBoard> ParseHighscorePayload(std::string_view text);

}  // namespace game
