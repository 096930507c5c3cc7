#pragma once
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Render.h"
#include "platform/Ui.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace game {

class MySQL;

// The menu scene's controller: the menu start, the options, the window stack
// and its back key, the skin chooser, and the user line, account and board of
// the score service. One per load of the menu scene; what outlives it lives
// in Info, Interface and the music object.
class MainMenu : public platform::SceneComponent<MainMenu> {
 public:
  // Set in the scene.
  std::vector<platform::Ref<platform::GameObject>> activity;  // the window stack, top last
  platform::Color colorImage{1, 1, 1, 1};
  platform::Color colorText{1, 1, 1, 1};
  platform::Color colorSelect{1, 1, 1, 1};
  platform::Ref<platform::GameObject> buttonReturn;
  std::vector<platform::Ref<platform::Image>> buttonsControl;  // entry v: the button of option value v
  std::vector<platform::Ref<platform::Image>> buttonsDifficulty;
  std::vector<platform::Ref<platform::Image>> buttonsOrientation;
  platform::Ref<platform::Image> iconMusic;
  platform::Ref<platform::Image> imagePhone;
  std::vector<platform::SpritePtr> spriteMusic;  // 0 off, 1 on
  std::vector<platform::SpritePtr> spritePhone;  // by control scheme
  platform::Ref<platform::Text> textDifficulty;
  platform::Ref<platform::Text> textHighscoreName;
  platform::Ref<platform::Text> textHighscoreScore;
  platform::Ref<platform::Text> textHighscoreTitle;  // names the difficulty the board shows
  platform::Ref<platform::Text> mainInfo;
  platform::Ref<platform::Text> textPlace;
  platform::Ref<platform::Text> textSkinPrice;
  platform::Ref<platform::Text> textSymbols;   // the label of the symbols option
  platform::Ref<platform::Text> textMusic;     // the music button's label, which says on or off
  platform::Ref<platform::GameObject> canvas;  // its direct children are the windows
  platform::Ref<platform::Text> communique;
  platform::Ref<platform::GameObject> communiqueWindow;
  platform::MaterialPtr materialBlack;
  platform::Ref<platform::GameObject> musicObject;               // template of the music object
  std::vector<platform::Ref<platform::GameObject>> playerSkins;  // ball model templates, skin k at k
  platform::Ref<MySQL> mySQL;
  platform::Ref<platform::GameObject> skinParent;  // template of one carousel slot
  platform::Ref<platform::GameObject> windowMain;
  // The account window's two faces: without an account, a name to create or
  // a code to take an account back by; with one, its name and, on a tap,
  // its code with the warning.
  platform::Ref<platform::GameObject> accountNew;
  platform::Ref<platform::GameObject> accountKept;
  platform::Ref<platform::Text> textAccountName;
  platform::Ref<platform::GameObject> accountCode;  // the code and its warning, hidden until the tap
  platform::Ref<platform::Text> textAccountCode;
  platform::Ref<platform::Text> textAccountCodeButton;
  // Where the tutorial video is: a setting of the installation. Only http and
  // https addresses are ever opened; with none, "How to play" opens the
  // window named kGuideWindow instead.
  std::string tutorialUrl;
  static constexpr const char* kGuideWindow = "Guide";

  // The difficulty descriptions, by option value.
  // The difficulties' names, by option value, as the buttons and the board's
  // title show them.
  static constexpr const char* kDifficultyNames[3] = {"Easy", "Medium", "Hard"};
  static constexpr const char* kDifficultyTexts[3] = {"Colors doesn't blend", "Two colors can blend",
                                                      "Three colors can blend"};
  // Screen orientation codes of the orientation option's values: landscape
  // left, portrait, automatic rotation.
  static constexpr int kOrientationCodes[3] = {3, 1, 5};

  // The menu start. Every step runs even when an earlier one failed on a bad
  // options string; a value outside its table never reaches Info.
  void Start() override;
  // The back key.
  void Update() override;

  // ---- options
  std::int32_t OptionGet(std::uint8_t id);
  std::int32_t OptionChange(std::uint8_t id, char c);
  std::int32_t OptionChange(std::uint8_t id, std::int32_t valueNew);
  std::int32_t OptionChange(std::uint8_t id);
  void Music();
  void Difficulty(std::int32_t id);
  void Control(std::int32_t id);
  void Orientation(std::int32_t id);
  // Turns the symbols beside the colours off or back on; stored as the
  // integer "SymbolsOff", outside the options string.
  void Symbols();
  static constexpr const char* kSymbolsTexts[2] = {"Symbols: on", "Symbols: off"};
  static constexpr const char* kMusicTexts[2] = {"Music: off", "Music: on"};      // by the music digit
  static constexpr const char* kCodeButtonTexts[2] = {"Show code", "Hide code"};  // by whether it shows
  static constexpr const char* kCodeWarning = "Anyone with this code can use your name";
  // A store whose file can be neither read nor put aside keeps this game's
  // progress in memory only.
  static constexpr const char* kUnsavedText =
      "Your saved progress could not be read; nothing can be saved until it can";
  void Play();
  void Quit();
  void VideoTutorial();

