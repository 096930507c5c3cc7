#include "platform/Preferences.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using platform::Preferences;
namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "gyro-prefs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    file = (folder / "preferences.json").string();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  static void WriteText(const fs::path& where, const std::string& text) {
    std::ofstream out(where, std::ios::binary);
    out << text;
  }
  static std::string ReadText(const fs::path& where) {
    std::ifstream in(where, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path folder;
  std::string file;
};

TEST_F(PreferencesTest, ValuesSurviveARestart) {
  const std::string awkward = "Zażółć \"gęślą\"\n\\ jaźń \u2603";
  {
    Preferences prefs(file);
    EXPECT_EQ(prefs.Load(), Preferences::LoadResult::Missing);
    EXPECT_TRUE(prefs.SetString("Options", "10010"));
    EXPECT_TRUE(prefs.SetInt("Score0", 57));
    EXPECT_TRUE(prefs.SetInt("Score1", std::numeric_limits<std::int32_t>::min()));
    EXPECT_TRUE(prefs.SetInt("Score2", std::numeric_limits<std::int32_t>::max()));
    EXPECT_TRUE(prefs.SetString("Username", awkward));
    EXPECT_TRUE(prefs.SetString("", "empty key"));
    EXPECT_TRUE(prefs.SetInt("UserId", 3));
    EXPECT_TRUE(prefs.SetInt("UserId", -12));  // the last set wins
    EXPECT_TRUE(prefs.LastError().empty()) << prefs.LastError();
  }
  Preferences again(file);
  EXPECT_EQ(again.Load(), Preferences::LoadResult::Loaded);
  EXPECT_EQ(again.GetString("Options"), "10010");
  EXPECT_EQ(again.GetInt("Score0"), 57);
  EXPECT_EQ(again.GetInt("Score1"), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(again.GetInt("Score2"), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(again.GetString("Username"), awkward);
  EXPECT_EQ(again.GetString(""), "empty key");
  EXPECT_EQ(again.GetInt("UserId"), -12);
  // Only the store's file and its backup are left: no temporary files pile up.
  std::vector<std::string> entries = FolderEntries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"preferences.json", "preferences.json.bak"}));
}

TEST_F(PreferencesTest, MissingKeysAndWrongKindsReadTheDefaults) {
  Preferences prefs(file);
  EXPECT_FALSE(prefs.HasKey("Score0"));
  EXPECT_EQ(prefs.GetInt("Score0"), 0);
  EXPECT_EQ(prefs.GetString("Username"), "");

  prefs.SetString("Options", "10010");
  prefs.SetInt("UserId", 8);
  EXPECT_TRUE(prefs.HasKey("Options"));
  EXPECT_TRUE(prefs.HasKey("UserId"));
  EXPECT_EQ(prefs.GetInt("Options"), 0);
  EXPECT_EQ(prefs.GetString("UserId"), "");

  // A set changes the kind of the key, and the file keeps the new kind.
  prefs.SetInt("Options", 5);
  Preferences again(file);
  EXPECT_EQ(again.GetInt("Options"), 5);
  EXPECT_EQ(again.GetString("Options"), "");
}

// A secret key is stored as it is, but the observer (the trace) only learns
// that it was written.
TEST_F(PreferencesTest, ObserverSeesEverySetAndNoSecret) {
  Preferences prefs(file);
  prefs.MarkSecret("UserId");
  std::vector<std::tuple<std::string, std::string, bool>> seen;
  prefs.SetObserver(
      [&](const std::string& key, const std::string& value, bool isInt) { seen.emplace_back(key, value, isInt); });
  prefs.SetInt("Score2", -40);
  prefs.SetString("Options", "12010");
  prefs.SetString("Options", "12010");
  prefs.SetInt("UserId", 15);
  prefs.SetString("UserId", "15");
  const std::vector<std::tuple<std::string, std::string, bool>> expected = {{"Score2", "-40", true},
                                                                            {"Options", "12010", false},
                                                                            {"Options", "12010", false},
                                                                            {"UserId", "hidden", false},
                                                                            {"UserId", "hidden", false}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Preferences(file).GetString("UserId"), "15");
}

