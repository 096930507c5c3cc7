// Name rules, rate limits and settings, without a server.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "Names.h"
#include "RateLimiter.h"
#include "Settings.h"
#include "TestEnv.h"

namespace scores {
namespace {

TEST(Names, CountsCharactersNotBytesAndRefusesBrokenUtf8) {
  std::string z20;
  for (int i = 0; i < 20; ++i) z20 += "\xC5\xBC";  // ż, two bytes each
  EXPECT_EQ(CheckName(z20), NameProblem::None);
  EXPECT_EQ(CheckName(z20 + "a"), NameProblem::TooLong);
  EXPECT_EQ(CheckName("\xC5\xBC\xC5\xBC"), NameProblem::TooShort);
  for (const char* bad : {"abc\xC5", "abc\xC0\xAF", "abc\xED\xA0\x80", "abc\xF4\x90\x80\x80", "abc\xFF", "abc\x80"}) {
    EXPECT_EQ(CheckName(bad), NameProblem::BadUtf8) << bad;
  }
  EXPECT_EQ(CheckName("ab\xC2\x85"
                      "c"),
            NameProblem::Control);  // U+0085, a C1 control
}

// Invisible format characters and the bidirectional controls would let "Ann"
// look like "Ann" or run a name backwards; their neighbours are fine.
TEST(Names, RefusesFormatCharactersLikeControlCharacters) {
  auto utf8 = [](char32_t cp) {
    std::string out;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6)), out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12)), out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18)), out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
  };
  for (char32_t cp : {0x00AD, 0x061C, 0x200B, 0x200D, 0x200E, 0x200F, 0x202A, 0x202E, 0x2060, 0x2066, 0x2069, 0x206F,
                      0xFEFF, 0xFFF9, 0x1343F, 0xE0001, 0xE0041, 0xE007F}) {
    EXPECT_EQ(CheckName("An" + utf8(cp) + "n"), NameProblem::Control) << std::hex << static_cast<uint32_t>(cp);
  }
  for (char32_t cp : {0x00AC, 0x00AE, 0x2010, 0x2070, 0xFE0F, 0xFFFC, 0xE0080}) {
    EXPECT_EQ(CheckName("An" + utf8(cp) + "n"), NameProblem::None) << std::hex << static_cast<uint32_t>(cp);
  }
}

// The board's text has no escapes: a separator, a line or tab, or a marker
// inside a name would break every list that shows it.
TEST(Names, RefusesWhatTheBoardsTextCannotCarry) {
  const struct {
    std::string name;
    NameProblem problem;
  } cases[] = {
      {"Ann*Lee", NameProblem::Separator},
      {"Ann;Lee", NameProblem::Separator},
      {"Ann\tLee", NameProblem::Control},
      {"Ann\nLee", NameProblem::Control},
      {"Ann\x7F", NameProblem::Control},
      {"a<!-- cba", NameProblem::Marker},
      {"x" + std::string(protocol::kErrorMarker), NameProblem::Marker},
      {"Ann Lee", NameProblem::None},
      {"-=(0.0)=-", NameProblem::None},  // the start marker cannot end a payload early
  };
  for (const auto& c : cases) EXPECT_EQ(CheckName(c.name), c.problem) << c.name;
}

