/*
 * Checks how settings from a JSON file, the environment, the command line and a web page's origin
 * are validated, combined and described. The tests feed sources to a Settings object and read the
 * outcome through its getters or through Describe, which also names the source of each value; the
 * last test looks only at the default file path. Set and SetPageOrigin return one message, empty
 * on success, while LoadFile and LoadEnvironment return a list of messages. Where several sources
 * are used, the file is loaded first, then the environment, then the command line.
 */
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using platform::NetworkOverride;
using platform::Settings;
namespace fs = std::filesystem;

namespace {

// Gives each test a fresh folder. The settings file is only named here and written by the tests
// that need it, while ca.pem exists from the start because a caFile value must lead to a readable
// file.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "gyro-settings-XXXXXX").string();
    // mkdtemp replaces the X characters in the string's own buffer and creates the folder, so the
    // path can be taken from pattern only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    file = (folder / "settings.json").string();
    caFile = (folder / "ca.pem").string();
    // A lone header line is enough here: LaterSourcesWin names this file as caFile and expects no
    // error.
    Write(caFile, "-----BEGIN CERTIFICATE-----\n");
  }
  void TearDown() override {
    std::error_code ignored;
    // With an error_code argument a failed removal is reported there instead of as a filesystem
    // exception, so cleanup does not fail the test.
    fs::remove_all(folder, ignored);
  }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static Settings::EnvironmentLookup Environment(const std::map<std::string, std::string>& variables) {
    // The lambda keeps its own copy of the map because callers pass temporaries, and the returned
    // pointers lead into that copy. A name that is not in the map gives null, like an unset
    // variable; one mapped to empty text gives an empty string.
    return [variables](const char* name) -> const char* {
      const auto found = variables.find(name);
      return found == variables.end() ? nullptr : found->second.c_str();
    };
  }

  fs::path folder;
  std::string file;
  std::string caFile;
};

// The keys get different numbers of sources: scoreUrl is set by all three, network goes from off
// in the file to on in the environment, and httpTimeout stays with the file.
TEST_F(SettingsTest, LaterSourcesWin) {
  Write(file, R"({"scoreUrl": "https://file.test:1", "httpTimeout": 5, "network": "off", "caFile": "ca.pem",
                    "tutorialUrl": "https://videos.test/watch?v=1"})");
  Settings settings;
  EXPECT_TRUE(settings.LoadFile(file).empty());
  EXPECT_TRUE(settings
                  .LoadEnvironment(Environment(
                      {{"GYRO_SCORE_URL", "https://env.test:2"}, {"GYRO_NETWORK", "on"}, {"GYRO_TUTORIAL_URL", ""}}))
                  .empty());
  // The trailing slash is dropped, so ScoreUrl returns the address without it.
  EXPECT_EQ(settings.Set("scoreUrl", "https://cli.test:3/"), "");

  EXPECT_EQ(settings.ScoreUrl(), "https://cli.test:3");
  EXPECT_EQ(settings.Network(), NetworkOverride::On);
  EXPECT_EQ(settings.HttpTimeout(), 5);
  EXPECT_EQ(settings.CaFile(), caFile);                                // relative to the file's folder
  EXPECT_EQ(settings.TutorialUrl(), "https://videos.test/watch?v=1");  // an empty variable changes nothing
  EXPECT_FALSE(settings.HasScoreSecret());

  // The options for the HTTP client must carry the combined result, so network is On although the
  // file said off.
  const platform::HttpClient::Options http = settings.HttpOptions();
  EXPECT_EQ(http.caFile, caFile);
  EXPECT_EQ(http.timeoutSeconds, 5);
  EXPECT_EQ(http.network, NetworkOverride::On);

  // The source in brackets is the one that supplied the value, not the last one loaded:
  // httpTimeout still names the file after two later sources.
  const std::string described = settings.Describe();
  EXPECT_NE(described.find("scoreUrl = https://cli.test:3 (command line)"), std::string::npos) << described;
  EXPECT_NE(described.find("network = on (GYRO_NETWORK)"), std::string::npos) << described;
  EXPECT_NE(described.find("httpTimeout = 5 s (file " + file + ")"), std::string::npos) << described;
  EXPECT_NE(described.find("scoreSecret = (not set) (default)"), std::string::npos) << described;
}