// The browser keeps the store in its own storage: the mirror gets exactly
// what reached the file, and nothing when the write failed.
TEST_F(PreferencesTest, MirrorGetsTheWrittenTextOnlyWhenTheFileWasWritten) {
  Preferences prefs(file);
  std::vector<std::pair<std::string, std::string>> mirrored;
  prefs.SetMirror([&](const std::string& path, const std::string& text) { mirrored.emplace_back(path, text); });
  prefs.SetInt("Score1", 7);
  prefs.SetString("Options", "10010");
  // The first write, then the backup of it and the second write.
  ASSERT_EQ(mirrored.size(), 3u);
  EXPECT_EQ(mirrored[0].first, file);
  EXPECT_EQ(mirrored[1], std::make_pair(prefs.BackupPath(), mirrored[0].second));
  EXPECT_EQ(mirrored[2], std::make_pair(file, ReadText(file)));
  EXPECT_EQ(ReadText(prefs.BackupPath()), mirrored[0].second);

  WriteText(folder / "plain-file", "x");
  Preferences unusable((folder / "plain-file" / "preferences.json").string());
  bool called = false;
  unusable.SetMirror([&](const std::string&, const std::string&) { called = true; });
  EXPECT_FALSE(unusable.SetInt("Score0", 1));
  EXPECT_FALSE(called);
}

// A write that never got as far as its rename leaves a temporary file beside
// the real one; the real one still holds the last complete state.
TEST_F(PreferencesTest, AbandonedTemporaryFileIsIgnored) {
  {
    Preferences prefs(file);
    prefs.SetString("Options", "10010");
    prefs.SetInt("Score0", 12);
  }
  WriteText(file + ".tmp.Ab12Cd", "{\n  \"Options\": \"0001");
  WriteText(file + ".tmp.Zz99Yy", "");

  Preferences after(file);
  EXPECT_EQ(after.Load(), Preferences::LoadResult::Loaded);
  EXPECT_EQ(after.GetString("Options"), "10010");
  EXPECT_EQ(after.GetInt("Score0"), 12);
  EXPECT_TRUE(after.SetInt("Score0", 13));
  EXPECT_EQ(Preferences(file).GetInt("Score0"), 13);
}

// A real crash: a child process rewrites one large value as fast as it can and
// is killed at an arbitrary moment. Whatever moment it was, the file must load
// and hold one complete value (the digit repeated matches the counter in front).
TEST_F(PreferencesTest, KilledWriterNeverLeavesATornFile) {
  for (int round = 0; round < 12; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Preferences prefs(file);
      for (int i = 0; i < 100000; ++i) {
        prefs.SetString("Blob", std::to_string(i) + ":" + std::string(20000, static_cast<char>('0' + i % 10)));
      }
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3 + 7 * round % 25));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    Preferences prefs(file);
    ASSERT_EQ(prefs.CorruptCopyPath(), "") << "round " << round << ": " << prefs.LastError();
    ASSERT_NE(prefs.Load(), Preferences::LoadResult::Unreadable) << prefs.LastError();
    if (!prefs.HasKey("Blob")) {
      continue;  // killed before its first rename
    }
    const std::string blob = prefs.GetString("Blob");
    const std::size_t colon = blob.find(':');
    ASSERT_NE(colon, std::string::npos);
    const int counter = std::stoi(blob.substr(0, colon));
    EXPECT_EQ(blob.substr(colon + 1), std::string(20000, static_cast<char>('0' + counter % 10)));
  }
}

// A member of the wrong kind is dropped alone, with its reason; the rest of
// the store loads, and the file is left for the next set to mend.
TEST_F(PreferencesTest, AValueOfAnotherKindIsDroppedAlone) {
  const struct {
    const char* value;
    const char* reason;
  } cases[] = {
      {"1.5", "not a 32-bit integer"},
      {"true", "a boolean"},
      {"null", "null"},
      {"2147483648", "a number outside 32 bits"},
      {"-2147483649", "a number outside 32 bits"},
      {"99999999999999999999999999999", "not a 32-bit integer"},
      {"{\"music\": 1}", "an object"},
      {"[[[1]]]", "an array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    WriteText(file, std::string("{\"Options\": \"10010\", \"Score0\": ") + c.value + ", \"UserId\": 15}");
    Preferences prefs(file);
    EXPECT_EQ(prefs.Load(), Preferences::LoadResult::Loaded);
    EXPECT_EQ(prefs.GetString("Options"), "10010");
    EXPECT_EQ(prefs.GetInt("UserId"), 15);
    EXPECT_FALSE(prefs.HasKey("Score0"));
    EXPECT_EQ(prefs.Dropped(), std::vector<std::string>{std::string("the value of \"Score0\" is ") + c.reason +
                                                        ", neither a text nor a 32-bit integer"});
    EXPECT_FALSE(prefs.TakeLoadNotice());
  }
  // A value of the other kind than its key must have, as the game says.
  WriteText(file, "{\"Options\": 12, \"Username\": \"Ann\", \"UserId\": \"15\", \"Score1\": 7}");
  Preferences prefs(file);
  const std::vector<std::string> why = prefs.DropMistyped({{"Options", false}, {"UserId", true}, {"Score1", true}});
  EXPECT_EQ(why, (std::vector<std::string>{"the value of \"Options\" is an integer, not a text",
                                           "the value of \"UserId\" is a text, not an integer"}));
  EXPECT_FALSE(prefs.HasKey("Options"));
  EXPECT_FALSE(prefs.HasKey("UserId"));
  EXPECT_EQ(prefs.GetString("Username"), "Ann");
  EXPECT_EQ(prefs.GetInt("Score1"), 7);
}

