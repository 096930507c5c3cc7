// The score service's config file: any text either stops the start with one
// line naming the file and the line, or gives settings that, written back as
// a config file, read in again as the same settings.
#include <cstdlib>
#include <map>

#include "Fuzz.h"
#include "Settings.h"

namespace {

// Drives both the clearing of the environment and the comparison after the rewrite, so a setting
// left out of this list is neither cleared nor compared.
const char* const kNames[] = {
    "secret",
    "secret-file",
    "listen",
    "port",
    "tls-cert",
    "tls-key",
    "trust-forwarded-for",
    "backend",
    "data-dir",
    "sqlite-sync",
    "pg",
    "db-connections",
    "threads",
    "top",
    "register-per-hour",
    "list-per-minute",
    "max-body",
    "max-header",
    "read-timeout",
    "write-timeout",
    "keep-alive-timeout",
    "keep-alive-max",
    "access-log",
};

scores::Settings LoadConfig(const std::string& file) {
  // A named, writable string, because argv takes char* and not const char*; it has to outlive the
  // Load call that reads through the pointer.
  std::string config = "--config=" + file;
  char program[] = "gyrotube-scores";
  char* argv[] = {program, config.data(), nullptr};
  return scores::Settings::Load(2, argv);
}

std::map<std::string, std::string> Values(const scores::Settings& s) {
  std::map<std::string, std::string> values;
  for (const char* name : kNames) values[name] = s.Get(name);
  return values;
}

// The typed readers refuse with one line or give a value in range.
void ExpectTypedReaders(const scores::Settings& s) {
  // The range 1 to 100 belongs to this check: a value outside it, such as port = 8080, has to end
  // in a SettingsError and not come back as a number. Any other exception type escapes and ends
  // the run.
  for (const char* name : {"port", "threads", "top", "max-body"}) {
    try {
      const long value = s.Int(name, 1, 100);
      FUZZ_CHECK(value >= 1 && value <= 100, "%s read as %ld", name, value);
    } catch (const scores::SettingsError& e) {
      FUZZ_CHECK(fuzz::OneLine(e.what()), "refused without one line: [%s]", e.what());
    }
  }
  for (const char* name : {"access-log", "trust-forwarded-for"}) {
    try {
      s.Bool(name);
    } catch (const scores::SettingsError& e) {
      FUZZ_CHECK(fuzz::OneLine(e.what()), "refused without one line: [%s]", e.what());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A static initializer, so the variables are cleared once per process, before the first Load,
  // and a value inherited from the shell cannot mix with the fuzzed file's.
  static const bool clean = [] {
    for (const char* name : kNames) {
      std::string variable = "GYROTUBE_SCORES_";
      // Dashes become underscores and letters upper case: tls-cert gives GYROTUBE_SCORES_TLS_CERT.
      for (const char* c = name; *c; ++c) variable += *c == '-' ? '_' : static_cast<char>(std::toupper(*c));
      unsetenv(variable.c_str());
    }
    unsetenv("GYROTUBE_SCORES_CONFIG");
    return true;
  }();
  (void)clean;
  const std::string file = fuzz::ScratchFolder() + "/scores.conf";
  fuzz::WriteFile(file, fuzz::Bytes(data, size));

  scores::Settings s;
  try {
    s = LoadConfig(file);
  } catch (const scores::SettingsError& e) {
    const std::string message = e.what();
    FUZZ_CHECK(fuzz::OneLine(message), "refused without one line: [%s]", message.c_str());
    FUZZ_CHECK(message.rfind(file + ":", 0) == 0, "the message does not name the file: %s", message.c_str());
    return 0;
  }
  const auto values = Values(s);
  std::string written;
  // Every name is written, even one with an empty value, so the reader must also take a line with
  // nothing after the equals sign.
  for (const auto& [name, value] : values) written += name + " = " + value + "\n";
  fuzz::WriteFile(file, written);
  scores::Settings again;
  try {
    again = LoadConfig(file);
  } catch (const scores::SettingsError& e) {
    FUZZ_CHECK(false, "written back, refused: %s", e.what());
  }
  for (const auto& entry : Values(again)) {
    const std::string &name = entry.first, &value = entry.second;
    // at() finds every name, since both maps are filled from kNames.
    FUZZ_CHECK(values.at(name) == value, "written back, %s reads [%s] for [%s]", name.c_str(), value.c_str(),
               values.at(name).c_str());
  }

  ExpectTypedReaders(s);
  return 0;
}
