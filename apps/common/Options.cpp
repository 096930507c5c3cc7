/*
 * Turns a command line into a filled GameOptions. Flag, Value and Values each append an entry to
 * one table, and Parse looks every option word up there and hands the words after it to the
 * entry's callback. The callbacks made in AddGameOptions check the text and write straight into
 * the caller's struct, so options before a bad one have already been stored when Parse fails.
 * Errors travel as a false return with the text in `error`; nothing here prints.
 */
#include "Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace app {

void OptionParser::Flag(std::string name, std::function<void()> set) {
  // With a count of 0 the missing-words check in Parse cannot fail, so the empty message is never
  // shown.
  options_.push_back({std::move(name), 0, "", [set = std::move(set)](const std::vector<std::string>&, std::string&) {
                        set();
                        return true;
                      }});
}

void OptionParser::Value(std::string name, std::function<bool(const std::string&, std::string&)> apply) {
  // Built before the next statement moves `name` away.
  std::string missing = name + " needs a value";
  options_.push_back({std::move(name), 1, std::move(missing),
                      [apply = std::move(apply)](const std::vector<std::string>& values, std::string& error) {
                        return apply(values[0], error);
                      }});
}

void OptionParser::Values(std::string name, int count, std::string missing, Apply apply) {
  options_.push_back({std::move(name), count, std::move(missing), std::move(apply)});
}

bool OptionParser::Parse(const std::vector<std::string>& args, std::string& error) const {
  std::vector<std::string> values;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Option* option = nullptr;
    // The search does not stop at a match, so of two entries with one name the later added wins.
    for (const Option& o : options_)
      if (o.name == args[i]) option = &o;
    if (!option) {
      error = "unknown option '" + args[i] + "' (see --help)";
      return false;
    }
    const auto count = static_cast<std::size_t>(option->count);
    // `i` is below args.size(), so the unsigned subtraction cannot wrap. A lone "--dt" gives 1 - 0
    // - 1 = 0, which is less than 1.
    if (args.size() - i - 1 < count) {
      error = option->missing;
      return false;
    }
    // Values are taken as they stand, even when they look like options: after "--script", the word
    // "--bot" is a script name.
    values.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1),
                  args.begin() + static_cast<std::ptrdiff_t>(i + 1 + count));
    i += count;
    if (!option->apply(values, error)) return false;
  }
  return true;
}

bool ParseWhole(const std::string& s, long long lo, long long hi, long long& out) {
  // 19 characters is the length of 9223372036854775807; a minus sign and leading zeros count
  // towards it.
  if (s.empty() || s.size() > 19) return false;
  std::size_t i = s[0] == '-' ? 1 : 0;
  // A lone "-" has no digits for the search to reject, so it is caught by `i == s.size()`.
  if (i == s.size() || s.find_first_not_of("0123456789", i) != std::string::npos) return false;
  // strtoll reports overflow through errno but leaves it alone on success, so an old error must be
  // cleared first. 9999999999999999999 passes the length check and fails here.
  errno = 0;
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  if (errno || v < lo || v > hi) return false;
  out = v;
  return true;
}

void AddGameOptions(OptionParser& p, GameOptions& out) {
  // A whole number in [lo, hi], stored through `store`.
  auto whole = [](const char* name, long long lo, long long hi, const char* expects, auto store) {
    return [=](const std::string& v, std::string& error) {
      long long n = 0;
      if (!ParseWhole(v, lo, hi, n))
        return error = std::string(name) + " expects " + expects + ", got '" + v + "'", false;
      store(n);
      return true;
    };
  };
  auto help = [&out] { out.help = true; };
  p.Flag("--help", help);
  p.Flag("-h", help);
  p.Value("--frames", whole("--frames", 1, 1000000000000LL, "a whole number of 1 or more",
                            [&out](long long n) { out.frames = n; }));
  p.Value("--dt", [&out](const std::string& v, std::string& error) {
    char* end = nullptr;
    const float dt = std::strtof(v.c_str(), &end);
    // `end` stops at the first unused character, so "0.02s" fails. "nan" needs isfinite, as both
    // comparisons are false for it.
    if (v.empty() || *end != '\0' || !std::isfinite(dt) || dt <= 0 || dt > 0.25f)
      return error = "--dt expects seconds per frame above 0 and at most 0.25, got '" + v + "'", false;
    out.dt = dt;
    // Typing the default 0.02 leaves `dt` unchanged, so only this tells the two cases apart.
    out.dtGiven = true;
    return true;
  });
  p.Value("--seed", whole("--seed", 0, 9223372036854775807LL, "a whole number from 0 up",
                          [&out](long long n) { out.seed = static_cast<unsigned long long>(n); }));
  p.Value("--prefs", [&out](const std::string& v, std::string& error) {
    out.prefs = v;
    return v.empty() ? (error = "--prefs expects a file name", false) : true;
  });
  p.Value("--scene", [&out](const std::string& v, std::string& error) {
    if (v != "menu" && v != "game") return error = "--scene expects 'menu' or 'game', got '" + v + "'", false;
    out.scene = v;
    out.run.scene = v == "menu" ? scenes::kMenuScene : scenes::kGameScene;
    return true;
  });
  p.Value("--script", [&out](const std::string& v, std::string&) {
    out.script = v;
    return true;
  });
  p.Value("--trace", [&out](const std::string& v, std::string& error) {
    out.trace = v;
    return v.empty() ? (error = "--trace expects a file name or '-'", false) : true;
  });
  p.Value("--record", [&out](const std::string& v, std::string& error) {
    out.record = v;
    return v.empty() ? (error = "--record expects a file name", false) : true;
  });
  p.Value("--difficulty", whole("--difficulty", 0, 2, "0 (easy), 1 (medium) or 2 (hard)",
                                [&out](long long n) { out.run.difficulty = static_cast<int>(n); }));
  p.Value("--control", whole("--control", 0, 1, "0 (screen zones) or 1 (swipes)",
                             [&out](long long n) { out.run.control = static_cast<int>(n); }));
  p.Flag("--bot", [&out] { out.run.bot = true; });
  p.Flag("--wait-for-input", [&out] { out.run.waitForInput = true; });
  p.Flag("--fps", [&out] { out.fps = true; });
}

}  // namespace app