// The ways a store file breaks: each is kept aside byte for byte, and the
// store comes back from the backup when there is one, from what still reads
// before the break when there is none.
TEST_F(PreferencesTest, ACorruptStoreIsRestoredFromItsBackupOrSalvaged) {
  const std::string good = "{\"Username\": \"Ann\", \"UserId\": 15, \"Score0\": 40";
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> kept;  // keys left when there is no backup
  } cases[] = {
      {"empty", "", {}},
      {"truncated", good, {"Username", "UserId"}},  // "40" may have been "400"
      {"torn text", good + ", \"Options\": \"100", {"Username", "UserId", "Score0"}},
      {"NUL", good + ", \"Options\": \"10" + std::string(1, '\0') + "10\"}", {"Username", "UserId", "Score0"}},
      {"lone surrogate", "{\"Username\": \"Ann\", \"Options\": \"\\ud800\"}", {"Username"}},
      {"not UTF-8", "{\"Username\": \"Ann\", \"Options\": \"\xff\xfe\"}", {"Username"}},
      {"not an object", "[\"Options\", 1]", {}},
      {"nested deep", "{\"UserId\": 15, \"Options\": " + std::string(100000, '[') + "}", {"UserId"}},
  };
  for (const bool withBackup : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (withBackup ? ", with a backup" : ", no backup"));
      fs::remove_all(folder);
      fs::create_directories(folder);
      if (withBackup) {
        Preferences before(file);
        before.SetString("Username", "Ann");
        before.SetInt("UserId", 15);
        before.SetInt("Score0", 40);  // the backup now holds the state before this set
      }
      WriteText(file, c.text);

      Preferences prefs(file);
      EXPECT_EQ(prefs.Load(), withBackup ? Preferences::LoadResult::Restored : Preferences::LoadResult::Reset);
      EXPECT_NE(prefs.LastError().find("moved aside to " + prefs.CorruptCopyPath()), std::string::npos)
          << prefs.LastError();
      EXPECT_LT(prefs.LastError().size(), 300u);
      EXPECT_EQ(prefs.CorruptCopyPath().rfind(file + ".corrupt-", 0), 0u) << prefs.CorruptCopyPath();
      EXPECT_EQ(ReadText(prefs.CorruptCopyPath()), c.text);
      EXPECT_TRUE(prefs.TakeLoadNotice());
      EXPECT_FALSE(prefs.TakeLoadNotice());
      if (withBackup) {
        EXPECT_EQ(prefs.GetString("Username"), "Ann");
        EXPECT_EQ(prefs.GetInt("UserId"), 15);
        EXPECT_FALSE(prefs.HasKey("Score0"));
      } else {
        for (const char* key : {"Username", "UserId", "Score0", "Options"}) {
          const bool kept = std::find(c.kept.begin(), c.kept.end(), key) != c.kept.end();
          EXPECT_EQ(prefs.HasKey(key), kept) << key;
        }
        if (prefs.HasKey("Username")) {
          EXPECT_EQ(prefs.GetString("Username"), "Ann");
        }
      }
      // The next set writes a whole file again.
      EXPECT_TRUE(prefs.SetInt("Score1", 4));
      Preferences fresh(file);
      EXPECT_EQ(fresh.Load(), Preferences::LoadResult::Loaded);
      EXPECT_EQ(fresh.GetInt("Score1"), 4);
      EXPECT_EQ(fresh.HasKey("UserId"), withBackup || prefs.HasKey("UserId"));
    }
  }
}