  // ---- windows
  void WindowShow(platform::GameObject* window);
  void Return();
  void ReturnBlock();
  void Communique(const std::string& tekst);
  // The message window's own close control: Return, unless a request runs.
  void CommuniqueClose();
  void PointerEnter(platform::Image* image);
  void PointerExit();

  // ---- skins
  void SkinShow(platform::GameObject* window);
  void SkinMove(std::int32_t direction);
  void SkinChoose(platform::GameObject* slot);

  // ---- user line, account and board
  void UserUpdate();
  // The account window's confirm control, bound with the name field.
  void AccountConnectTry(platform::InputField* field);
  void HighscoreShow();
  // Opens the score service's board page (its address plus "/board") in the
  // platform's browser, under the same check as the tutorial's address.
  void BoardPage();
  // Cleans the name field's text (bound to its end of editing).
  void TextValidation(platform::InputField* field);
  // Puts the account window's face for what is stored, the code hidden;
  // run whenever the window is shown.
  void AccountUpdate();
  // The tap on the account's code button: shows the code, or hides it again.
  void AccountCodeShow();
  // The code field's confirm control: a code whose check digit checks asks
  // the service for the account's name; any other shows "Error". Only a
  // device without an account takes one by its code.
  void AccountCodeTry(platform::InputField* field);
  // True when this device has an account: a name and a number.
  bool HasAccount() const;

  // Read-only views of the private state, for the scene's layout and tests.
  const platform::Ref<platform::GameObject>& WindowOld() const { return windowOld; }
  bool ReturnBlocked() const { return returnBlock; }
  bool HighscoreLoaded() const { return highscoreLoaded; }
  bool HighscoreRefresh() const { return highscoreRefresh; }
  std::uint8_t SkinChoosen() const { return skinChoosen; }
  const std::vector<platform::Ref<platform::GameObject>>& SkinsModel() const { return skinsModel; }

  // True for an address the tutorial button may open: http or https, with a
  // host, and nothing a browser or opener could read as anything else.
  static bool OpenableUrl(const std::string& url);
  // The unlock price of skin `id`: its square times 750.
  static std::int32_t HighscoreRequired(std::int32_t id);

 private:
  // The score service client toggles returnBlock around every request and
  // delivers the payloads to the two receivers below.
  friend class MySQL;

  // Payload receivers, called by the score service client by name only.
  void AccountCreateTry(const std::string& text);
  void HighscoreLoad(const std::string& text);
  // The answer to the look-up of a typed code: id, tab, name, as a new
  // account's answer.
  void AccountCodeLoad(const std::string& text);
  // Stores the account this device now has, for this run and the next.
  void KeepAccount(std::int32_t id, const std::string& name);

  void WindowShow(const std::string& name);
  // Opens `url` if OpenableUrl allows it, traced as open-url.
  void OpenChecked(const std::string& url);
  void MusicUpdate(std::int32_t value);
  void DifficultyUpdate(std::int32_t value, std::int32_t old);
  void ControlUpdate(std::int32_t value, std::int32_t old);
  void OrientationUpdate(std::int32_t value, std::int32_t old);
  void SymbolsUpdate(std::int32_t off);
  void ImageColorUpdate(const std::vector<platform::Ref<platform::Image>>& images, std::int32_t value,
                        std::int32_t old);
  void SkinUpdate();
  void SkinAssign();
  std::int32_t HighscoreRequired() const { return HighscoreRequired(skinChoosen); }
  // Asks the score service client to register `name`.
  void AccountRequest(const std::string& name);
  // Asks the score service client for the board (HighscoreShow, and the
  // reload at Return).
  void HighscoreRequest();

  std::uint8_t highscoreDifficulty = 0;  // of the last board request
  std::int32_t accountCodeAsked = 0;     // the id of the code being looked up; 0 for none
  bool highscoreLoaded = false;
  bool highscoreRefresh = false;
  bool returnBlock = false;
  std::uint8_t skinChoosen = 0;
  std::vector<platform::Ref<platform::GameObject>> skinsModel;
  platform::Ref<platform::GameObject> windowOld;
};

}  // namespace game
