/*
 * Pins how two parsers read a score service's answer: one yields an account's id and name, the
 * other the board's three finished texts. Both return an optional, empty when the payload is
 * refused. The table loops assert has_value before dereferencing, so a mismatch ends the test
 * instead of reading an empty optional.
 */
#include "menu/Payloads.h"

#include <gtest/gtest.h>

namespace {

using game::ParseAccountPayload;
using game::ParseHighscorePayload;

// The id is the whole text before the first tab, an optional minus and digits that must fit an
// int: 2147483647 passes, 2147483648 does not. The name runs to the next tab, and one left empty
// once the closing line break is dropped refuses the payload.
TEST(PayloadsTest, AccountPayloadGivesIdAndName) {
  const struct {
    const char* text;
    bool ok;
    int id;
    const char* name;
  } cases[] = {
      {"15\tAnn", true, 15, "Ann"},
      {"15\tAnn\tanything else", true, 15, "Ann"},
      {"-7\tBob", true, -7, "Bob"},
      {"2147483647\tMax", true, 2147483647, "Max"},
      // A service that ends its answer with a line break has still registered the name.
      {"15\tAnn\n", true, 15, "Ann"},
      {"15\tAnn\r\n", true, 15, "Ann"},
      {"15\tAnn\tLee\n", true, 15, "Ann"},
      // Control characters inside the name are shown and stored as spaces.
      {"15\tAn\nn", true, 15, "An n"},
      {"15\tA\x01n\x7f", true, 15, "A n "},
      {"15\t\x1b", true, 15, " "},
      // Broken payloads: nothing may be stored for them.
      {"15", false, 0, ""},
      {"Ann", false, 0, ""},
      {"x15\tAnn", false, 0, ""},
      {"15x\tAnn", false, 0, ""},
      {"+15\tAnn", false, 0, ""},
      {" 15\tAnn", false, 0, ""},
      {"\tAnn", false, 0, ""},
      {"-\tAnn", false, 0, ""},
      {"2147483648\tAnn", false, 0, ""},
      {"15\t", false, 0, ""},
      {"15\t\r\n", false, 0, ""},
      {"15\r\n\tAnn", false, 0, ""},
  };
  for (const auto& c : cases) {
    const auto account = ParseAccountPayload(c.text);
    ASSERT_EQ(account.has_value(), c.ok) << c.text;
    // Refused rows have no account to compare; their 0 and empty name only fill the struct.
    if (c.ok) {
      EXPECT_EQ(account->id, c.id) << c.text;
      EXPECT_EQ(account->name, c.name) << c.text;
    }
  }
}

TEST(PayloadsTest, HighscorePayloadBuildsTheBoardTexts) {
  const struct {
    const char* text;
    const char* names;
    const char* scores;
    const char* place;
  } cases[] = {
      {"Ann*120*Bob*90;7", "1. Ann\n\n2. Bob\n\n", "\n120\n\n90\n\n", "Place: 7"},
      {"Ann*120*Bob;7", "1. Ann\n\n", "\n120\n\n", "Place: 7"},  // Bob has no score
      {";1", "", "\n", "Place: 1"},
      {"Ann*5;3;ignored*x", "1. Ann\n\n", "\n5\n\n", "Place: 3"},
      {"Ann*5;", "1. Ann\n\n", "\n5\n\n", "Place: "},
      // The answer's own line break is dropped; others become spaces.
      {"Ann*120*Bob*90;7\n", "1. Ann\n\n2. Bob\n\n", "\n120\n\n90\n\n", "Place: 7"},
      {"Ann*120*Bob*90;7\r\n", "1. Ann\n\n2. Bob\n\n", "\n120\n\n90\n\n", "Place: 7"},
      {"A\tnn*120*B\nob*9\r0;7", "1. A nn\n\n2. B ob\n\n", "\n120\n\n9 0\n\n", "Place: 7"},
      {"Ann\x7f*1;3\r", "1. Ann \n\n", "\n1\n\n", "Place: 3"},
  };
  for (const auto& c : cases) {
    const auto board = ParseHighscorePayload(c.text);
    ASSERT_TRUE(board.has_value()) << c.text;
    EXPECT_EQ(board->names, c.names) << c.text;
    EXPECT_EQ(board->scores, c.scores) << c.text;
    EXPECT_EQ(board->place, c.place) << c.text;
  }
  // The semicolon makes a payload a board: ";1" passes above without any player, while complete
  // pairs without a semicolon are refused.
  EXPECT_FALSE(ParseHighscorePayload("Ann*120*Bob*90").has_value());
  EXPECT_FALSE(ParseHighscorePayload("").has_value());
  EXPECT_FALSE(ParseHighscorePayload("Ann*120\n").has_value());
}

}  // namespace