// A file that is there but cannot be opened is moved aside whole and the
// backup taken in its place, as for a broken one; the player is told once.
// A link that leads to itself fails to open for root too; a file without
// read permission only for other users.
TEST_F(PreferencesTest, AStoreThatCannotBeOpenedIsSetAsideAndTheBackupTaken) {
  std::vector<std::string> ways = {"a link to itself"};
  if (geteuid() != 0) ways.push_back("no read permission");
  for (const std::string& way : ways) {
    for (const bool withBackup : {true, false}) {
      SCOPED_TRACE(way + (withBackup ? ", with a backup" : ", no backup"));
      fs::remove_all(folder);
      fs::create_directories(folder);
      if (withBackup) {
        Preferences before(file);
        before.SetString("Username", "Ann");
        before.SetInt("UserId", 15);
        before.SetInt("Score0", 40);
      }
      if (way == "a link to itself") {
        fs::remove(file);
        fs::create_symlink(file, file);
      } else {
        fs::permissions(file, fs::perms::none);
      }
      Preferences prefs(file);
      EXPECT_EQ(prefs.Load(), withBackup ? Preferences::LoadResult::Restored : Preferences::LoadResult::Reset);
      EXPECT_NE(prefs.LastError().find(": cannot be opened ("), std::string::npos) << prefs.LastError();
      EXPECT_NE(prefs.LastError().find("moved aside to " + prefs.CorruptCopyPath()), std::string::npos);
      EXPECT_TRUE(fs::is_symlink(prefs.CorruptCopyPath()) || fs::exists(prefs.CorruptCopyPath()));
      EXPECT_TRUE(prefs.TakeLoadNotice());
      EXPECT_FALSE(prefs.TakeLoadNotice());
      EXPECT_EQ(prefs.GetString("Username"), withBackup ? "Ann" : "");
      EXPECT_EQ(prefs.GetInt("UserId"), withBackup ? 15 : 0);
      // The store is a file again.
      EXPECT_TRUE(prefs.SetInt("Score1", 4));
      Preferences fresh(file);
      EXPECT_EQ(fresh.Load(), Preferences::LoadResult::Loaded);
      EXPECT_EQ(fresh.GetInt("UserId"), withBackup ? 15 : 0);
    }
  }
  // Where nothing can be moved, the store stays in memory, says so, and
  // still starts from the backup.
  WriteText(folder / "plain-file", "x");
  Preferences under((folder / "plain-file" / "preferences.json").string());
  EXPECT_EQ(under.Load(), Preferences::LoadResult::Unreadable);
  EXPECT_TRUE(under.TakeLoadNotice());
  EXPECT_FALSE(under.SetInt("Score0", 1));
  if (geteuid() != 0) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
      Preferences before(file);
      before.SetString("Username", "Ann");
      before.SetInt("UserId", 15);
    }
    fs::permissions(file, fs::perms::none);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    Preferences locked(file);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(locked.Load(), Preferences::LoadResult::Unreadable);
    EXPECT_EQ(locked.GetString("Username"), "Ann");
    EXPECT_NE(locked.LastError().find("in memory"), std::string::npos) << locked.LastError();
    EXPECT_TRUE(locked.TakeLoadNotice());
  }
}

TEST_F(PreferencesTest, SecondCorruptionDoesNotOverwriteTheFirstCopy) {
  WriteText(file, "first");
  Preferences one(file);
  WriteText(file, "second");
  Preferences two(file);
  ASSERT_NE(one.CorruptCopyPath(), two.CorruptCopyPath());
  EXPECT_EQ(ReadText(one.CorruptCopyPath()), "first");
  EXPECT_EQ(ReadText(two.CorruptCopyPath()), "second");
}

