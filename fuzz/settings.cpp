// The game's settings file and environment: every problem is one line naming
// its source, what is said does not depend on the secret (so it cannot show
// it), Describe() shows it only as set or not, and every value a source left
// in place is one its own rules accept again.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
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
      {"scoreUrl", s.ScoreUrl()},       {"scoreSecret", s.ScoreSecret()},
      {"caFile", s.CaFile()},           {"httpTimeout", Seconds(s.HttpTimeout())},
      {"tutorialUrl", s.TutorialUrl()}, {"network", networks[static_cast<int>(s.Network())]},
  };
  for (const auto& entry : values) {
    const char* name = entry.first;
    const std::string& value = entry.second;
    // No tutorial address is the default, which no source sets (How to play
    // then opens the built-in guide).
    if (std::string(name) == "tutorialUrl" && value.empty()) continue;
    const std::string error = fresh.Set(name, value);
    FUZZ_CHECK(error.empty(), "%s was left at a value its own rules refuse: %s", name, error.c_str());
  }
  FUZZ_CHECK(s.HttpTimeout() > 0 && s.HttpTimeout() <= 3600, "timeout %g", s.HttpTimeout());
}

// Another secret of the same length, valid where the first is valid: what is
// said about a secret must not depend on anything else in it.
std::string Other(const std::string& secret) {
  std::string other = secret;
  const bool plain = std::all_of(secret.begin(), secret.end(), [](char c) { return std::isalnum(c & 0xFF); });
  for (char& c : other) c = !plain ? '-' : c == 'a' ? 'b' : 'a';
  return other;
}

// Describe() names the secret only as set or not set.
void ExpectSecretHidden(const Settings& s) {
  const std::string text = s.Describe();
  const std::size_t line = text.find("scoreSecret = ");
  FUZZ_CHECK(line != std::string::npos, "Describe() without the secret's line");
  const std::string rest = text.substr(line + 14, text.find('\n', line) - line - 14);
  FUZZ_CHECK(rest.rfind("(set) (", 0) == 0 || rest.rfind("(not set) (", 0) == 0, "Describe() shows [%s]", rest.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = fuzz::Bytes(data, size);
  const std::string file = fuzz::ScratchFolder() + "/settings.json";
  fuzz::WriteFile(file, bytes);

  Settings s;
  for (const std::string& error : s.LoadFile(file)) {
    FUZZ_CHECK(fuzz::OneLine(error), "a message of more than one line: [%s]", error.c_str());
    FUZZ_CHECK(error.rfind(file + ": ", 0) == 0, "a message that does not name the file: %s", error.c_str());
  }
  ExpectSecretHidden(s);
  ExpectValid(s);

  // The messages about a file with another secret in it are the same.
  nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
  if (document.is_object() && document.contains("scoreSecret") && document["scoreSecret"].is_string()) {
    const std::string written = document.dump();
    document["scoreSecret"] = Other(document["scoreSecret"].get<std::string>());
    fuzz::WriteFile(file, written);
    const auto errors = Settings().LoadFile(file);
    fuzz::WriteFile(file, document.dump());
    FUZZ_CHECK(Settings().LoadFile(file) == errors, "what is said depends on the secret");
  }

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
  const auto lookup = [&](const char* name) -> const char* {
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (std::string_view(name) == names[i]) return parts[i].c_str();
    return nullptr;
  };
  const auto errors = env.LoadEnvironment(lookup);
  for (const std::string& error : errors) {
    FUZZ_CHECK(fuzz::OneLine(error), "a message of more than one line: [%s]", error.c_str());
    FUZZ_CHECK(error.rfind("GYRO_", 0) == 0, "a message that does not name its variable: %s", error.c_str());
  }
  parts[1] = Other(parts[1]);
  FUZZ_CHECK(Settings().LoadEnvironment(lookup) == errors, "what is said depends on the secret");
  ExpectSecretHidden(env);
  ExpectValid(env);
  return 0;
}
