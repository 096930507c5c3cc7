// The account and board side of the menu controller: registering a name with
// the score service, taking an account back by its code, the high-score board, and the cleaning of typed names.
#include "core/Info.h"
#include "core/StoredSettings.h"
#include "menu/AccountCode.h"
#include "menu/BannedWords.h"
#include "menu/MainMenu.h"
#include "menu/Payloads.h"
#include "net/MySQL.h"
#include "platform/Engine.h"
#include "platform/Preferences.h"

namespace game {

void MainMenu::UserUpdate() {
  std::string line;
  if (!Info::username.empty()) line = Info::username + "\n";
  if (Info::ScoreBest() >= 1) line += "Best: " + std::to_string(Info::ScoreBest());
  if (platform::Text* t = mainInfo.Get()) t->text = line;
}

void MainMenu::AccountConnectTry(platform::InputField* field) {
  if (field == nullptr) return;
  // The confirm control may come before the field's end of editing: the name
  // sent is always the cleaned one.
  TextValidation(field);
  const std::string name = field->text;
  // Characters, not bytes: a UTF-8 continuation byte starts none.
  std::size_t characters = 0;
  for (unsigned char c : name)
    if ((c & 0xC0) != 0x80) ++characters;
  if (characters < 3) {
    Communique("Name is too short");
    return;
  }
  AccountRequest(name);
}

void MainMenu::AccountRequest(const std::string& name) {
  if (MySQL* client = mySQL.Get()) client->AutorZmiana(name);
}

void MainMenu::AccountCreateTry(const std::string& text) {
  if (PayloadText(text).empty()) {
    // The account window lies under the message: one Return goes back to it.
    Communique("Name already in use");
    return;
  }
  const std::optional<AccountPayload> account = ParseAccountPayload(text);
  if (!account) {
    // Nothing is stored from a payload that is not an account.
    Communique("Error");
    return;
  }
  KeepAccount(account->id, account->name);
  Return();
  HighscoreShow();
}

void MainMenu::KeepAccount(std::int32_t id, const std::string& name) {
  platform::Preferences& prefs = gameObject().engine().Prefs();
  prefs.SetInt(StoredSettings::kUserId, id);
  prefs.SetString(StoredSettings::kUsername, name);
  Info::username = name;
}

void MainMenu::HighscoreShow() {
  if (Info::username.empty()) {
    WindowShow(std::string("Account"));
  } else if (highscoreLoaded) {
    WindowShow(std::string("Highscore"));
  } else {
    // The board opens when the list arrives.
    HighscoreRequest();
  }
}

void MainMenu::HighscoreRequest() {
  // The difficulty may change before the answer comes; the title names the
  // one the board was asked for.
  highscoreDifficulty = Info::difficulty;
  if (MySQL* client = mySQL.Get()) client->WynikLadowanie();
}

void MainMenu::HighscoreLoad(const std::string& text) {
  const std::optional<HighscoreBoard> board = ParseHighscorePayload(text);
  if (!board) {
    // No label, flag or window changes for a payload that is not a board.
    Communique("Error");
    return;
  }
  if (platform::Text* place = textPlace.Get()) place->text = board->place;
  highscoreLoaded = true;
  if (platform::Text* names = textHighscoreName.Get()) names->text = board->names;
  if (platform::Text* scores = textHighscoreScore.Get()) scores->text = board->scores;
  if (platform::Text* title = textHighscoreTitle.Get())
    title->text = highscoreDifficulty < std::size(kDifficultyNames)
                      ? std::string("High scores: ") + kDifficultyNames[highscoreDifficulty]
                      : std::string("High scores");
  if (highscoreRefresh) {
    highscoreRefresh = false;
  } else {
    WindowShow(std::string("Highscore"));
  }
}

void MainMenu::TextValidation(platform::InputField* field) {
  if (field == nullptr) return;
  const std::string cleaned = ValidatedName(field->text);
  if (cleaned != field->text) field->SetTextFromInput(cleaned);
}

bool MainMenu::HasAccount() const {
  return !Info::username.empty() && gameObject().engine().Prefs().GetInt(StoredSettings::kUserId) > 0;
}

void MainMenu::AccountUpdate() {
  const bool has = HasAccount();
  if (platform::GameObject* g = accountNew.Get()) g->SetActive(!has);
  if (platform::GameObject* g = accountKept.Get()) g->SetActive(has);
  if (platform::Text* t = textAccountName.Get()) t->text = has ? Info::username : std::string();
  // The code is a credential: it is in no label while it is hidden.
  if (platform::GameObject* g = accountCode.Get()) g->SetActive(false);
  if (platform::Text* t = textAccountCode.Get()) t->text.clear();
  if (platform::Text* t = textAccountCodeButton.Get()) t->text = kCodeButtonTexts[0];
}

void MainMenu::AccountCodeShow() {
  platform::GameObject* code = accountCode.Get();
  if (code == nullptr || !HasAccount()) return;
  const bool show = !code->ActiveSelf();
  code->SetActive(show);
  if (platform::Text* t = textAccountCode.Get())
    t->text = show ? AccountCode(gameObject().engine().Prefs().GetInt(StoredSettings::kUserId)) : std::string();
  if (platform::Text* t = textAccountCodeButton.Get()) t->text = kCodeButtonTexts[show ? 1 : 0];
  auto& trace = gameObject().engine().GetTrace();
  if (trace.On()) trace.Emit("account-code", {{"shown", show}});
}

void MainMenu::AccountCodeTry(platform::InputField* field) {
  if (field == nullptr || HasAccount()) return;
  const std::optional<std::int32_t> id = AccountCodeId(field->text);
  if (!id) {
    Communique("Error");
    return;
  }
  accountCodeAsked = *id;
  if (MySQL* client = mySQL.Get()) client->AccountLookup(*id);
}

void MainMenu::AccountCodeLoad(const std::string& text) {
  const std::optional<AccountPayload> account = ParseAccountPayload(text);
  const std::int32_t asked = accountCodeAsked;
  accountCodeAsked = 0;
  // Only the account asked for is taken, and never over one this device has.
  if (!account || asked == 0 || account->id != asked || HasAccount()) {
    Communique("Error");
    return;
  }
  KeepAccount(account->id, account->name);
  AccountUpdate();
  UserUpdate();
}

}  // namespace game