// The game must go on when its data folder cannot be used: the values live in
// memory and each set reports that the file was not written.
TEST_F(PreferencesTest, UnusableLocationKeepsValuesInMemory) {
  WriteText(folder / "plain-file", "x");
  const std::string underAFile = (folder / "plain-file" / "preferences.json").string();
  const std::string aFolder = (folder / "a-folder").string();
  fs::create_directories(aFolder);

  for (const std::string& where : {underAFile, aFolder}) {
    SCOPED_TRACE(where);
    Preferences prefs(where);
    int observed = 0;
    prefs.SetObserver([&](const std::string&, const std::string&, bool) { ++observed; });
    EXPECT_FALSE(prefs.SetInt("Score0", 9));
    EXPECT_FALSE(prefs.SetString("Options", "10010"));
    EXPECT_NE(prefs.LastError().find(where.substr(0, where.rfind('/'))), std::string::npos) << prefs.LastError();
    EXPECT_EQ(prefs.GetInt("Score0"), 9);
    EXPECT_EQ(prefs.GetString("Options"), "10010");
    EXPECT_EQ(observed, 2);
  }
  EXPECT_TRUE(fs::is_directory(aFolder));
  EXPECT_TRUE(fs::is_empty(aFolder));
  EXPECT_EQ(ReadText(folder / "plain-file"), "x");
}

// A player hears of a failed write once, not at every set; a failure after
// the file could be written again is news again.
TEST_F(PreferencesTest, AFailingFileIsReportedOncePerSpell) {
  const fs::path blocker = folder / "data";
  Preferences prefs((blocker / "preferences.json").string());
  WriteText(blocker, "x");  // where its folder would go
  std::vector<std::string> reports;
  prefs.SetWriteFailureReport([&](const std::string& error) { reports.push_back(error); });
  EXPECT_FALSE(prefs.SetInt("Score0", 1));
  EXPECT_FALSE(prefs.SetInt("Score0", 2));
  EXPECT_FALSE(prefs.SetString("Options", "10010"));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], prefs.LastError());

  fs::remove(blocker);
  EXPECT_TRUE(prefs.SetInt("Score1", 3));
  EXPECT_EQ(Preferences((blocker / "preferences.json").string()).GetString("Options"), "10010");
  fs::remove_all(blocker);
  WriteText(blocker, "x");
  EXPECT_FALSE(prefs.SetInt("Score1", 4));
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_EQ(prefs.GetInt("Score1"), 4);
}

TEST_F(PreferencesTest, MissingFoldersAreCreated) {
  const std::string deep = (folder / "a" / "b" / "preferences.json").string();
  Preferences prefs(deep);
  EXPECT_TRUE(prefs.SetInt("Score0", 1)) << prefs.LastError();
  EXPECT_EQ(Preferences(deep).GetInt("Score0"), 1);
}

// Restores one environment variable when the test ends.
class EnvironmentVariable {
 public:
  explicit EnvironmentVariable(const char* name) : name(name) {
    const char* value = std::getenv(name);
    had = value != nullptr;
    if (had) {
      old = value;
    }
  }
  ~EnvironmentVariable() {
    if (had) {
      setenv(name, old.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  void Set(const char* value) { setenv(name, value, 1); }
  void Unset() { unsetenv(name); }

 private:
  const char* name;
  bool had = false;
  std::string old;
};

TEST(PreferencesPathTest, DefaultPathFollowsXdg) {
  EnvironmentVariable dataHome("XDG_DATA_HOME");
  EnvironmentVariable home("HOME");
  home.Set("/home/player");

  dataHome.Set("/data/xdg");
  EXPECT_EQ(Preferences::DefaultPath(), "/data/xdg/gyrotube/preferences.json");
  dataHome.Set("relative/dir");
  EXPECT_EQ(Preferences::DefaultPath(), "/home/player/.local/share/gyrotube/preferences.json");
  dataHome.Set("");
  EXPECT_EQ(Preferences::DefaultPath(), "/home/player/.local/share/gyrotube/preferences.json");
  dataHome.Unset();
  EXPECT_EQ(Preferences::DefaultPath(), "/home/player/.local/share/gyrotube/preferences.json");
}

}  // namespace

TEST(PreferencesInMemoryTest, KeepsValuesAndWritesNoFile) {
  const auto home = std::filesystem::temp_directory_path() / ("gyrotube-mem-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  {
    platform::Preferences prefs = platform::Preferences::InMemory();
    EXPECT_TRUE(prefs.SetInt("Score1", 57));
    EXPECT_TRUE(prefs.SetString("Options", "10010"));
    EXPECT_EQ(prefs.GetInt("Score1"), 57);
    EXPECT_EQ(prefs.GetString("Options"), "10010");
  }
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_TRUE(std::filesystem::is_empty(home)) << "nothing reached the data directory";
  std::filesystem::remove_all(home);
}
