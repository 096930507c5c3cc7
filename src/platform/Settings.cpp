#include "platform/Settings.h"

#include "platform/JsonDepth.h"

#include "platform/Quoted.h"

#include <nlohmann/json.hpp>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
#include <utility>

namespace platform {

namespace {

// A bad value is quoted in a message only this far: the line stays short
// whatever the file holds.
std::string Excerpt(const std::string& text, std::size_t most = 40) {
  return text.size() <= most ? text : text.substr(0, most) + "...";
}

constexpr double kMaxTimeoutSeconds = 3600;

struct FieldName {
  const char* key;
  const char* variable;
};

// In the order of Settings::Field.
const FieldName kNames[] = {
    {"scoreUrl", "GYRO_SCORE_URL"},       {"scoreSecret", "GYRO_SCORE_SECRET"}, {"caFile", "GYRO_CA_FILE"},
    {"httpTimeout", "GYRO_HTTP_TIMEOUT"}, {"tutorialUrl", "GYRO_TUTORIAL_URL"}, {"network", "GYRO_NETWORK"},
};

std::string KnownKeys() {
  std::string keys;
  for (const FieldName& name : kNames) {
    keys += (keys.empty() ? "" : ", ") + std::string(name.key);
  }
  return keys;
}

std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    return home;
  }
  const passwd* entry = getpwuid(getuid());
  return (entry != nullptr && entry->pw_dir != nullptr) ? entry->pw_dir : ".";
}

// "" when url is an acceptable address, otherwise what was wrong with it.
// The part after the scheme must start with a host; a port, when given, is
// 1 to 65535. allowQuery admits "?" and "#" (a video link may need them).
// The host and the port of "host[:port]", a bracketed IPv6 host's own colons
// left alone; false when no port is given.
bool SplitAuthority(const std::string& authority, std::string& host, std::string& port) {
  host = authority;
  port.clear();
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) {
    return false;
  }
  host = authority.substr(0, colon);
  port = authority.substr(colon + 1);
  return true;
}

bool IsPort(const std::string& port) {
  bool digits = !port.empty() && port.size() <= 5;
  for (char c : port) {
    digits = digits && c >= '0' && c <= '9';
  }
  return digits && std::atoi(port.c_str()) >= 1 && std::atoi(port.c_str()) <= 65535;
}

std::string UrlProblem(const std::string& url, bool httpsOnly, bool allowQuery) {
  const std::string lowered = Lowered(url);
  std::size_t hostStart = 0;
  if (lowered.rfind("https://", 0) == 0) {
    hostStart = 8;
  } else if (!httpsOnly && lowered.rfind("http://", 0) == 0) {
    hostStart = 7;
  } else {
    return httpsOnly ? "an https:// address" : "an http:// or https:// address";
  }
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
      return "an address without spaces or control characters";
    }
  }
  if (!allowQuery && url.find_first_of("?#") != std::string::npos) {
    return "an address without a query or fragment";
  }
  const std::size_t hostEnd = url.find_first_of("/?#", hostStart);
  std::string host, port;
  const bool portGiven = SplitAuthority(
      url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart), host, port);
  if (host.empty() || host.find('@') != std::string::npos) {
    return "an address with a host name";
  }
  if (portGiven && !IsPort(port)) {
    return "an address whose port is a number from 1 to 65535";
  }
  return {};
}

std::string FormatSeconds(double seconds) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << seconds;
  return out.str();
}

// A plain decimal number, read the same whatever the process's locale.
bool ParseSeconds(const std::string& text, double& seconds) {
  if (text.empty() || text.find_first_not_of("0123456789.+-eE") != std::string::npos) {
    return false;
  }
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  in >> seconds;
  return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

bool IsReadableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

}  // namespace

Settings::Settings() : httpTimeout(15), network(NetworkOverride::Auto) {
  for (std::string& source : sources) {
    source = "default";
  }
}

std::string Settings::DefaultPath() {
  // Relative values are invalid by the XDG rules and are ignored.
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const std::string base =
      (configHome != nullptr && configHome[0] == '/') ? std::string(configHome) : HomeDirectory() + "/.config";
  return base + "/gyrotube/settings.json";
}

std::string Settings::SetPageOrigin(const std::string& origin) {
  const std::string problem = UrlProblem(origin, false, false);
  if (!problem.empty()) {
    return "the page's origin '" + origin + "' is not " + problem;
  }
  scoreUrl = origin;
  sources[kScoreUrl] = "page";
  return {};
}