TEST_F(SettingsTest, MissingFileIsNoError) {
  Settings settings;
  // A path with no file behind it gives no messages and leaves the defaults, 15 seconds and Auto.
  EXPECT_TRUE(settings.LoadFile((folder / "nothing-here.json").string()).empty());
  EXPECT_FALSE(settings.HasScoreUrl());
  EXPECT_EQ(settings.HttpTimeout(), 15);
  EXPECT_EQ(settings.Network(), NetworkOverride::Auto);
}

TEST_F(SettingsTest, AcceptedValues) {
  const std::vector<std::vector<std::string>> cases = {
      // name, value given, value read back
      {"scoreUrl", "https://[::1]:8443", "https://[::1]:8443"},
      {"scoreUrl", "https://[::1]/scores", "https://[::1]/scores"},  // the brackets' colons are no port
      {"scoreUrl", "HTTPS://Scores.Test/game//", "HTTPS://Scores.Test/game"},
      {"httpTimeout", "1.5", "1.5"},
      {"httpTimeout", "3600", "3600"},
      {"network", "OFF", "off"},
      {"tutorialUrl", "http://videos.test/a#t=3", "http://videos.test/a#t=3"},
      {"caFile", "", ""},
  };
  // Some values come back normalised: a score address loses its trailing slashes, even two of
  // them, but keeps its letter case, while network is turned to lower case.
  for (const auto& c : cases) {
    Settings settings;
    ASSERT_EQ(settings.Set(c[0], c[1]), "") << c[0] << " = " << c[1];
    const std::string described = settings.Describe();
    // Describe adds a unit to the timeout and uses words for an empty certificate path, so 1.5 is
    // looked for as "httpTimeout = 1.5 s (command line)".
    const std::string shown = c[0] == "httpTimeout" ? c[2] + " s" : c[0] == "caFile" ? "(system store)" : c[2];
    EXPECT_NE(described.find(c[0] + " = " + shown + " (command line)"), std::string::npos) << described;
  }
}

