/*
 * Runs the menu: applies the stored options, changes them on a tap, and moves between windows. An
 * option tap goes through an Update method, which checks the value and applies it to the engine,
 * Info and the buttons; Start uses the same methods to apply what is stored. Windows form a stack:
 * WindowShow puts the window being left on activity, and Return shows the top entry and removes
 * it. The flags returnBlock, highscoreLoaded and highscoreRefresh are shared with the account and
 * board code, and decide when going back is allowed and when the board is asked for again.
 */
#include "menu/MainMenu.h"

#include "core/Controller.h"
#include "core/Info.h"
#include "core/StoredSettings.h"
#include "hud/Interface.h"
#include "hud/Music.h"

#include "platform/Engine.h"
#include "platform/Preferences.h"
#include "platform/Settings.h"

#include <algorithm>
#include <stdexcept>

namespace game {

namespace {

platform::Engine& EngineOf(const MainMenu& m) { return m.gameObject().engine(); }

// A value of an option outside its table: refused before anything is set, so
// a broken options string never leaves a half-applied option behind.
void CheckValue(const char* option, std::int32_t value, std::size_t count) {
  if (value < 0 || static_cast<std::size_t>(value) >= count)
    throw std::out_of_range(std::string("the ") + option + " option has no value " + std::to_string(value));
}

// An old value of -1 means that no button was selected before, as at the menu start.
void CheckOld(const char* option, std::int32_t old, std::size_t count) {
  if (old != -1) CheckValue(option, old, count);
}

}  // namespace

// ---- menu start --------------------------------------------------------------

void MainMenu::Start() {
  platform::Engine& engine = EngineOf(*this);
  platform::Preferences& prefs = engine.Prefs();
  engine.GetTime().targetFrameRate = 50;
  // The main window counts as the current one from the start, so the first WindowShow hides it and
  // puts it on the stack.
  windowOld = windowMain;
  // Scaled time stands still in the menu; Play sets it back to 1.
  engine.GetTime().timeScale = 0;
  // Each step that reads a digit stands alone: a bad digit aborts its own
  // step only, and the rest of the start still runs.
  auto step = [&engine](const char* what, auto&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      engine.ReportError(what, e.what());
    }
  };
  // First run: the defaults are stored before the steps below read them. The three windows are
  // then shown in turn, each covering the one before, so the player sees Orientation first and
  // Return leads back through Controls and Difficulty to the main window.
  if (!prefs.HasKey(StoredSettings::kOptions)) {
    prefs.SetString(StoredSettings::kOptions, StoredSettings::kDefaultOptions);
    for (const char* name : {"Difficulty", "Controls", "Orientation"})
      step("menu start", [&] { WindowShow(std::string(name)); });
  }
  step("menu start: music", [&] { MusicUpdate(OptionGet(0)); });
  step("menu start: difficulty", [&] { DifficultyUpdate(OptionGet(1), -1); });
  step("menu start: controls", [&] { ControlUpdate(OptionGet(2), -1); });
  step("menu start: orientation", [&] { OrientationUpdate(OptionGet(3), -1); });
  step("menu start: symbols", [&] { SymbolsUpdate(prefs.GetInt(StoredSettings::kSymbolsOff)); });
  step("menu start: skin", [&] {
    const std::int32_t skin = OptionGet(4);
    // Checked before the value is narrowed to a byte and SkinAssign uses it.
    CheckValue("skin", skin, playerSkins.size());
    skinChoosen = static_cast<std::uint8_t>(skin);
    SkinAssign();
  });
  Interface::colorEnter = colorImage;
  Interface::colorEnterText = colorText;
  // Must come before UserUpdate, which builds its line from the user name and the best score.
  StoredSettings::LoadAccountAndScores(prefs);
  UserUpdate();
  // A store that had to be mended is told of once, on the first menu start.
  if (prefs.TakeLoadNotice()) {
    const std::string& aside = prefs.CorruptCopyPath();
    if (prefs.Load() == platform::Preferences::LoadResult::Restored) {
      Communique("Your saved progress could not be read; it was restored from a backup");
    } else if (prefs.Load() == platform::Preferences::LoadResult::Unreadable) {
      Communique(kUnsavedText);
    } else {
      // Only the file name is shown. Without a "/" rfind gives npos, and npos + 1 is 0, so the
      // whole text is kept.
      Communique("Your saved progress could not be read; it was reset; the old file is kept as " +
                 aside.substr(aside.rfind('/') + 1));
    }
  }
}

