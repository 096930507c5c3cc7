// The menu's two payload handlers: an account payload is refused or gives an
// id and a name without control characters that, written as the service
// writes them, read back the same;
// a high-score payload is refused or gives the board's columns with one row
// per entry, numbered from 1, and the place line.
#include "menu/Payloads.h"

#include <algorithm>

#include "Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::Bytes(data, size);

  if (const auto account = game::ParseAccountPayload(text)) {
    FUZZ_CHECK(!account->name.empty() &&
                   std::none_of(account->name.begin(), account->name.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
               "name [%s]", account->name.c_str());
    const auto again = game::ParseAccountPayload(std::to_string(account->id) + "\t" + account->name);
    FUZZ_CHECK(again && again->id == account->id && again->name == account->name, "the account reads otherwise");
  }

  if (const auto board = game::ParseHighscorePayload(text)) {
    FUZZ_CHECK(board->entries >= 0, "%d entries", board->entries);
    FUZZ_CHECK(board->place.rfind("Place: ", 0) == 0, "place line [%s]", board->place.c_str());
    FUZZ_CHECK(board->scores.rfind("\n", 0) == 0, "the scores column does not start a line down");
    std::size_t at = 0;
    for (int row = 1; row <= board->entries; ++row) {
      const std::string number = std::to_string(row) + ". ";
      FUZZ_CHECK(board->names.compare(at, number.size(), number) == 0, "row %d is not numbered", row);
      at = board->names.find("\n\n", at);
      FUZZ_CHECK(at != std::string::npos, "row %d does not end", row);
      at += 2;
    }
    FUZZ_CHECK(at == board->names.size(), "the names column goes on past its rows");
    // Cleaned texts hold no line break of their own: each column has two per row.
    const auto breaks = [](const std::string& column) { return std::count(column.begin(), column.end(), '\n'); };
    const auto rows = static_cast<std::ptrdiff_t>(board->entries);
    FUZZ_CHECK(breaks(board->names) == 2 * rows, "a name breaks its row");
    FUZZ_CHECK(breaks(board->scores) == 1 + 2 * rows, "a score breaks its row");
    FUZZ_CHECK(breaks(board->place) == 0, "the place line breaks");
  }
  return 0;
}