// Each bad value is refused with a message that names where it came from and
// what was wanted, and the setting keeps its previous value.
TEST_F(SettingsTest, BadValuesAreRefusedWithTheirSource) {
  struct Case {
    const char* variable;  // set through the environment, or through Set() when null
    const char* name;
    std::string value;
    const char* expected;
  };
  // The last column is a fragment of the message. A timeout must be a bare number above 0 and at
  // most 3600: 15s fails on its letter, while 1e9 is read as a number and fails on the upper
  // limit. /tmp can exist and still be refused, since a folder is no certificate file.
  const std::vector<Case> cases = {
      {nullptr, "scoreUrl", "http://127.0.0.1:8443", "https://"},
      {nullptr, "scoreUrl", "https://", "host"},
      {nullptr, "scoreUrl", "https://h:99999", "port"},
      {nullptr, "scoreUrl", "https://h:", "port"},
      {nullptr, "scoreUrl", "https://h/x?y=1", "query"},
      {nullptr, "scoreUrl", "https://a b", "spaces"},
      {nullptr, "tutorialUrl", "ftp://videos.test", "http:// or https://"},
      {nullptr, "nosuch", "1", "unknown setting"},
      {"GYRO_SCORE_URL", "scoreUrl", "127.0.0.1:8443", "https://"},
      {"GYRO_HTTP_TIMEOUT", "httpTimeout", "abc", "seconds"},
      {"GYRO_HTTP_TIMEOUT", "httpTimeout", "0", "seconds"},
      {"GYRO_HTTP_TIMEOUT", "httpTimeout", "-3", "seconds"},
      {"GYRO_HTTP_TIMEOUT", "httpTimeout", "15s", "seconds"},
      {"GYRO_HTTP_TIMEOUT", "httpTimeout", "1e9", "at most 3600"},
      {"GYRO_NETWORK", "network", "maybe", "auto, on or off"},
      {"GYRO_CA_FILE", "caFile", "/nonexistent/ca.pem", "readable certificate file"},
      {"GYRO_CA_FILE", "caFile", "/tmp", "readable certificate file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value);
    Settings settings;
    // Describe shows values together with their sources, so comparing it before and after proves
    // that a refusal changed neither.
    const std::string before = settings.Describe();
    std::string message;
    if (c.variable == nullptr) {
      message = settings.Set(c.name, c.value);
      // The message must begin with the setting's name, either bare or after a quote mark.
      EXPECT_EQ(message.rfind(c.name, 0) == 0 || message.rfind(std::string("\"") + c.name, 0) == 0, true) << message;
    } else {
      const std::vector<std::string> errors = settings.LoadEnvironment(Environment({{c.variable, c.value}}));
      // Stops the test unless there is exactly one message, which also keeps the index below
      // valid.
      ASSERT_EQ(errors.size(), 1u);
      message = errors[0];
      EXPECT_EQ(message.rfind(std::string(c.variable) + ": ", 0), 0u) << message;
    }
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    EXPECT_EQ(settings.Describe(), before);
  }
}

TEST_F(SettingsTest, BadFilesNameTheFileAndKey) {
  struct Case {
    std::string text;
    std::vector<std::vector<std::string>> messages;  // fragments of each message expected, in order
  };
  // Messages come in alphabetical order of the keys, not in file order: scoreUrl is written before
  // network, yet the network message is first. Nesting beyond 8 levels refuses the file as a
  // whole, while [[1]] is shallow enough to reach the type check of its own key.
  const std::vector<Case> cases = {
      {"{\"scoreUrl\": \"https://a.test\",\n \"network\": }", {{file + ": not valid JSON", "line 2"}}},
      {"[\"scoreUrl\"]", {{file + ": expected a JSON object"}}},
      {R"({"scoreURL": "https://a.test"})", {{file + ": \"scoreURL\": unknown setting; expected one of scoreUrl"}}},
      {R"({"httpTimeout": "fast", "network": "on"})", {{file + ": \"httpTimeout\": expected a number of seconds"}}},
      {R"({"httpTimeout": true})", {{file + ": \"httpTimeout\": expected a number of seconds, got true"}}},
      {R"({"scoreUrl": 5, "network": 1})",
       {{file + ": \"network\": expected a text, got 1"}, {file + ": \"scoreUrl\": expected a text, got 5"}}},
      {R"({"caFile": "missing.pem"})", {{file + ": \"caFile\": expected a readable certificate file"}}},
      // Deep or long values: refused in one short line, never a crash.
      {"{\"tutorialUrl\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
       {{file + ": not a settings file: nested deeper than 8 levels"}}},
      {"{\"tutorialUrl\":" + std::string(50000, '[') + "}", {{file + ": not a settings file: nested deeper"}}},
      {"{\"tutorialUrl\":[[1]]}", {{file + ": \"tutorialUrl\": expected a text, got [[1]]"}}},
      {"{\"tutorialUrl\":[\"" + std::string(20000, 'x') + "\"]}", {{"expected a text, got [\"xxxx", "..."}}},
      {"{\"tutorialUrl\": \"" + std::string(20000, 'x'), {{file + ": not valid JSON"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write(file, c.text);
    Settings settings;
    const std::vector<std::string> errors = settings.LoadFile(file);
    ASSERT_EQ(errors.size(), c.messages.size());
    for (std::size_t i = 0; i < errors.size(); ++i) {
      // Long values must be cut in the message: even a text of 20000 characters may add at most
      // 299 characters to the length of the path.
      EXPECT_LT(errors[i].size(), file.size() + 300) << errors[i];
      for (const std::string& fragment : c.messages[i]) {
        EXPECT_NE(errors[i].find(fragment), std::string::npos) << errors[i];
      }
    }
  }
  // The good values of a file with a bad one still count.
  Write(file, R"({"httpTimeout": "fast", "network": "on"})");
  Settings settings;
  settings.LoadFile(file);
  EXPECT_EQ(settings.Network(), NetworkOverride::On);
}

TEST_F(SettingsTest, SecretIsNeverShown) {
  const std::string secret = "Qa7Zk2Lm9Xw4";
  Write(file, R"({"scoreSecret": ")" + secret + R"("})");
  Settings settings;
  EXPECT_TRUE(settings.LoadFile(file).empty());
  EXPECT_EQ(settings.ScoreSecret(), secret);
  EXPECT_TRUE(settings.HasScoreSecret());
  // Describe may say that a secret is set but must not contain its text.
  EXPECT_EQ(settings.Describe().find(secret), std::string::npos);
  EXPECT_NE(settings.Describe().find("scoreSecret = (set)"), std::string::npos);

  // Bad secrets, from every source, are refused without being echoed.
  const std::vector<std::string> bad = {"Qa7Zk2Lm9Xw", "Qa7Zk2Lm9Xw4Y", "Qa7Zk2Lm9Xw!", "Qa7Zk2 m9Xw4"};
  for (const std::string& value : bad) {
    // The same Settings object takes all three attempts while it still holds the good secret, so
    // the messages are checked for both the refused value and the stored one.
    const std::string fromSet = settings.Set("scoreSecret", value);
    const std::vector<std::string> fromEnvironment =
        settings.LoadEnvironment(Environment({{"GYRO_SCORE_SECRET", value}}));
    Write(file, R"({"scoreSecret": ")" + value + R"("})");
    const std::vector<std::string> fromFile = settings.LoadFile(file);
    ASSERT_EQ(fromEnvironment.size(), 1u);
    ASSERT_EQ(fromFile.size(), 1u);
    for (const std::string& message : {fromSet, fromEnvironment[0], fromFile[0]}) {
      EXPECT_NE(message.find("12 ASCII letters and digits"), std::string::npos) << message;
      EXPECT_EQ(message.find(value), std::string::npos) << message;
      EXPECT_EQ(message.find(secret), std::string::npos) << message;
    }
  }
  // Twelve digits have the right length, but a JSON number is not a text. For other keys such a
  // message quotes the value, as in "got 5"; for the secret it must be left out.
  Write(file, R"({"scoreSecret": 123456789012})");
  const std::vector<std::string> numeric = settings.LoadFile(file);
  ASSERT_EQ(numeric.size(), 1u);
  EXPECT_EQ(numeric[0].find("123456789012"), std::string::npos) << numeric[0];
  // After all the refusals the secret from the first file is still in place.
  EXPECT_EQ(settings.ScoreSecret(), secret);

  // An empty value clears it.
  EXPECT_EQ(settings.Set("scoreSecret", ""), "");
  EXPECT_FALSE(settings.HasScoreSecret());
  EXPECT_NE(settings.Describe().find("scoreSecret = (not set)"), std::string::npos);
}

// In a browser the page's origin is the service: plain HTTP is the browser's
// business there, but an origin that is no address (a page opened from a
// file has "null") leaves the service unset.
TEST(SettingsPageOriginTest, TakesTheOriginThatServedThePage) {
  // Set refuses plain http for scoreUrl, but SetPageOrigin takes it. Describe then gives the
  // source as the page.
  for (const std::string origin : {"https://games.example.org", "http://127.0.0.1:8080", "https://[::1]:8443"}) {
    Settings settings;
    EXPECT_EQ(settings.SetPageOrigin(origin), "") << origin;
    EXPECT_EQ(settings.ScoreUrl(), origin);
    EXPECT_NE(settings.Describe().find("(page)"), std::string::npos);
  }
  // A web scheme, a host and a port in range are still required, so port 99999 is refused here
  // just as it is by Set.
  for (const std::string origin : {"null", "file://", "ftp://host", "https://", "http://host:99999"}) {
    Settings settings;
    EXPECT_NE(settings.SetPageOrigin(origin), "") << origin;
    EXPECT_FALSE(settings.HasScoreUrl()) << origin;
  }
}

TEST(SettingsPathTest, DefaultPathFollowsXdg) {
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const char* oldHome = std::getenv("HOME");
  // The values are copied because setenv may invalidate what getenv returned. The old pointers are
  // later only compared with null, which tells an unset variable from an empty one.
  const std::string savedConfig = oldConfig != nullptr ? oldConfig : "";
  const std::string savedHome = oldHome != nullptr ? oldHome : "";

  // The environment belongs to the whole process, so both variables are put back at the end. A
  // failed EXPECT does not leave the function and so cannot skip that step.
  setenv("HOME", "/home/player", 1);
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(Settings::DefaultPath(), "/cfg/gyrotube/settings.json");
  // A relative XDG_CONFIG_HOME is treated as if it were unset, so the path falls back to .config
  // under HOME.
  setenv("XDG_CONFIG_HOME", "cfg", 1);
  EXPECT_EQ(Settings::DefaultPath(), "/home/player/.config/gyrotube/settings.json");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(Settings::DefaultPath(), "/home/player/.config/gyrotube/settings.json");

  // A variable that was unset before is removed again, not left behind as empty text.
  oldConfig != nullptr ? setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  oldHome != nullptr ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