void MainMenu::Update() {
  // The back key is ignored while returnBlock is set, which the score service client does around
  // its requests.
  if (!returnBlock && EngineOf(*this).GetInput().escapePressed) Return();
}

// ---- options -----------------------------------------------------------------

std::int32_t MainMenu::OptionGet(std::uint8_t id) { return StoredSettings::OptionGet(EngineOf(*this).Prefs(), id); }

// The argument's type picks the overload: a char comes here and an std::int32_t goes to the next
// one, so '1' and 1 take different paths into the store.
std::int32_t MainMenu::OptionChange(std::uint8_t id, char c) {
  return StoredSettings::OptionChange(EngineOf(*this).Prefs(), id, c);
}

std::int32_t MainMenu::OptionChange(std::uint8_t id, std::int32_t valueNew) {
  return StoredSettings::OptionChangeValue(EngineOf(*this).Prefs(), id, valueNew);
}

std::int32_t MainMenu::OptionChange(std::uint8_t id) {
  return StoredSettings::OptionToggle(EngineOf(*this).Prefs(), id);
}

void MainMenu::Music() { MusicUpdate(OptionChange(0)); }

void MainMenu::Symbols() {
  platform::Preferences& prefs = EngineOf(*this).Prefs();
  // Any stored value but 0 counts as off, so 5 becomes 0, and 0 becomes 1.
  const std::int32_t off = prefs.GetInt(StoredSettings::kSymbolsOff) != 0 ? 0 : 1;
  prefs.SetInt(StoredSettings::kSymbolsOff, off);
  SymbolsUpdate(off);
}

void MainMenu::SymbolsUpdate(std::int32_t off) {
  // Any value but 0 hides them, as the game scene reads it.
  if (platform::Text* t = textSymbols.Get()) t->text = kSymbolsTexts[off != 0 ? 1 : 0];
}

// Brings the sound, the button and the music object in line with the value. The object is kept
// across scene loads, so a later menu start finds it in Controller::music and makes no second one;
// switching off destroys it.
void MainMenu::MusicUpdate(std::int32_t value) {
  CheckValue("music", value, 2);
  platform::Engine& engine = EngineOf(*this);
  engine.SetAudioPaused(value != 1);
  if (platform::Image* icon = iconMusic.Get(); icon && static_cast<std::size_t>(value) < spriteMusic.size())
    icon->sprite = spriteMusic[static_cast<std::size_t>(value)];
  if (platform::Text* t = textMusic.Get()) t->text = kMusicTexts[value == 1 ? 1 : 0];
  // The type needs its namespace here, because inside the class Music names the method.
  game::Music* music = Controller::music.Get();
  if (value == 1 && !music) {
    platform::GameObject* tmpl = musicObject.Get();
    if (!tmpl) throw std::logic_error("the menu has no music template");
    platform::GameObject& clone = engine.Clone(*tmpl);
    engine.KeepOnLoad(clone);
    Controller::music = clone.GetComponent<game::Music>();
  } else if (value != 1 && music) {
    engine.Destroy(music->gameObject());
  }
}

// The update comes before the store, so an id outside the table throws and is never saved.
// Choosing the current difficulty again returns early and causes no reload of the board.
void MainMenu::Difficulty(std::int32_t id) {
  const std::int32_t old = OptionGet(1);
  if (id == old) return;
  DifficultyUpdate(id, old);
  OptionChange(1, id);
  // A board already loaded belongs to the old difficulty, so it is marked for a reload, which
  // Return starts. With none loaded there is nothing to mark: HighscoreShow will ask for one
  // anyway.
  highscoreRefresh = highscoreLoaded;
  UserUpdate();
}

