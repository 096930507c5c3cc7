/*
 * Reads and rewrites single characters of the options string in the preferences store, and copies
 * the account name and best scores from there into Info. No option is cached here: a read fetches
 * the string again, and a change writes all of it back with the other characters kept.
 */
#include "core/StoredSettings.h"

#include "core/Info.h"
#include "core/Rozszerzenia.h"

#include "platform/Preferences.h"

#include <stdexcept>

namespace game {

namespace {
char StoredChar(platform::Preferences& prefs, std::uint8_t id) {
  const std::string options = prefs.GetString(StoredSettings::kOptions);
  if (id >= options.size())
    throw std::out_of_range("the options string \"" + options + "\" has no digit " + std::to_string(id));
  return options[id];
}
}  // namespace

std::int32_t StoredSettings::OptionGet(platform::Preferences& prefs, std::uint8_t id) {
  const char c = StoredChar(prefs, id);
  if (c < '0' || c > '9') throw std::out_of_range("option " + std::to_string(id) + " is not a digit");
  return c - 48;
}

std::int32_t StoredSettings::OptionChange(platform::Preferences& prefs, std::uint8_t id, char c) {
  // ReplaceAt throws for an index past the end before SetString runs, so a failed change writes
  // nothing.
  const std::string updated = Rozszerzenia::ReplaceAt(prefs.GetString(kOptions), id, c);
  prefs.SetString(kOptions, updated);
  return c - 48;
}

std::int32_t StoredSettings::OptionChangeValue(platform::Preferences& prefs, std::uint8_t id, std::int32_t valueNew) {
  // OptionChange takes any character, so the range is checked here: 12 would otherwise be stored
  // as '<' (48 + 12 = 60).
  if (valueNew < 0 || valueNew > 9)
    throw std::out_of_range("option value " + std::to_string(valueNew) + " is not a digit");
  return OptionChange(prefs, id, static_cast<char>(48 + valueNew));
}

void StoredSettings::LoadAccountAndScores(platform::Preferences& prefs) {
  Info::username = prefs.GetString(kUsername);
  for (std::size_t i = 0; i < Info::scoresBest.size(); ++i)
    Info::scoresBest[i] = prefs.GetInt(ScoreKey(static_cast<int>(i)));
}

std::int32_t StoredSettings::OptionToggle(platform::Preferences& prefs, std::uint8_t id) {
  return OptionChange(prefs, id, StoredChar(prefs, id) == '0' ? '1' : '0');
}

}  // namespace game