std::string Settings::Apply(Field field, const std::string& value, const std::string& source) {
  // One step a field: each stores a good value and returns what was
  // expected of a bad one. A switch rather than a table of member pointers,
  // which UBSan's bounds check misreads.
  std::string expected = [&] {
    switch (field) {
      case kScoreUrl: return SetScoreUrl(value);
      case kScoreSecret: return SetScoreSecret(value);
      case kCaFile: return SetCaFile(value);
      case kHttpTimeout: return SetHttpTimeout(value);
      case kTutorialUrl: return SetTutorialUrl(value);
      case kNetwork: return SetNetwork(value);
      case kFieldCount: break;
    }
    return std::string("a known setting");
  }();
  if (expected.empty()) {
    sources[field] = source;
    return {};
  }
  if (field == kScoreUrl || field == kTutorialUrl) {
    expected += ", got " + Quoted(value);
  }
  return "expected " + expected;
}

std::string Settings::SetScoreUrl(const std::string& value) {
  std::string base = value;
  while (base.size() > 8 && base.back() == '/') {
    base.pop_back();
  }
  // The empty text unsets the address: there is no built-in service.
  std::string expected = base.empty() ? std::string() : UrlProblem(base, true, false);
  if (expected.empty()) {
    scoreUrl = base;
  }
  return expected;
}

std::string Settings::SetScoreSecret(const std::string& value) {
  bool ok = value.size() == 12;
  for (char c : value) {
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
  }
  if (!ok && !value.empty()) {
    // Never the value itself: it may be the real secret, mistyped.
    return "12 ASCII letters and digits (the value given, not shown, has " + std::to_string(value.size()) +
           " characters" + (value.size() == 12 ? ", not all of them letters or digits)" : ")");
  }
  scoreSecret = value;
  return {};
}

std::string Settings::SetCaFile(const std::string& value) {
  if (!value.empty() && !IsReadableFile(value))
    return "a readable certificate file, and " + Quoted(value) + " is not one";
  caFile = value;
  return {};
}

std::string Settings::SetHttpTimeout(const std::string& value) {
  double seconds = 0;
  if (!ParseSeconds(value, seconds) || !(seconds > 0 && seconds <= kMaxTimeoutSeconds)) {
    return "a number of seconds above 0 and at most " + FormatSeconds(kMaxTimeoutSeconds) + ", got " + Quoted(value);
  }
  httpTimeout = seconds;
  return {};
}

std::string Settings::SetTutorialUrl(const std::string& value) {
  // The empty text unsets it, as by default: How to play opens the built-in guide.
  std::string expected = value.empty() ? std::string() : UrlProblem(value, false, true);
  if (expected.empty()) {
    tutorialUrl = value;
  }
  return expected;
}

std::string Settings::SetNetwork(const std::string& value) {
  static constexpr std::pair<const char*, NetworkOverride> kModes[] = {
      {"auto", NetworkOverride::Auto}, {"on", NetworkOverride::On}, {"off", NetworkOverride::Off}};
  const std::string mode = Lowered(value);
  for (const auto& [name, chosen] : kModes) {
    if (mode == name) {
      network = chosen;
      return {};
    }
  }
  return "auto, on or off, got " + Quoted(value);
}

namespace {

// The settings file as a JSON object. False with the reason in `errors`, or
// with none when there is no file.
bool ReadSettingsFile(const std::string& path, nlohmann::json& document, std::vector<std::string>& errors) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      errors.push_back(path + ": cannot be read: " + std::strerror(errno));
    }
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!S_ISREG(info.st_mode) || !in) {
    errors.push_back(path + ": cannot be read: not a readable file");
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Settings are one flat object; a deeper file is refused as it is read,
  // before a deep document could be built (or printed, which recurses).
  constexpr int kMaxDepth = 8;
  if (JsonDepthExceeds(text, kMaxDepth)) {
    errors.push_back(path + ": not a settings file: nested deeper than " + std::to_string(kMaxDepth) + " levels");
    return false;
  }
  try {
    document = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    // The library's message carries the line and column. A number too large
    // for a double (1E999) comes as an out_of_range error, not a parse_error.
    std::string what = error.what();
    const std::size_t detail = what.find("parse error");
    // Its "last read" quotes the token, which may be the whole file.
    errors.push_back(path +
                     ": not valid JSON: " + Excerpt(detail == std::string::npos ? what : what.substr(detail), 160));
    return false;
  }
  if (!document.is_object()) {
    errors.push_back(path + ": expected a JSON object of settings (" + KnownKeys() + ")");
    return false;
  }
  return true;
}

