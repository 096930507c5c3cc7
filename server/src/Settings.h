#pragma once
// The service's settings. Each comes from, in rising priority: its built-in
// default, the config file (--config, or GYROTUBE_SCORES_CONFIG), the
// environment (GYROTUBE_SCORES_ and the name in capitals with "_" for "-"),
// and the command line (--name=value or --name value).
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace scores {

// A bad setting, in one line. The messages quote the values they refuse
// (paths, addresses, arguments); a value of any length makes a line of at
// most kMaxLength bytes, its beginning and its end (the reason) kept.
struct SettingsError : std::runtime_error {
  static constexpr std::size_t kMaxLength = 300;
  explicit SettingsError(const std::string& what) : std::runtime_error(Shortened(what)) {}
  static std::string Shortened(const std::string& what) {
    if (what.size() <= kMaxLength) return what;
    return what.substr(0, 200) + " ... " + what.substr(what.size() - (kMaxLength - 205));
  }
};

class Settings {
 public:
  // Throws SettingsError for an unknown setting, a missing value or an
  // unreadable config file. `help` is set when --help was asked for.
  static Settings Load(int argc, char** argv);
  static std::string Help();
  // Every setting's name, in the order of --help.
  static std::vector<std::string> Names();

  bool help = false;
  std::string Get(const std::string& name) const;
  long Int(const std::string& name, long min, long max) const;
  bool Bool(const std::string& name) const;
  void Set(const std::string& name, const std::string& value) { values_[name] = value; }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace scores
