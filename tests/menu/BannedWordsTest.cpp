#include "menu/BannedWords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

using game::BannedWords;
using game::ValidatedName;

const BannedWords& GameList() {
  static const BannedWords list = [] {
    BannedWords words;
    std::string error;
    EXPECT_TRUE(BannedWords::Load(GYRO_SOURCE_DIR "/data/banned-words.txt", words, error)) << error;
    return words;
  }();
  return list;
}

TEST(BannedWordsTest, TheGamesListHasTheDescribedForm) {
  const auto& entries = GameList().entries;
  ASSERT_EQ(entries.size(), 449u);
  for (const char* sample : {"bloody", "bum", "v1gra", "s.o.b.", "xxx"}) {
    EXPECT_NE(std::find(entries.begin(), entries.end(), sample), entries.end()) << sample;
  }
  const auto withSpace =
      std::count_if(entries.begin(), entries.end(), [](const std::string& e) { return e.find(' ') != e.npos; });
  const auto withCapital = std::count_if(entries.begin(), entries.end(), [](const std::string& e) {
    return std::any_of(e.begin(), e.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
  });
  EXPECT_EQ(withSpace, 9);
  EXPECT_EQ(withCapital, 1);
}

TEST(BannedWordsTest, BrokenFilesAreRefusedNamingTheLine) {
  std::string good;
  for (int i = 0; i < 449; ++i) good += "w" + std::to_string(1000 + i) + "\n";
  BannedWords words;
  std::string error;
  ASSERT_TRUE(BannedWords::Parse(good, "list", words, error)) << error;
  ASSERT_TRUE(BannedWords::Parse(good.substr(0, good.size() - 1), "list", words, error)) << error;
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {good + "extra\n", "list: line 450: expected 449 entries, the file has more"},
      {good.substr(6), "list: expected 449 entries, got 448"},
      {"ab\n" + good.substr(6), "list: line 1: expected an entry of 3 to 23 characters, got 2"},
      {std::string(24, 'a') + "\n" + good.substr(6), "list: line 1: expected an entry of 3 to 23 characters, got 24"},
      {"caf\xC3\xA9\n" + good.substr(6), "list: line 1: expected printable ASCII characters only"},
      {"w1000\r\n" + good.substr(6), "list: line 1: expected printable ASCII characters only"},
      {good.substr(0, good.size() - 6) + "w1000\n", "list: line 449: \"w1000\" is listed twice"},
      {"", "list: line 1: expected an entry of 3 to 23 characters, got 0"},
  };
  for (const auto& c : cases) {
    error.clear();
    EXPECT_FALSE(BannedWords::Parse(c.text, "list", words, error));
    EXPECT_EQ(error, c.message);
  }
  EXPECT_FALSE(BannedWords::Load("/nonexistent/words.txt", words, error));
  EXPECT_EQ(error, "/nonexistent/words.txt: cannot be read");
}

TEST(BannedWordsTest, NamesAreWipedOrCleaned) {
  const auto& list = GameList().entries;
  const struct {
    const char* name;
    const char* result;
  } cases[] = {
      {"Bloody Mary", ""},
      {"BloodyMary", "BloodyMary"},
      {"XXX", ""},
      {"Zo\xC3\xAB", "Zo"},
      {"Ann?", "Ann"},
      {"Ann  Lee", "Ann  Lee"},
      {"", ""},
      // Cleaned into a listed word: wiped only by the next run of the check.
      {"bloody\xC3\xA9", "bloody"},
      {"bloody", ""},
      // A phrase entry never matches: the name is split at its spaces first.
      {"son of a bitch", ""},  // "bitch" alone is listed
      {"blow job", "blow job"},
      // Characters the board's text cannot carry.
      {"A*n;n", "Ann"},
      {"An\tn\x7F", "Ann"},
      // Only a space separates words.
      {"xxx\tAnn", "xxxAnn"},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidatedName(c.name, list), c.result) << c.name;
}

}  // namespace
