#include "core/Info.h"
#include "menu/MainMenu.h"

namespace game {

void MainMenu::UserUpdate() {
  std::string line;
  if (!Info::username.empty()) line = Info::username + "\n";
  if (Info::ScoreBest() >= 1) line += "Best: " + std::to_string(Info::ScoreBest());
  if (platform::Text* t = mainInfo.Get()) t->text = line;
}

void MainMenu::HighscoreShow() {
  if (Info::username.empty()) {
    WindowShow(std::string("Account"));
  } else if (highscoreLoaded) {
    WindowShow(std::string("Highscore"));
  } else {
    HighscoreRequest();
  }
}

void MainMenu::AccountConnectTry(platform::InputField* field) {
  if (!field) return;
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

// The score service client is not part of the game yet: there is no service
// to send the name to or to ask for the board, so these change nothing.
void MainMenu::AccountRequest(const std::string&) {}
void MainMenu::HighscoreRequest() {}

}  // namespace game