void MainMenu::DifficultyUpdate(std::int32_t value, std::int32_t old) {
  // Guards both the narrowing to a byte and the look-up in kDifficultyTexts below.
  CheckValue("difficulty", value, 3);
  CheckOld("difficulty", old, 3);
  Info::difficulty = static_cast<std::uint8_t>(value);
  ImageColorUpdate(buttonsDifficulty, value, old);
  if (platform::Text* t = textDifficulty.Get()) t->text = kDifficultyTexts[value];
}

// Picking the current value again is harmless: old and new are then the same button, and
// ImageColorUpdate paints the selected colour last.
void MainMenu::Control(std::int32_t id) {
  ControlUpdate(id, OptionGet(2));
  OptionChange(2, id);
}

void MainMenu::ControlUpdate(std::int32_t value, std::int32_t old) {
  CheckValue("control", value, 2);
  CheckOld("control", old, 2);
  Info::control = static_cast<std::uint8_t>(value);
  ImageColorUpdate(buttonsControl, value, old);
  if (platform::Image* picture = imagePhone.Get(); picture && static_cast<std::size_t>(value) < spritePhone.size())
    picture->sprite = spritePhone[static_cast<std::size_t>(value)];
}

void MainMenu::Orientation(std::int32_t id) {
  OrientationUpdate(id, OptionGet(3));
  OptionChange(3, id);
}

void MainMenu::OrientationUpdate(std::int32_t value, std::int32_t old) {
  CheckValue("orientation", value, 3);
  CheckOld("orientation", old, 3);
  // The option value is not the engine's code: values 0, 1 and 2 become 3, 1 and 5. UI::Beginning
  // tests for the 1.
  EngineOf(*this).SetOrientation(kOrientationCodes[value]);
  ImageColorUpdate(buttonsOrientation, value, old);
}

void MainMenu::ImageColorUpdate(const std::vector<platform::Ref<platform::Image>>& images, std::int32_t value,
                                std::int32_t old) {
  // Both indices are checked before either button is painted.
  CheckValue("button", value, images.size());
  CheckOld("button", old, images.size());
  // The previous button is painted first, so that when old equals value the button still ends in
  // the selected colour.
  if (old >= 0)
    if (platform::Image* previous = images[static_cast<std::size_t>(old)].Get()) previous->color = Interface::colorExit;
  if (platform::Image* selected = images[static_cast<std::size_t>(value)].Get()) selected->color = colorSelect;
  Interface::ImageColor(colorSelect);
}

void MainMenu::Play() {
  platform::Engine& engine = EngineOf(*this);
  // Undoes the zero time scale set by Start, without which scaled time would stand still in the
  // game scene.
  engine.GetTime().timeScale = 1;
  engine.LoadScene(1);
  if (game::Music* m = Controller::music.Get()) m->MusicChange(1);
}

void MainMenu::Quit() { EngineOf(*this).Quit(); }

