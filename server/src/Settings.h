#pragma once
// The service's settings. Each comes from, in rising priority: its built-in
// default, the config file (--config, or GYROTUBE_SCORES_CONFIG), the
// environment (GYROTUBE_SCORES_ and the name in capitals with "_" for "-"),
// and the command line (--name=value or --name value).
#include <map>
#include <stdexcept>
#include <string>

namespace scores {

struct SettingsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Settings {
 public:
  // Throws SettingsError for an unknown setting, a missing value or an
  // unreadable config file. `help` is set when --help was asked for.
  static Settings Load(int argc, char** argv);
  static std::string Help();

  bool help = false;
  std::string Get(const std::string& name) const;
  long Int(const std::string& name, long min, long max) const;
  bool Bool(const std::string& name) const;
  void Set(const std::string& name, const std::string& value) { values_[name] = value; }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace scores
