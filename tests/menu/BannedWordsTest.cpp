#include "menu/BannedWords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TestWorld.h"

namespace {

using game::BannedWords;
using game::ValidatedName;

TEST(BannedWordsTest, TheGamesListHasTheDescribedForm) {
  const auto& entries = BannedWords::kList;
  for (const char* sample : {"bloody", "bum", "v1gra", "s.o.b.", "xxx"}) {
    EXPECT_NE(std::find(entries.begin(), entries.end(), sample), entries.end()) << sample;
  }
  const auto withSpace =
      std::count_if(entries.begin(), entries.end(), [](std::string_view e) { return e.find(' ') != e.npos; });
  const auto withCapital = std::count_if(entries.begin(), entries.end(), [](std::string_view e) {
    return std::any_of(e.begin(), e.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
  });
  EXPECT_EQ(withSpace, 9);
  EXPECT_EQ(withCapital, 1);
  // The table holds the file's lines, in order.
  std::ifstream file(GYRO_SOURCE_DIR "/data/banned-words.txt");
  std::string line;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ASSERT_TRUE(std::getline(file, line)) << i;
    EXPECT_EQ(entries[i], line) << i;
  }
}

// The build runs the same script on data/banned-words.txt: a broken list
// stops the build with its file, line and rule.
struct Built {
  int status;
  std::string output;  // what the script says, or the table it made
};

Built BuildTable(const std::string& text) {
  const std::string dir = testing_support::TempPath("words");
  std::filesystem::create_directories(dir);
  const std::string in = dir + "/list", out = dir + "/table.cpp", log = dir + "/log";
  std::filesystem::remove(out);
  std::ofstream(in, std::ios::binary) << text;
  const std::string command = std::string("'") + GYRO_CMAKE_COMMAND + "' -D IN='" + in + "' -D OUT='" + out +
                              "' -P '" GYRO_SOURCE_DIR "/cmake/BannedWords.cmake' >'" + log + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream result(status == 0 ? out : log);
  std::ostringstream read;
  read << result.rdbuf();
  std::string output = read.str();
  const std::string prefix = in + ": ";
  if (const std::size_t at = output.find(prefix); status != 0 && at != std::string::npos) {
    output = output.substr(at + prefix.size());
    output = output.substr(0, output.find('\n'));
  }
  return {status, output};
}

TEST(BannedWordsTest, ABrokenListStopsTheBuildNamingTheLine) {
  std::string good;
  for (int i = 0; i < 449; ++i) good += "w" + std::to_string(1000 + i) + "\n";
  const std::string rest = good.substr(6);  // all but the first line
  const struct {
    std::string text;
    const char* message;  // nullptr: the build goes on
  } cases[] = {
      {good, nullptr},
      {good.substr(0, good.size() - 1), nullptr},  // no line break at the end
      {"a;\"\\b\n" + rest, nullptr},               // kept as it stands, in C++ quoting
      {good + "extra\n", "line 450: expected 449 entries, the file has more"},
      {rest, "expected 449 entries, got 448"},
      {"ab\n" + rest, "line 1: expected an entry of 3 to 23 characters, got 2"},
      {std::string(24, 'a') + "\n" + rest, "line 1: expected an entry of 3 to 23 characters, got 24"},
      {"caf\xC3\xA9\n" + rest, "line 1: expected printable ASCII characters only"},
      {"w1000\r\n" + rest, "line 1: expected printable ASCII characters only"},
      {"w1\tx\n" + rest, "line 1: expected printable ASCII characters only"},
      {good.substr(0, good.size() - 6) + "w1000\n", "line 449: \"w1000\" is listed twice (first on line 1)"},
      {"", "line 1: expected an entry of 3 to 23 characters, got 0"},
  };
  for (const auto& c : cases) {
    const Built built = BuildTable(c.text);
    if (c.message == nullptr) {
      EXPECT_EQ(built.status, 0) << built.output;
      EXPECT_NE(built.output.find("BannedWords::kList"), std::string::npos);
    } else {
      EXPECT_NE(built.status, 0);
      EXPECT_EQ(built.output, c.message);
    }
  }
  EXPECT_NE(BuildTable("a;\"\\b\n" + rest).output.find(R"(    "a;\"\\b",)"), std::string::npos);
}

TEST(BannedWordsTest, NamesAreWipedOrCleaned) {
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
  for (const auto& c : cases) EXPECT_EQ(ValidatedName(c.name), c.result) << c.name;
}

}  // namespace