// Works on a copy with A to Z lowered, so the scheme matches in any case. The copy has the same
// length, so an index found in it also fits the original, which is the text that gets opened.
bool MainMenu::OpenableUrl(const std::string& url) {
  std::string lower(url.size(), ' ');
  std::transform(url.begin(), url.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  // Index of the first character after the scheme, where the host must begin.
  std::size_t rest = 0;
  if (lower.rfind("https://", 0) == 0) {
    rest = 8;
  } else if (lower.rfind("http://", 0) == 0) {
    rest = 7;
  } else {
    return false;
  }
  if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#') return false;  // no host
  // Spaces, quotes and control characters have no place in an address; an
  // opener that splits or interprets them would see something else.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '\\' || c == '`' || c == '<' || c == '>') return false;
  return true;
}

// An address that fails the check is dropped without a message or a trace entry.
void MainMenu::OpenChecked(const std::string& url) {
  if (!OpenableUrl(url)) return;
  platform::Engine& engine = EngineOf(*this);
  auto& trace = engine.GetTrace();
  if (trace.On()) trace.Emit("open-url", {{"url", url}});
  engine.OpenUrl(url);
}

// Without an address the game's own guide window stands in for the video.
void MainMenu::VideoTutorial() {
  // With neither an address nor a guide window, the call below gets an empty text, which
  // OpenableUrl refuses, so nothing happens.
  if (tutorialUrl.empty() && canvas.Get() && canvas.Get()->transform().Find(kGuideWindow)) {
    WindowShow(kGuideWindow);
    return;
  }
  OpenChecked(tutorialUrl);
}

void MainMenu::BoardPage() {
  // The page lives on the service the score client posts to; with no
  // address set there is no page to open.
  const platform::Settings* settings = EngineOf(*this).GetSettings();
  if (settings == nullptr || !settings->HasScoreUrl()) return;
  OpenChecked(settings->ScoreUrl() + "/board");
}

// ---- windows -----------------------------------------------------------------

void MainMenu::WindowShow(platform::GameObject* window) {
  // Communique passes its window reference straight in, so an empty one ends here as an exception.
  if (!window) throw std::invalid_argument("WindowShow: no such window");
  platform::Engine& engine = EngineOf(*this);
  auto& trace = engine.GetTrace();
  if (trace.On()) trace.Emit("window", {{"name", window->Name()}});
  window->SetActive(true);
  // The account window is filled afresh each time it is shown, which also hides a code left
  // visible earlier.
  if (window->Name() == "Account") AccountUpdate();
  if (platform::GameObject* current = windowOld.Get()) {
    current->SetActive(false);
    // A window already on the stack is being returned to, so the one being left is not kept. From
    // main to Highscore the stack gains main; on the way back main is found there, Highscore is
    // not added, and Return then removes main.
    const bool stacked =
        std::any_of(activity.begin(), activity.end(),
                    [window](const platform::Ref<platform::GameObject>& w) { return w.Get() == window; });
    if (!stacked) activity.emplace_back(current);
  }
  if (platform::GameObject* button = buttonReturn.Get()) {
    const platform::GameObject* main = windowMain.Get();
    const platform::GameObject* message = communiqueWindow.Get();
    // Read after the switch above, so the states are the new ones: no return button over the main
    // window or a message.
    button->SetActive(!(main && main->ActiveSelf()) && !(message && message->ActiveSelf()));
  }
  windowOld = window;
  Interface::PointerExit();
}

// Finds the window by its object name under the canvas; a missing canvas or window throws, which
// Start catches step by step.
void MainMenu::WindowShow(const std::string& name) {
  platform::GameObject* root = canvas.Get();
  if (!root) throw std::logic_error("the menu has no canvas");
  platform::Transform* child = root->transform().Find(name);
  if (!child) throw std::out_of_range("the menu has no window named \"" + name + "\"");
  WindowShow(&child->gameObject());
}

// With an empty stack there is nowhere to go back to, and no board reload is started either.
void MainMenu::Return() {
  if (activity.empty()) return;
  const platform::Ref<platform::GameObject> top = activity.back();
  // A window destroyed under the stack counts as absent: it is dropped, and
  // the current window stays.
  if (platform::GameObject* w = top.Get()) WindowShow(w);
  // Compared with Unchecked(), because Get() gives null for a destroyed window and could not pick
  // out its entry.
  auto it = std::find_if(activity.begin(), activity.end(), [&top](const platform::Ref<platform::GameObject>& w) {
    return w.Unchecked() == top.Unchecked();
  });
  if (it != activity.end()) activity.erase(it);
  // Starts the reload that Difficulty marked. If a request is running, the mark stays for a later
  // Return; HighscoreLoad clears it when a valid board arrives, and then opens no window.
  if (!returnBlock && highscoreRefresh) HighscoreRequest();
}

// A toggle, not a setter: calls must come in pairs, or going back stays blocked.
void MainMenu::ReturnBlock() { returnBlock = !returnBlock; }

// The message is a window like the others, so the one it covers goes on the stack and a Return
// brings it back.
void MainMenu::Communique(const std::string& tekst) {
  platform::Engine& engine = EngineOf(*this);
  auto& trace = engine.GetTrace();
  if (trace.On()) trace.Emit("menu-message", {{"text", tekst}});
  if (platform::Text* label = communique.Get()) label->text = tekst;
  WindowShow(communiqueWindow.Get());
}

void MainMenu::CommuniqueClose() {
  if (!returnBlock) Return();
}

void MainMenu::PointerEnter(platform::Image* image) { Interface::PointerEnter(image); }
void MainMenu::PointerExit() { Interface::PointerExit(); }

}  // namespace game