// Names the board would show alike share a skeleton; names that a player
// can tell apart do not.
TEST(Names, LookAlikesShareASkeletonAndDistinctNamesDoNot) {
  const struct {
    std::string a, b;
  } alike[] = {
      {"Ann Lee", " Ann Lee"},
      {"Ann Lee", "Ann Lee "},
      {"Ann Lee", "Ann  Lee"},
      {"Ann Lee", "Ann\u00A0Lee"},              // no-break space
      {"Ann Lee", "Ann\u3000Lee"},              // ideographic space
      {"Ann Lee", "Ann\u2003Lee"},              // em space
      {"Ann Lee", "\u2002Ann\u205F\u00A0Lee"},  // en space, medium mathematical space
      {"Ann Lee", "Ann\u3164Lee"},              // Hangul filler
      {"Ann Lee", "Ann\u2800Lee"},              // blank Braille pattern
      {"ANN LEE", "ann lee"},
      {"Stra\u00DFe", "STRASSE"},                            // full case folding
      {"ivan", "\u0456van"},                                 // Cyrillic i
      {"pavel", "\u0440\u0430v\u0435l"},                     // Cyrillic r, a, e
      {"Anna", "\uFF21\uFF4E\uFF4E\uFF41"},                  // full-width
      {"Anna", "\U0001D400\U0001D427\U0001D427\U0001D41A"},  // mathematical bold
      {"anna", "\U0001D41A\U0001D427\U0001D427\U0001D41A"},
      {"Jos\u00E9", "Jose\u0301"},                            // NFC and NFD
      {"\u1E9E\u00C5ngstr\u00F6m", "ss\u212Bngstro\u0308m"},  // capital sharp s, the angstrom sign
      {"\u6771\u4EAC", "\u6771\u4EAC "},
  };
  for (const auto& c : alike) {
    EXPECT_EQ(NameSkeleton(c.a), NameSkeleton(c.b)) << c.a << " / " << c.b;
  }
  const struct {
    std::string a, b;
  } distinct[] = {
      {"Ann Lee", "AnnLee"}, {"Anna", "Anne"},
      {"Jos\u00E9", "Jose"}, {"Zo\u00EB", "Zoe"},
      {"ivan", "ivon"},      {"\u6771\u4EAC", "\u4EAC\u6771"},
      {"Ann Lee", "Ann Le"}, {"\u0416\u0435\u043D\u044F", "\u0416\u0435\u043D\u0430"},
  };
  for (const auto& c : distinct) {
    EXPECT_NE(NameSkeleton(c.a), NameSkeleton(c.b)) << c.a << " / " << c.b;
  }
}

// Names that show as nothing, as a tower of marks, or as code points with no
// agreed look are refused; their ordinary neighbours are fine.
TEST(Names, RefusesBlankNamesStackedMarksAndPrivateCodePoints) {
  const struct {
    std::string name;
    NameProblem problem;
  } cases[] = {
      {"   ", NameProblem::Blank},
      {"\u00A0\u3000\u2003", NameProblem::Blank},
      {"\u3164\u3164\u3164", NameProblem::Blank},
      {"\u2800\u2800\u2800", NameProblem::Blank},
      {"\u115F\u1160\uFFA0", NameProblem::Blank},
      {" \u0301 \u0301", NameProblem::Blank},
      {"\u0301\u0302\u0303", NameProblem::Marks},
      {"abc" +
           [] {
             std::string marks;
             for (int i = 0; i < 17; ++i) marks += "\u0301";
             return marks;
           }(),
       NameProblem::Marks},
      {"x\u0301\u0302\u0303bc", NameProblem::Marks},
      {"x\u0301\u0302bc", NameProblem::None},
      {"a\u0301\u0302\u0303bc", NameProblem::None},  // NFC: an accented a and two marks
      {"Nguye\u0302\u0303n", NameProblem::None},     // composes to two code points
      {"\uE000bc", NameProblem::Private},
      {"ab\uF8FF", NameProblem::Private},
      {"ab\U000F0000", NameProblem::Private},
      {"ab\uFFFF", NameProblem::Private},
      {"ab\uFDD0", NameProblem::Private},
      {"ab\U0010FFFE", NameProblem::Private},
      {"a b", NameProblem::None},
      {"a\u3164b", NameProblem::None},
      {"\u0416\u0435\u043D\u044F", NameProblem::None},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckName(c.name), c.problem) << c.name;
}

