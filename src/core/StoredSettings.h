#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {
class Preferences;
}

namespace game {

// The keys the game keeps in the preferences store, and the options string:
// five decimal digits under "Options" (music, difficulty, control scheme,
// orientation, skin), read and written one digit at a time.
class StoredSettings {
 public:
  StoredSettings() = delete;

  static constexpr const char* kOptions = "Options";
  static constexpr const char* kUsername = "Username";
  static constexpr const char* kUserId = "UserId";
  static constexpr const char* kDefaultOptions = "10010";
  // Integer: 1 hides the symbols that stand in for the colours (missing or 0: shown).
  static constexpr const char* kSymbolsOff = "SymbolsOff";
  static std::string ScoreKey(int difficulty) { return "Score" + std::to_string(difficulty); }
  // Integer: 1 once the first-run hint has been shown.
  static constexpr const char* kHintShown = "HintShown";
  // Every key the game keeps, and whether it holds an integer (true) or a
  // text: a stored value of the other kind is dropped when the store is read.
  static std::map<std::string, bool> KeyKinds() {
    return {{kOptions, false},  {kUsername, false},  {kUserId, true},     {kSymbolsOff, true},
            {kHintShown, true}, {ScoreKey(0), true}, {ScoreKey(1), true}, {ScoreKey(2), true}};
  }
  // The keys that hold a credential: the id alone proves the account (its
  // code is made from it), so no trace or log may hold it.
  static std::vector<std::string> SecretKeys() { return {kUserId}; }

  // The digit at `id`, fetched afresh from the store. A string too short for
  // the index, or a character there that is not a digit, throws and so aborts
  // the operation in progress; nothing is written.
  static std::int32_t OptionGet(platform::Preferences& prefs, std::uint8_t id);
  // Stores the whole string again with the character at `id` replaced; returns
  // the new character's code minus 48.
  static std::int32_t OptionChange(platform::Preferences& prefs, std::uint8_t id, char c);
  static std::int32_t OptionChangeValue(platform::Preferences& prefs, std::uint8_t id, std::int32_t valueNew);
  // Info.username from "Username" and every best score from its "Score" key
  // (the empty text and 0 when missing).
  static void LoadAccountAndScores(platform::Preferences& prefs);
  // Toggles: "1" when the stored character is "0", "0" for any other.
  static std::int32_t OptionToggle(platform::Preferences& prefs, std::uint8_t id);
};

}  // namespace game
