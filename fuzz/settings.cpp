// The game's settings file and environment: every problem is one line naming
// its source, the secret never shows in a message or in Describe(), and every
// value a source left in place is one its own rules accept again.
#include <nlohmann/json.hpp>

#include <vector>

#include "Fuzz.h"
#include "platform/Settings.h"

namespace {

using platform::Settings;

std::string Seconds(double seconds) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", seconds);
  return text;
}

void ExpectValid(const Settings& s) {
  Settings fresh;
  const char* networks[] = {"auto", "on", "off"};
  const std::pair<const char*, std::string> values[] = {
      {"scoreUrl", s.ScoreUrl()},
      {"scoreSecret", s.ScoreSecret()},
      {"caFile", s.CaFile()},
      {"httpTimeout", Seconds(s.HttpTimeout())},
      {"tutorialUrl", s.TutorialUrl()},
      {"network", networks[static_cast<int>(s.Network())]},
  };
  for (const auto& [name, value] : values) {
    const std::string error = fresh.Set(name, value);
    FUZZ_CHECK(error.empty(), "%s was left at a value its own rules refuse: %s", name, error.c_str());
  }
  FUZZ_CHECK(s.HttpTimeout() > 0 && s.HttpTimeout() <= 3600, "timeout %g", s.HttpTimeout());
}

// Whether a message about the secret shows it: the secret as given, when it
// is long enough to be told apart from the message's own words.
bool Shows(const std::string& message, const std::string& secret, const std::string& source) {
  const std::string words =
      source + ": \"scoreSecret\": expected a text, got a 12 ASCII letters and digits (the value given, not shown, " +
      "has 0123456789 characters, not all of them letters or digits)";
  return secret.size() >= 6 && message.find(secret) != std::string::npos && words.find(secret) == std::string::npos;
}

// Describe() names the secret only as set or not set.
void ExpectSecretHidden(const Settings& s) {
  const std::string text = s.Describe();
  const std::size_t line = text.find("scoreSecret = ");
  FUZZ_CHECK(line != std::string::npos, "Describe() without the secret's line");
  const std::string rest = text.substr(line + 14, text.find('\n', line) - line - 14);
  FUZZ_CHECK(rest.rfind("(set) (", 0) == 0 || rest.rfind("(not set) (", 0) == 0, "Describe() shows [%s]",
             rest.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = fuzz::Bytes(data, size);
  const std::string file = fuzz::ScratchFolder() + "/settings.json";
  fuzz::WriteFile(file, bytes);

  // The secret the file names, to look for it where it must not be.
  std::string secret;
  const nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
  if (document.is_object() && document.contains("scoreSecret") && document["scoreSecret"].is_string())
    secret = document["scoreSecret"].get<std::string>();

  Settings s;
  for (const std::string& error : s.LoadFile(file)) {
    FUZZ_CHECK(fuzz::OneLine(error), "a message of more than one line: [%s]", error.c_str());
    FUZZ_CHECK(error.rfind(file + ": ", 0) == 0, "a message that does not name the file: %s", error.c_str());
    if (error.rfind(file + ": \"scoreSecret\"", 0) == 0)
      FUZZ_CHECK(!Shows(error, secret, file), "a message shows the secret");
  }
  ExpectSecretHidden(s);
  ExpectValid(s);

  // The same bytes as the environment: one variable per 0x00-separated part.
  const char* names[] = {"GYRO_SCORE_URL",    "GYRO_SCORE_SECRET", "GYRO_CA_FILE",
                         "GYRO_HTTP_TIMEOUT", "GYRO_TUTORIAL_URL", "GYRO_NETWORK"};
  std::vector<std::string> parts(6);
  for (std::size_t i = 0, part = 0; i < bytes.size() && part < parts.size(); ++i) {
    if (bytes[i] == '\0') {
      ++part;
    } else {
      parts[part] += bytes[i];
    }
  }
  Settings env;
  const auto errors = env.LoadEnvironment([&](const char* name) -> const char* {
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (std::string_view(name) == names[i]) return parts[i].c_str();
    return nullptr;
  });
  for (const std::string& error : errors) {
    FUZZ_CHECK(fuzz::OneLine(error), "a message of more than one line: [%s]", error.c_str());
    FUZZ_CHECK(error.rfind("GYRO_", 0) == 0, "a message that does not name its variable: %s", error.c_str());
    if (error.rfind("GYRO_SCORE_SECRET", 0) == 0)
      FUZZ_CHECK(!Shows(error, parts[1], "GYRO_SCORE_SECRET"), "a message shows the secret");
  }
  ExpectSecretHidden(env);
  ExpectValid(env);
  return 0;
}