TEST(Names, KeyFoldsAsciiCaseOnly) {
  EXPECT_EQ(NameKey("AnN Lee"), "ann lee");
  EXPECT_EQ(NameKey("\xC5\xBB"
                    "Ab"),
            "\xC5\xBB"
            "ab");
}

TEST(RateLimiter, AllowsABurstThenRefillsAtTheLimitsPace) {
  RateLimiter limiter(3, std::chrono::minutes(1));  // one every 20 s
  auto t = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.Take("a", t), 0);
  EXPECT_EQ(limiter.Take("a", t), 20);
  EXPECT_EQ(limiter.Take("b", t), 0);  // addresses are counted apart
  EXPECT_EQ(limiter.Take("a", t + std::chrono::seconds(15)), 5);
  EXPECT_EQ(limiter.Take("a", t + std::chrono::seconds(20)), 0);
  RateLimiter off(0, std::chrono::minutes(1));
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(off.Take("a", t), 0);
}

// A million addresses pass through a table of 1,024 entries: its memory does
// not move, none of them is refused, and an address that keeps coming stays
// limited among them (it is never the least recently used of its set). It
// comes back every ten others: eight of those landing in its set of 128 first
// is too rare to ever happen, where with a hundred between it did about one
// run in seventy.
TEST(RateLimiter, AMillionAddressesFitItsFixedTableAndTheBusyOneStaysLimited) {
  RateLimiter limiter(3, std::chrono::minutes(1), 1024);
  auto t = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  const size_t memory = limiter.MemoryBytes();
  EXPECT_LT(memory, 64u * 1024);
  int busyAllowed = 0, othersRefused = 0;
  for (int i = 0; i < 1000000; ++i) {
    if (i % 10 == 0) busyAllowed += limiter.Take("10.0.0.1", t) == 0;
    othersRefused += limiter.Take("a" + std::to_string(i), t) != 0;
  }
  EXPECT_EQ(busyAllowed, 3);
  EXPECT_EQ(othersRefused, 0);
  EXPECT_EQ(limiter.MemoryBytes(), memory);
  EXPECT_EQ(limiter.Entries(), 1024u);
  // A new limit holds from the next request on.
  limiter.SetLimit(100, std::chrono::minutes(1));
  EXPECT_EQ(limiter.Take("10.0.0.1", t + std::chrono::seconds(1)), 0);
}

