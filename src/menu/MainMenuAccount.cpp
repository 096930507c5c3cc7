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

// The score service client is not part of the game yet: there is no board to
// ask for, so the request changes nothing.
void MainMenu::HighscoreRequest() {}

}  // namespace game
