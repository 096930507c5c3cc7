/*
 * Checks the shared constants and best scores, the small string and bit helpers, and the settings
 * kept as a string of digits in the preferences. The settings tests go through a test world's
 * preferences and compare the whole string after a write, so a change to a neighbouring digit
 * would show. Bad indexes and values must throw and leave the stored string as it was.
 */
#include "core/Info.h"
#include "core/Rozszerzenia.h"
#include "core/StoredSettings.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

using namespace game;

TEST(InfoTest, SharedConstantsAndBestScores) {
  EXPECT_EQ(Info::speedBoost, 1.2999999523f);
  EXPECT_EQ(Info::pointsBoost, 1.6899998f);
  // The stored float lies slightly below 1.69f, so replacing it with the rounder literal would
  // fail here.
  EXPECT_NE(Info::pointsBoost, 1.69f);
  Info::scoresBest = {10, 750, 300};
  EXPECT_EQ(Info::ScoreBestAll(), 750);
  Info::difficulty = 2;
  EXPECT_EQ(Info::ScoreBest(), 300);
  // Three scores take indexes 0 to 2, so difficulty 3 is the first one that must throw.
  Info::difficulty = 3;
  EXPECT_THROW(Info::ScoreBest(), std::out_of_range);
  // Both fields are static; they are put back so the odd values do not outlast the test.
  Info::difficulty = 2;
  Info::scoresBest = {0, 0, 0};
}

TEST(InfoTest, Rozszerzenia) {
  const std::string input = "10010";
  EXPECT_EQ(Rozszerzenia::ReplaceAt(input, 4, '3'), "10013");
  EXPECT_EQ(input, "10010");
  EXPECT_THROW(Rozszerzenia::ReplaceAt(input, 5, '3'), std::out_of_range);
  EXPECT_THROW(Rozszerzenia::ReplaceAt(input, -1, '3'), std::out_of_range);
  EXPECT_TRUE(Rozszerzenia::ToBool(1));
  // Not the usual nonzero test: 2 counts as false.
  EXPECT_FALSE(Rozszerzenia::ToBool(2));
  EXPECT_EQ(Rozszerzenia::ToInt(true), 1);
  // The bit index wraps at 32, so 33 sets bit 1, which is the value 2.
  EXPECT_EQ(Rozszerzenia::BitSet1(0, 33), 2);
  EXPECT_EQ(Rozszerzenia::BitSet1(0, 31), static_cast<std::int32_t>(0x80000000u));
}

TEST(StoredSettingsTest, DigitsAreReadAndWrittenInPlace) {
  testing_support::TestWorld w;
  auto& prefs = w.prefs;
  prefs.SetString(StoredSettings::kOptions, StoredSettings::kDefaultOptions);
  EXPECT_EQ(StoredSettings::OptionGet(prefs, 1), 0);
  EXPECT_EQ(StoredSettings::OptionGet(prefs, 3), 1);
  EXPECT_EQ(StoredSettings::OptionToggle(prefs, 0), 0);
  EXPECT_EQ(prefs.GetString("Options"), "00010");
  EXPECT_EQ(StoredSettings::OptionToggle(prefs, 0), 1);
  EXPECT_EQ(prefs.GetString("Options"), "10010");
  EXPECT_EQ(StoredSettings::OptionChangeValue(prefs, 1, 2), 2);
  EXPECT_EQ(prefs.GetString("Options"), "12010");
  prefs.SetString("Options", "70010");
  EXPECT_EQ(StoredSettings::OptionToggle(prefs, 0), 0) << "anything but 0 toggles to 0";
  EXPECT_EQ(prefs.GetString("Options"), "00010");
  EXPECT_EQ(StoredSettings::ScoreKey(1), "Score1");
}

TEST(StoredSettingsTest, ABrokenOptionsStringAbortsTheOperationAndWritesNothing) {
  testing_support::TestWorld w;
  // Does the failing write inside Update, where the engine has to catch the exception instead of
  // the test.
  struct Reader : platform::ComponentOf<Reader> {
    int done = 0;
    void Update() override {
      StoredSettings::OptionChangeValue(gameObject().engine().Prefs(), 3, 2);
      ++done;  // not reached when the write aborts
    }
  };
  // Reading index 3 needs at least four characters; "100" ends at index 2.
  for (const char* bad : {"100", "", "1x0"}) {
    w.prefs.SetString("Options", bad);
    EXPECT_THROW(StoredSettings::OptionGet(w.prefs, 3), std::out_of_range) << bad;
  }
  w.prefs.SetString("Options", "100");
  auto& reader = w.engine.CreateObject("reader").AddComponent<Reader>();
  const int errorsBefore = w.engine.ErrorCount();
  w.Frames(2);
  EXPECT_EQ(reader.done, 0);
  // Two frames give two errors, so the component is still updated after its first failure.
  EXPECT_EQ(w.engine.ErrorCount(), errorsBefore + 2) << "contained, once per frame";
  EXPECT_EQ(w.prefs.GetString("Options"), "100");
  // Index 0 exists, so here it is the value that is refused: 12 does not fit in one digit.
  EXPECT_THROW(StoredSettings::OptionChangeValue(w.prefs, 0, 12), std::out_of_range);
}