TEST(RateLimiter, CountsIpv6ClientsByTheirSlash64) {
  const struct {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2:ffff::1", true},
      {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
      {"::ffff:10.1.2.3", "10.1.2.3", true},
      {"10.1.2.3", "10.1.2.4", false},
      {"::1", "::2", true},
      {"localhost", "localhost", true},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressGroup(c.a) == AddressGroup(c.b), c.same) << c.a << " " << c.b;
  EXPECT_EQ(AddressGroup("2001:db8:1:2:3:4:5:6"), "2001:db8:1:2::/64");
  EXPECT_EQ(AddressGroup("not:an address"), "not:an address");
}

TEST(Settings, CommandLineBeatsEnvironmentBeatsConfigFileBeatsDefault) {
  test::TempDir dir;
  std::ofstream(dir.path + "/conf") << "# comment\nport = 7000\ntop = 7  # trailing comment\nthreads=9\n";
  setenv("GYROTUBE_SCORES_CONFIG", (dir.path + "/conf").c_str(), 1);
  setenv("GYROTUBE_SCORES_TOP", "8", 1);
  setenv("GYROTUBE_SCORES_THREADS", "10", 1);
  const char* argv[] = {"gyrotube-scores", "--threads=11", "--listen", "::1"};
  Settings s = Settings::Load(4, const_cast<char**>(argv));
  unsetenv("GYROTUBE_SCORES_CONFIG");
  unsetenv("GYROTUBE_SCORES_TOP");
  unsetenv("GYROTUBE_SCORES_THREADS");
  EXPECT_EQ(s.Int("port", 0, 65535), 7000);
  EXPECT_EQ(s.Int("top", 1, 100), 8);
  EXPECT_EQ(s.Int("threads", 1, 100), 11);
  EXPECT_EQ(s.Get("listen"), "::1");
  EXPECT_EQ(s.Get("backend"), "sqlite");
  EXPECT_EQ(s.Get("secret"), "");  // no built-in secret

  const char* unknown[] = {"gyrotube-scores", "--colour=red"};
  EXPECT_THROW(Settings::Load(2, const_cast<char**>(unknown)), SettingsError);
  std::ofstream(dir.path + "/bad") << "port 7000\n";
  std::string bad = dir.path + "/bad";
  const char* badFile[] = {"gyrotube-scores", "--config", bad.c_str()};
  EXPECT_THROW(Settings::Load(3, const_cast<char**>(badFile)), SettingsError);
}

// A config file is name = value lines: nothing nests, and a bad one is
// refused in one short line however long or bracketed its values are.
TEST(Startup, AHugeOrNestedConfigFileIsRefusedInOneShortLine) {
  test::TempDir dir;
  const std::string deep(100000, '[');
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {deep + "\n", ":1: expected a setting name = value"},
      {"secret = s\nport = 0\nlisten = " + std::string(20000, 'a') + "\n", "plain HTTP is only served on loopback"},
      {"secret = s\nport = 0\nweb-root = " + deep + "\n", "web-root [[["},
      {"secret = s\nport = 0\ntop = " + deep + "\n", "top must be a whole number from 1 to 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    std::ofstream(dir.path + "/conf") << c.text;
    const std::string cmd = std::string(SCORES_BINARY) + " --data-dir " + dir.path + " --config " + dir.path +
                            "/conf 2>" + dir.path + "/out >/dev/null </dev/null";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    // The log's JSON line, the line for a person, and where to look.
    std::ifstream in(dir.path + "/out");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("{", 0), 0u);
    EXPECT_LE(lines[0].size(), 200 + SettingsError::kMaxLength);
    EXPECT_NE(lines[1].find(c.says), std::string::npos) << lines[1].substr(0, 400);
    EXPECT_LE(lines[1].size(), std::string("gyrotube-scores: ").size() + SettingsError::kMaxLength);
    EXPECT_EQ(lines[2], "(see gyrotube-scores --help)");
  }
}

// The service will not start without a secret, nor serve plain HTTP beyond
// loopback, nor half a certificate; --help documents every setting.
TEST(Startup, RefusesUnsafeOrIncompleteSettings) {
  test::TempDir dir;
  auto run = [&](const std::string& args) {
    std::string cmd = std::string(SCORES_BINARY) + " --data-dir " + dir.path + " --port 0 " + args + " >" + dir.path +
                      "/out 2>&1 </dev/null";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run(""), 2);
  EXPECT_EQ(run("--secret s --listen 0.0.0.0"), 2);
  EXPECT_EQ(run("--secret s --tls-cert " + test::CertDir() + "/cert.pem"), 2);
  EXPECT_EQ(run("--secret s --top 101"), 2);
  EXPECT_EQ(run("--secret s --sqlite-wal-restart 16 --sqlite-wal-max 16"), 2);
  EXPECT_EQ(run("--secret s --raise-durability fast"), 2);
  EXPECT_EQ(run("--secret s --group-max 0"), 2);
  EXPECT_EQ(run("--help"), 0);
  std::ifstream in(dir.path + "/out");
  std::string help((std::istreambuf_iterator<char>(in)), {});
  for (const char* name :
       {"--secret", "--tls-cert", "--backend", "--pg", "--register-per-hour", "--max-body", "--sqlite-wal-restart",
        "--sqlite-wal-max", "--sqlite-checkpoint-ms", "--sqlite-checkpoint-wait-ms", "--top-refresh-ms",
        "--raise-durability", "--handshake-timeout-ms", "--tls-check-seconds", "--limiter-entries", "--group-max"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace scores