// A setting's value as the text Apply takes: a string, or for the timeout a
// number of seconds. False with what was expected instead; a secret's value
// is never quoted.
bool SettingText(const nlohmann::json& value, bool seconds, bool secret, std::string& text, std::string& problem) {
  if (value.is_string()) {
    text = value.get<std::string>();
    return true;
  }
  if (seconds && value.is_number()) {
    text = FormatSeconds(value.get<double>());
    return true;
  }
  problem = std::string(seconds ? "expected a number of seconds" : "expected a text") + ", got " +
            (secret ? std::string("a ") + value.type_name() : Excerpt(value.dump()));
  return false;
}

}  // namespace

std::vector<std::string> Settings::LoadFile(const std::string& path) {
  nlohmann::json document;
  std::vector<std::string> errors;
  if (!ReadSettingsFile(path, document, errors)) {
    return errors;
  }
  const std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
  for (const auto& [key, value] : document.items()) {
    const std::string where = path + ": " + Quoted(key);
    int field = 0;
    while (field < kFieldCount && key != kNames[field].key) {
      ++field;
    }
    if (field == kFieldCount) {
      errors.push_back(where + ": unknown setting; expected one of " + KnownKeys());
      continue;
    }
    std::string textValue, problem;
    if (!SettingText(value, field == kHttpTimeout, field == kScoreSecret, textValue, problem)) {
      errors.push_back(where + ": " + problem);
      continue;
    }
    if (field == kCaFile && !textValue.empty() && textValue[0] != '/') {
      textValue = folder + "/" + textValue;
    }
    const std::string error = Apply(static_cast<Field>(field), textValue, "file " + path);
    if (!error.empty()) {
      errors.push_back(where + ": " + error);
    }
  }
  return errors;
}

std::vector<std::string> Settings::LoadEnvironment() {
  return LoadEnvironment([](const char* name) -> const char* { return std::getenv(name); });
}

std::vector<std::string> Settings::LoadEnvironment(const EnvironmentLookup& lookup) {
  std::vector<std::string> errors;
  for (int field = 0; field < kFieldCount; ++field) {
    const char* value = lookup(kNames[field].variable);
    if (value == nullptr || value[0] == '\0') {
      continue;
    }
    const std::string error = Apply(static_cast<Field>(field), value, kNames[field].variable);
    if (!error.empty()) {
      errors.push_back(std::string(kNames[field].variable) + ": " + error);
    }
  }
  return errors;
}

std::vector<std::string> Settings::LoadFileAndEnvironment() {
  std::vector<std::string> errors = LoadFile(DefaultPath());
  for (std::string& error : LoadEnvironment()) {
    errors.push_back(std::move(error));
  }
  return errors;
}

std::string Settings::Set(const std::string& name, const std::string& value) {
  for (int field = 0; field < kFieldCount; ++field) {
    if (name == kNames[field].key) {
      const std::string error = Apply(static_cast<Field>(field), value, "command line");
      return error.empty() ? error : name + ": " + error;
    }
  }
  return Quoted(name) + ": unknown setting; expected one of " + KnownKeys();
}

HttpClient::Options Settings::HttpOptions() const {
  HttpClient::Options options;
  options.caFile = caFile;
  options.timeoutSeconds = httpTimeout;
  options.network = network;
  return options;
}

std::string Settings::Describe() const {
  const char* networkText = network == NetworkOverride::On ? "on" : network == NetworkOverride::Off ? "off" : "auto";
  const std::string values[kFieldCount] = {
      scoreUrl.empty() ? "(not set)" : scoreUrl,
      scoreSecret.empty() ? "(not set)" : "(set)",
      caFile.empty() ? "(system store)" : caFile,
      FormatSeconds(httpTimeout) + " s",
      tutorialUrl,
      networkText,
  };
  std::string out;
  for (int field = 0; field < kFieldCount; ++field) {
    out += std::string(kNames[field].key) + " = " + values[field] + " (" + sources[field] + ")\n";
  }
  return out;
}

}  // namespace platform
