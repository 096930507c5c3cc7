#include "scenes/MenuScene.h"

#include "scenes/Art.h"
#include "scenes/ArtMenu.h"
#include "scenes/GameScene.h"
#include "scenes/MenuMotion.h"
#include "scenes/TrackCatalogue.h"

#include "core/Info.h"
#include "hud/Music.h"
#include "menu/MainMenu.h"
#include "menu/NameKeyboard.h"
#include "net/MySQL.h"

#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Render.h"
#include "platform/Settings.h"
#include "platform/Ui.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace scenes {

using namespace platform;

namespace {

std::string& TutorialUrlSetting() {
  static std::string url = Settings().TutorialUrl();
  return url;
}

// The menu is laid out twice: on a portrait frame 1080 units wide and 1920
// tall, and on a landscape frame 1920 by 1080. The canvas scaler fits the
// frame into the screen, so the short side always spans 1080 units and a
// longer screen only adds margin. One type scale for both (units): the game's
// name 136, window titles 76, the Play label 88, button labels 54, body 46,
// captions 38.
constexpr Vec2 kPortraitFrame{1080, 1920};
constexpr Vec2 kLandscapeFrame{1920, 1080};
constexpr int kTitleSize = 76, kButtonSize = 54, kBodySize = 46, kCaptionSize = 38;

// Opaque: nothing of the backdrop (its stars, the tube) shows through a window.
constexpr Color kPanel{0.06f, 0.07f, 0.15f, 1};
constexpr Color kButton{0.17f, 0.20f, 0.36f, 0.96f};
// The fills a label sits on keep at least 4.5:1 against it (white, or the
// hover's pale gold).
constexpr Color kHover{0.26f, 0.34f, 0.70f, 1};
constexpr Color kHoverText{1, 0.93f, 0.62f, 1};
constexpr Color kSelect{0.72f, 0.30f, 0.05f, 1};
constexpr Color kPlay{0.05f, 0.45f, 0.38f, 1};
constexpr Color kAccent{0.96f, 0.52f, 0.20f, 1};  // text on the dark panels
constexpr Color kText{1, 1, 1, 1};
constexpr Color kSoftText{0.74f, 0.79f, 1, 1};

// Carousel geometry: the ball models have radius kSkinRadius and get a scale
// of 400 in their slots; the carousel's root scales that down to about 1.7
// world units for the centre ball.
constexpr float kCarouselScale = 0.017f;
constexpr float kCarouselFov = 30;
constexpr float kCentreBallRadius = kSkinRadius * 400 * kCarouselScale;

SpritePtr Shape(const char* kind) {
  auto s = std::make_shared<Sprite>();
  s->name = kind;
  s->kind = kind;
  return s;
}

// Keeps the menu laid out for the screen it is on: places every element for
// portrait or landscape whenever the screen changes shape, and keeps the skin
// carousel, its camera and the hit areas over its balls in step with the
// skin window.
class MenuLayout : public SceneComponent<MenuLayout> {
 public:
  struct Place {
    Ref<Transform> node;
    Vec2 portrait, landscape;
  };
  struct Size {
    Ref<UiElement> element;
    Vec2 portrait, landscape;
  };
  Ref<CanvasScaler> scaler;
  Ref<game::MainMenu> menu;
  std::vector<Place> places;
  std::vector<Size> sizes;
  struct FontSize {
    Ref<Text> text;
    int portrait, landscape;
  };
  std::vector<FontSize> fonts;
  // The board's two columns hang from this height (units from the canvas
  // centre), portrait and landscape.
  Ref<Text> boardNames, boardScores;
  Vec2 boardTop{530, 400};
  Ref<Transform> cornerButton;  // the return button sits in the top left corner of the screen
  Ref<GameObject> skinsWindow;
  Ref<GameObject> carouselRoot;
  Ref<Camera> carouselCamera;
  std::vector<Ref<GameObject>> slotButtons;  // hit area of the slot of skin k at k
  Ref<Text> skinName;                        // the centred skin's name
  Ref<GameObject> lockRow;                   // a lock and what unlocks the centred skin, while it is locked
  Ref<Text> lockCaption;
  float carouselPortraitY = 110, carouselLandscapeY = 20;

  void Update() override {
    const Screen& s = gameObject().engine().GetScreen();
    if (s.width != width_ || s.height != height_) Lay(s);
    Carousel(s);
    Board();
  }

 private:
  void Lay(const Screen& s) {
    width_ = s.width;
    height_ = s.height;
    landscape_ = s.width > s.height;
    const Vec2 frame = landscape_ ? kLandscapeFrame : kPortraitFrame;
    CanvasScaler* sc = scaler.Get();
    if (!sc) return;
    sc->referenceResolution = frame;
    // Fit the whole frame: match the side that leaves the smaller scale.
    sc->matchWidthOrHeight = static_cast<float>(s.width) / frame.x < static_cast<float>(s.height) / frame.y ? 0 : 1;
    for (const Place& p : places)
      if (Transform* t = p.node.Get()) {
        const Vec2 at = landscape_ ? p.landscape : p.portrait;
        t->localPosition = {at.x, at.y, 0};
      }
    for (const Size& z : sizes)
      if (UiElement* e = z.element.Get()) e->size = landscape_ ? z.landscape : z.portrait;
    for (const FontSize& f : fonts)
      if (Text* t = f.text.Get()) t->fontSize = landscape_ ? f.landscape : f.portrait;
    if (Transform* corner = cornerButton.Get()) {
      const float scale = sc->ScaleFactor(static_cast<float>(s.width), static_cast<float>(s.height));
      const float halfW = static_cast<float>(s.width) / scale / 2, halfH = static_cast<float>(s.height) / scale / 2;
      // 40 units from the corner, and never under 18 pixels on a narrow phone.
      const float inset = 70 + std::max(40.0f, 18 / scale);
      corner->localPosition = {-halfW + inset, halfH - inset, 0};
    }
  }

  // The columns share their bottom edge, which keeps their rows in line (see
  // the board's construction); the edge is put where a block of that many
  // lines, at an estimated line height, starts at the board's top. A wrong
  // estimate moves the block a little, never the rows against each other.
  void Board() {
    Text* names = boardNames.Get();
    Text* scores = boardScores.Get();
    if (!names || !scores) return;
    const std::size_t lines = static_cast<std::size_t>(std::count(scores->text.begin(), scores->text.end(), '\n')) + 1;
    const float height = static_cast<float>(lines) * static_cast<float>(scores->fontSize) * 1.2f;
    const float top = landscape_ ? boardTop.y : boardTop.x;
    for (Text* column : {names, scores}) {
      column->size.y = height;
      column->transform().localPosition.y = top - height / 2;
    }
  }

  // How the carousel's camera sees the screen.
  struct CarouselView {
    float w, h, aspect, tanHalf, scale;
  };

  void Carousel(const Screen& s) {
    GameObject* window = skinsWindow.Get();
    const bool shown = window && window->ActiveInHierarchy();
    if (GameObject* root = carouselRoot.Get()) root->SetActive(shown);
    Camera* camera = carouselCamera.Get();
    if (!camera) return;
    camera->gameObject().SetActive(shown);
    if (!shown) return;
    const CarouselView view = PlaceCarouselCamera(s, *camera);
    // The balls turn slowly while the game clock stands still.
    const float spin = 35.0f * gameObject().engine().GetTime().unscaledDeltaTime;
    game::MainMenu* m = menu.Get();
    if (!m) return;
    ShowChosenSkin(*m);
    PlaceSlots(*m, *camera, view, spin);
  }

  CarouselView PlaceCarouselCamera(const Screen& s, Camera& camera) const {
    // Far enough back that the balls next to the centre one show whole.
    const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
    const float aspect = w / h, tanHalf = std::tan(kCarouselFov * 0.5f * 3.14159265f / 180.0f);
    const float halfWidth = landscape_ ? 10.6f : 6.8f;
    const float distance = halfWidth / (tanHalf * aspect);
    const CanvasScaler* sc = scaler.Get();
    const float scale = sc ? sc->ScaleFactor(w, h) : 1;
    // The carousel's centre sits at this height of the canvas (units from its centre).
    const float ndcY = (landscape_ ? carouselLandscapeY : carouselPortraitY) * scale / (h / 2);
    camera.fieldOfView = kCarouselFov;
    camera.transform().localPosition = {0, -ndcY * distance * tanHalf, -distance};
    return {w, h, aspect, tanHalf, scale};
  }

  // The centred skin's name, and while it is locked what unlocks it.
  void ShowChosenSkin(const game::MainMenu& m) {
    if (Text* label = skinName.Get(); label && m.SkinChoosen() < m.playerSkins.size())
      if (GameObject* skin = m.playerSkins[m.SkinChoosen()].Get()) {
        // The templates are named "Skin <name>".
        const std::string& n = skin->Name();
        label->text = n.rfind("Skin ", 0) == 0 ? n.substr(5) : n;
      }
    if (GameObject* row = lockRow.Get()) {
      const std::int32_t price = game::MainMenu::HighscoreRequired(m.SkinChoosen());
      const bool locked = game::Info::ScoreBestAll() < price;
      row->SetActive(locked);
      if (Text* caption = lockCaption.Get(); caption && locked)
        caption->text = "Locked: score " + std::to_string(price) + " in a run";
    }
  }

  // Turns each slot's ball and lays its hit area over it.
  void PlaceSlots(game::MainMenu& m, const Camera& camera, const CarouselView& v, float spin) {
    const auto& slots = m.SkinsModel();
    for (std::size_t k = 0; k < slotButtons.size(); ++k) {
      GameObject* button = slotButtons[k].Get();
      if (!button) continue;
      GameObject* slot = k < slots.size() ? slots[k].Get() : nullptr;
      button->SetActive(slot != nullptr);
      if (!slot) continue;
      if (slot->transform().ChildCount() > 0) slot->transform().Child(0).Rotate(kUp, spin, Transform::Space::World);
      // Where the slot's ball is on screen, in canvas units.
      const Vec3 rel = slot->transform().Position() - camera.transform().Position();
      if (rel.z <= 0.1f) continue;
      const float f = slot->transform().localScale.x;
      const float x = rel.x / (rel.z * v.tanHalf * v.aspect) * (v.w / 2) / v.scale;
      const float y = rel.y / (rel.z * v.tanHalf) * (v.h / 2) / v.scale;
      const float r = kCentreBallRadius * f / (rel.z * v.tanHalf) * (v.h / 2) / v.scale;
      button->transform().localPosition = {x, y, 0};
      if (auto* image = button->GetComponent<Image>()) image->size = {2 * r, 2 * r};
      // A ball that runs off the screen's side takes no tap and no focus
      // (a ring round it would be half out of sight): the arrows bring it in.
      // Neighbours' circles touch at most, so a tap is never in doubt.
      const float halfW = v.w / 2 / v.scale - 16 / v.scale;
      button->SetActive(std::abs(x) + r <= halfW);
    }
  }

  int width_ = -1, height_ = -1;
  bool landscape_ = false;
};

// The guide's lines that follow the options: the controls of the device in
// use and the scheme chosen, and the colour rule of the chosen difficulty,
// shown with the gates' colours and shapes (from the catalogue).
class GuideView : public SceneComponent<GuideView> {
 public:
  struct Swatch {
    Ref<Image> disc;
    std::vector<Ref<Image>> units;
  };
  bool keyboard = false;
  Ref<Text> aim, controls, rule;
  std::vector<Swatch> swatches;
  std::vector<Ref<Text>> signs;

  void Update() override {
    if (game::Info::difficulty != difficulty_ || game::Info::control != control_) Apply();
  }

  void Apply() {
    difficulty_ = game::Info::difficulty;
    control_ = game::Info::control;
    if (Text* t = controls.Get())
      t->text = keyboard        ? "Left and right arrows turn the tube, Space flips the ball across."
                : control_ == 0 ? "Tap the left or right of the screen to turn, the middle to flip."
                                : "Swipe left or right to turn, up to flip.";
    const Rule shown = RuleOf(difficulty_);
    if (Text* t = rule.Get()) t->text = shown.text;
    for (std::size_t k = 0; k < swatches.size() && k < shown.codes.size(); ++k) ShowSwatch(swatches[k], shown.codes[k]);
    // Easy shows the three gates side by side; the others a sum.
    for (const Ref<Text>& sign : signs)
      if (Text* t = sign.Get()) t->gameObject().SetActive(difficulty_ != 0);
  }

 private:
  // The colour rule of a difficulty: its words, and the mixes that show it.
  struct Rule {
    std::vector<int> codes;
    std::string text;
  };

  // The catalogue's colour names and colours, read once: the file does not
  // change while the game runs. One that fails to load leaves them empty
  // (the game scene reports it).
  static const Catalogue& GuideCatalogue() {
    static const Catalogue catalogue = [] {
      Catalogue c;
      std::string error;
      if (!LoadCatalogue(CataloguePath(), c, error)) c = Catalogue{};
      return c;
    }();
    return catalogue;
  }

  static Rule RuleOf(int difficulty) {
    const Catalogue& catalogue = GuideCatalogue();
    auto name = [&catalogue](int code) { return catalogue.colors[static_cast<std::size_t>(code)].name; };
    if (difficulty == 0)
      return {{1, 3, 9}, "Gates dye the ball: it takes the colour of the last gate it rolls through."};
    if (difficulty == 1)
      return {{1, 9, 10},
              "Two different gates blend: " + name(1) + " and " + name(9) + " make " + name(10) +
                  ". A third colour turns the ball white."};
    return {{2, 9, 11},
            "Up to three units blend, two of a colour at most: two " + name(1) + " and one " + name(9) + " make " +
                name(11) + ". Too much turns the ball white."};
  }

  // A mix's disc in its colour, with the shape of each of its units.
  static void ShowSwatch(const Swatch& swatch, int code) {
    if (Image* disc = swatch.disc.Get()) disc->color = GuideCatalogue().colors[static_cast<std::size_t>(code)].color;
    // Units of each primary in the mix code (count 0 + 3 count 1 + 9 count 2).
    std::vector<int> units;
    for (int p = 0, c = code; p < 3; ++p, c /= 3)
      for (int n = 0; n < c % 3; ++n) units.push_back(p);
    const float width = 42.0f * static_cast<float>(units.size());
    for (std::size_t u = 0; u < swatch.units.size(); ++u) {
      Image* shape = swatch.units[u].Get();
      if (!shape) continue;
      shape->gameObject().SetActive(u < units.size());
      if (u >= units.size()) continue;
      shape->sprite = MakeSymbolSprite(units[u]);
      shape->transform().localPosition = {-width / 2 + 21 + 42.0f * static_cast<float>(u), 0, 0};
    }
  }

  int difficulty_ = -1, control_ = -1;
};

// Makes the menu's elements and records where each goes.
class Builder {
 public:
  Builder(Engine& engine, game::MainMenu& menu, MenuLayout& layout) : e_(engine), menu_(&menu), layout_(layout) {}

  GameObject& Node(const std::string& name, Transform& parent, Vec2 portrait, Vec2 landscape) {
    GameObject& o = e_.CreateObject(name, &parent);
    o.transform().localPosition = {portrait.x, portrait.y, 0};
    layout_.places.push_back({o.transform(), portrait, landscape});
    return o;
  }

  Text& Label(const std::string& name, Transform& parent, const std::string& text, int fontSize, Color color,
              Vec2 portrait, Vec2 landscape, Vec2 boxPortrait, Vec2 boxLandscape) {
    GameObject& o = Node(name, parent, portrait, landscape);
    Text& t = o.AddComponent<Text>();
    t.text = text;
    t.fontSize = fontSize;
    t.color = color;
    t.size = boxPortrait;
    layout_.sizes.push_back({&t, boxPortrait, boxLandscape});
    return t;
  }

  Image& Panel(const std::string& name, Transform& parent, Vec2 portrait, Vec2 landscape, Vec2 sizePortrait,
               Vec2 sizeLandscape) {
    GameObject& o = Node(name, parent, portrait, landscape);
    Image& image = o.AddComponent<Image>();
    image.color = kPanel;
    image.sprite = panel_;
    image.raycastTarget = false;
    image.size = sizePortrait;
    layout_.sizes.push_back({&image, sizePortrait, sizeLandscape});
    return image;
  }

  // A window: a direct child of the canvas, inactive unless it is the main
  // one, with its panel and title.
  GameObject& Window(const std::string& name, Transform& canvas, const std::string& title, bool panel = true) {
    GameObject& w = e_.CreateObject(name, &canvas);
    w.SetActive(false);
    if (panel) Panel("Panel", w.transform(), {0, 20}, {0, -20}, {980, 1320}, {1560, 900});
    if (!title.empty()) {
      Text& t = Label("Title", w.transform(), title, kTitleSize, kText, {0, 590}, {0, 345}, {900, 110}, {1200, 110});
      t.bold = true;
    }
    return w;
  }

  // A button bound to a menu operation. Its image lights up under the
  // pointer; its label is the child "Text".
  Image& Button(const std::string& name, Transform& parent, const std::string& label, Vec2 portrait, Vec2 landscape,
                Vec2 sizePortrait, Vec2 sizeLandscape, std::function<void(game::MainMenu&)> action,
                int fontSize = kButtonSize, Color color = kButton) {
    GameObject& o = Node(name, parent, portrait, landscape);
    Image& image = o.AddComponent<Image>();
    image.color = color;
    image.sprite = rounded_;
    image.size = sizePortrait;
    layout_.sizes.push_back({&image, sizePortrait, sizeLandscape});
    PressShade(o, image, sizePortrait, sizeLandscape);
    if (!label.empty()) {
      GameObject& l = e_.CreateObject("Text", &o.transform());
      Text& t = l.AddComponent<Text>();
      t.text = label;
      t.fontSize = fontSize;
      t.color = kText;
      t.bold = true;
      t.size = sizePortrait * Vec2(0.9f, 0.8f);
      layout_.sizes.push_back({&t, sizePortrait * Vec2(0.9f, 0.8f), sizeLandscape * Vec2(0.9f, 0.8f)});
    }
    Bind(o, image, std::move(action));
    return image;
  }

  // A round button with a picture instead of a label.
  Image& IconButton(const std::string& name, Transform& parent, const SpritePtr& icon, Vec2 portrait, Vec2 landscape,
                    float diameter, std::function<void(game::MainMenu&)> action) {
    GameObject& o = Node(name, parent, portrait, landscape);
    Image& image = o.AddComponent<Image>();
    image.color = kButton;
    image.sprite = circle_;
    image.size = {diameter, diameter};
    PressShade(o, image, {diameter, diameter}, {diameter, diameter});
    GameObject& i = e_.CreateObject("Icon", &o.transform());
    Image& picture = i.AddComponent<Image>();
    picture.sprite = icon;
    picture.size = {diameter * 0.55f, diameter * 0.55f};
    picture.raycastTarget = false;
    Bind(o, image, std::move(action));
    return image;
  }

  // The shade a button takes while pressed: its first child, so it lies over
  // the button's fill and under its label or icon.
  void PressShade(GameObject& button, const Image& fill, Vec2 portrait, Vec2 landscape) {
    GameObject& o = e_.CreateObject("Press", &button.transform());
    Image& shade = o.AddComponent<Image>();
    shade.sprite = fill.sprite;
    shade.color = {0, 0, 0, 0};
    shade.size = portrait;
    shade.raycastTarget = false;
    layout_.sizes.push_back({&shade, portrait, landscape});
    pressShades_.push_back({&button, &shade});
  }

  struct ShadeOf {
    Ref<GameObject> button;
    Ref<Image> shade;
  };
  std::vector<ShadeOf> pressShades_;

  // A clear hit area (`highlight` false) takes clicks only: lighting it up
  // would paint it over what it lies on.
  void Bind(GameObject& o, Image& image, std::function<void(game::MainMenu&)> action, bool highlight = true) {
    auto& events = o.AddComponent<PointerEvents>();
    Ref<game::MainMenu> menu = menu_;
    Ref<Image> imageRef(&image);
    events.onClick = [menu, action = std::move(action)] {
      if (game::MainMenu* m = menu.Get()) action(*m);
    };
    if (!highlight) return;
    events.onPointerEnter = [menu, imageRef] {
      if (game::MainMenu* m = menu.Get()) m->PointerEnter(imageRef.Get());
    };
    events.onPointerExit = [menu] {
      if (game::MainMenu* m = menu.Get()) m->PointerExit();
    };
  }

  // Opens the direct child of the canvas named `window`.
  static std::function<void(game::MainMenu&)> Open(const std::string& window) {
    return [window](game::MainMenu& m) {
      GameObject* canvas = m.canvas.Get();
      Transform* w = canvas ? canvas->transform().Find(window) : nullptr;
      m.WindowShow(w ? &w->gameObject() : nullptr);
    };
  }

  Engine& e_;
  Ref<game::MainMenu> menu_;
  MenuLayout& layout_;
  SpritePtr rounded_ = Shape("rounded"), circle_ = Shape("circle"), panel_ = Shape("panel");
};

// How to play, for when no tutorial address is set.
void BuildGuide(Builder& b, Engine& engine, Transform& canvas, bool keyboard) {
  GameObject& guide = b.Window(game::MainMenu::kGuideWindow, canvas, "How to play");
  auto& view = guide.AddComponent<GuideView>();
  view.keyboard = keyboard;
  view.aim = &b.Label("guideAim", guide.transform(),
                      "Roll as far as you can: turn the tube so that the ball never stands over a hole.", kBodySize,
                      kText, {0, 440}, {-380, 170}, {880, 170}, {700, 170});
  view.controls = &b.Label("guideControls", guide.transform(), "", kBodySize, kAccent, {0, 270}, {-380, -5}, {880, 120},
                           {700, 150});
  view.rule =
      &b.Label("guideRule", guide.transform(), "", kBodySize, kSoftText, {0, 90}, {400, 140}, {880, 190}, {680, 280});
  // Gate colours and what they blend into: a disc each with its shape.
  for (int k = 0; k < 3; ++k) {
    const auto f = static_cast<float>(k);
    GameObject& disc = b.Node("guideSwatch", guide.transform(), {-260 + 260 * f, -110}, {160 + 240 * f, -90});
    Image& image = disc.AddComponent<Image>();
    image.sprite = b.circle_;
    image.size = {150, 150};
    image.raycastTarget = false;
    GuideView::Swatch sw{&image, {}};
    for (int u = 0; u < 3; ++u) {
      GameObject& unit = engine.CreateObject("Symbol", &disc.transform());
      Image& shape = unit.AddComponent<Image>();
      shape.size = {48, 48};
      shape.raycastTarget = false;
      sw.units.emplace_back(&shape);
    }
    view.swatches.push_back(sw);
  }
  view.signs = {
      &b.Label("guidePlus", guide.transform(), "+", kTitleSize, kText, {-130, -110}, {280, -90}, {60, 90}, {60, 90}),
      &b.Label("guideMakes", guide.transform(), "=", kTitleSize, kText, {130, -110}, {520, -90}, {60, 90}, {60, 90})};
  b.Label("guideFinish", guide.transform(),
          "A finish ring shows its target colour and shapes. Reach it in that colour for a Boost: any other is Bad.",
          kBodySize, kText, {0, -360}, {-380, -230}, {880, 230}, {700, 230});
  view.Apply();
}

// The keys on screen: a window of their own, opened from beside either
// field. Rows of eight upright (a key of 52 pixels on a phone), of ten lying
// down; the shift, space, erase and done keys below them.
game::NameKeyboard& BuildScreenKeys(Builder& b, Transform& canvas, game::MainMenu& menu) {
  GameObject& keysWindow = b.Window("Keys", canvas, "Type");
  auto& screenKeys = keysWindow.AddComponent<game::NameKeyboard>();
  screenKeys.menu = &menu;
  {
    Image& back = b.Panel("TypedBack", keysWindow.transform(), {0, 440}, {0, 235}, {760, 130}, {760, 100});
    back.color = {0.12f, 0.14f, 0.26f, 1};
    back.sprite = b.rounded_;
    screenKeys.typed = &b.Label("textKeysTyped", keysWindow.transform(), "", kBodySize, kText, {0, 440}, {0, 235},
                                {700, 110}, {700, 90});
    screenKeys.typedColor = kText;
    Ref<game::NameKeyboard> keys(&screenKeys);
    constexpr int kColumns = 8, kColumnsL = 10;
    const Vec2 pitch{120, 125}, pitchL{130, 100}, key{108, 115}, keyL{120, 90};
    const float top = 280, topL = 110;
    const auto at = [&](float column, float line, int columns, Vec2 p, float y) {
      return Vec2((column - static_cast<float>(columns - 1) / 2) * p.x, y - line * p.y);
    };
    // Key n's place in rows of `columns`.
    const auto cell = [&](int n, int columns, Vec2 p, float y) {
      const int column = n % columns, line = n / columns;
      return at(static_cast<float>(column), static_cast<float>(line), columns, p, y);
    };
    auto label = [&](Image& button) -> Text* {
      Transform* t = button.transform().Find("Text");
      return t ? t->gameObject().GetComponent<Text>() : nullptr;
    };
    const std::string chars = game::NameKeyboard::kKeys;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      const char c = chars[i];
      const int n = static_cast<int>(i);
      Image& k = b.Button(
          std::string("Key:") + c, keysWindow.transform(), std::string(1, c), cell(n, kColumns, pitch, top),
          cell(n, kColumnsL, pitchL, topL), key, keyL,
          [keys, c](game::MainMenu&) {
            if (game::NameKeyboard* kb = keys.Get()) kb->Type(c);
          },
          kBodySize);
      if (i == 0) screenKeys.firstKey = k.gameObject();
      if (Text* t = label(k); t && std::isalpha(static_cast<unsigned char>(c))) screenKeys.keys.emplace_back(t);
    }
    // The bottom row spans the rows' width: shift, a wide space, erase and
    // done.
    struct Wide {
      const char* name;
      const char* label;
      float from, to;  // fractions of the rows' width
      std::function<void(game::NameKeyboard&)> action;
    };
    const Wide bottom[] = {
        {"Key:Shift", "ABC", 0, 0.25f, [](game::NameKeyboard& k) { k.Shift(); }},
        {"Key:Space", "Space", 0.25f, 0.55f, [](game::NameKeyboard& k) { k.Type(' '); }},
        {"Key:Erase", "Erase", 0.55f, 0.775f, [](game::NameKeyboard& k) { k.Erase(); }},
        {"Key:Done", "Done", 0.775f, 1, [](game::NameKeyboard& k) { k.Done(); }},
    };
    const auto lines = [&](int columns) {
      const std::size_t rows =
          (chars.size() + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns);
      return static_cast<float>(rows);
    };
    for (const Wide& w : bottom) {
      const float mid = (w.from + w.to) / 2, span = w.to - w.from;
      const auto place = [&](int columns, Vec2 p, float y) {
        return at(mid * static_cast<float>(columns) - 0.5f, lines(columns), columns, p, y);
      };
      const auto size = [&](int columns, Vec2 p, Vec2 k) {
        return Vec2(span * static_cast<float>(columns) * p.x - (p.x - k.x), k.y);
      };
      Image& k = b.Button(
          w.name, keysWindow.transform(), w.label, place(kColumns, pitch, top), place(kColumnsL, pitchL, topL),
          size(kColumns, pitch, key), size(kColumnsL, pitchL, keyL),
          [keys, action = w.action](game::MainMenu&) {
            if (game::NameKeyboard* kb = keys.Get()) action(*kb);
          },
          kCaptionSize);
      if (std::string(w.name) == "Key:Shift") screenKeys.shiftLabel = label(k);
    }
  }
  return screenKeys;
}

// An option's button, upright and lying down.
constexpr Vec2 kOption{620, 150}, kOptionL{420, 150};

// The sky, the camera inside the backdrop's tube, and the skin carousel
// with its own camera.
struct MenuCameras {
  Camera& camera;
  GameObject& carousel;
  Camera& carouselCamera;
  GameObject& slotTemplate;
};

MenuCameras BuildMenuCameras(Engine& engine) {
  // The menu's sky has no stars: they would sit on the text.
  if (Transform* stars = MakeBackground(engine).transform().Find("Stars")) stars->gameObject().SetActive(false);
  GameObject& cameraObject = engine.CreateObject("Main Camera");
  auto& camera = cameraObject.AddComponent<Camera>();
  camera.isMain = true;
  camera.cullingMask = ~(1u << kBallLayer);
  camera.background = kSkyColor;
  camera.farClip = 60;
  // Inside the backdrop's tube, above its axis and looking a little up, so
  // the ball rolls along the bottom of the screen under the buttons and the
  // glow stands behind the title; the rings sink into the night before they
  // reach it.
  cameraObject.transform().localPosition = {0, 0.55f, 0};
  cameraObject.transform().SetLocalEulerAngles({-9, 0, 0});
  camera.fogStart = 4.5f;
  camera.fogEnd = 11.0f;

  // The carousel: its own camera draws the ball models' layer over the sky.
  GameObject& carousel = engine.CreateObject("Carousel");
  carousel.transform().localScale = {kCarouselScale, kCarouselScale, kCarouselScale};
  GameObject& carouselCameraObject = engine.CreateObject("Carousel Camera");
  auto& carouselCamera = carouselCameraObject.AddComponent<Camera>();
  carouselCamera.cullingMask = 1u << kBallLayer;
  carouselCamera.clearDepthOnly = true;
  carouselCamera.depth = 1;
  carouselCamera.fieldOfView = kCarouselFov;
  carouselCamera.farClip = 200;
  carouselCameraObject.SetActive(false);
  GameObject& slotTemplate = engine.CreateTemplate("skinParent", &carousel.transform());
  return {camera, carousel, carouselCamera, slotTemplate};
}

struct MainWindow {
  GameObject& window;
  Text& info;
};

MainWindow BuildMainWindow(Builder& b, Engine& engine, Transform& canvas, game::MainMenu& menu) {
  const Vec2 wide{460, 150}, wideL{420, 130};
  GameObject& main = b.Window("Main", canvas, "", false);
  main.SetActive(true);
  Text& name =
      b.Label("Name", main.transform(), "GYROTUBE", 136, kText, {0, 660}, {-480, 230}, {1000, 170}, {860, 170});
  name.bold = true;
  b.Label("Tagline", main.transform(), "Roll. Turn. Flip.", kCaptionSize, kSoftText, {0, 555}, {-480, 125}, {900, 60},
          {800, 60});
  Text& info =
      b.Label("mainInfo", main.transform(), "", kBodySize, kText, {0, 440}, {-480, 10}, {900, 120}, {800, 120});
  b.Button(
      "Play", main.transform(), "Play", {0, 230}, {-480, -200}, {640, 200}, {600, 190},
      [](game::MainMenu& m) { m.Play(); }, 88, kPlay);
  struct Entry {
    const char* name;
    const char* label;
    std::function<void(game::MainMenu&)> action;
  };
  const Entry grid[] = {
      {"WindowShow:Difficulty", "Difficulty", Builder::Open("Difficulty")},
      {"WindowShow:Controls", "Controls", Builder::Open("Controls")},
      {"WindowShow:Orientation", "Screen", Builder::Open("Orientation")},
      {"SkinShow:Skins", "Skins",
       [](game::MainMenu& m) {
         GameObject* c = m.canvas.Get();
         Transform* w = c ? c->transform().Find("Skins") : nullptr;
         m.SkinShow(w ? &w->gameObject() : nullptr);
       }},
      {"HighscoreShow", "High scores", [](game::MainMenu& m) { m.HighscoreShow(); }},
      {"VideoTutorial", "How to play", [](game::MainMenu& m) { m.VideoTutorial(); }},
  };
  for (std::size_t i = 0; i < std::size(grid); ++i) {
    const std::size_t column = i % 2, line = i / 2;
    const float col = static_cast<float>(column), row = static_cast<float>(line);
    b.Button(grid[i].name, main.transform(), grid[i].label, {-250 + 500 * col, -10 - 190 * row},
             {250 + 460 * col, 240 - 160 * row}, wide, wideL, grid[i].action);
  }
  Image& music = b.Button("Music", main.transform(), "", {-250, -580}, {250, -240}, wide, wideL,
                          [](game::MainMenu& m) { m.Music(); });
  {
    // The icon at the button's left, the words starting a fixed gap after
    // it: "Music: off" is longer than "Music: on", and centred words would
    // run into the icon. Both fit the narrower, landscape button (420 units).
    constexpr float kIconSize = 80, kIconX = -148, kGap = 20, kWordsWidth = 290;
    GameObject& icon = engine.CreateObject("iconMusic", &music.transform());
    icon.transform().localPosition = {kIconX, 0, 0};
    Image& image = icon.AddComponent<Image>();
    image.size = {kIconSize, kIconSize};
    image.raycastTarget = false;
    image.sprite = MakeMusicIcon(true);
    menu.iconMusic = &image;
    GameObject& l = engine.CreateObject("Text", &music.transform());
    l.transform().localPosition = {kIconX + kIconSize / 2 + kGap + kWordsWidth / 2, 0, 0};
    Text& t = l.AddComponent<Text>();
    t.text = "Music: on";
    t.fontSize = kButtonSize;
    t.bold = true;
    t.size = {kWordsWidth, 120};
    t.align = TextAlign::Left;
    menu.textMusic = &t;
  }
  b.Button("Quit", main.transform(), "Quit", {250, -580}, {710, -240}, wide, wideL,
           [](game::MainMenu& m) { m.Quit(); });
  return {main, info};
}

// Returns the line that describes the chosen difficulty.
Text& BuildDifficultyWindow(Builder& b, Engine& engine, Transform& canvas, game::MainMenu& menu, MenuLayout& layout) {
  GameObject& difficulty = b.Window("Difficulty", canvas, "Difficulty");
  const auto& levels = game::MainMenu::kDifficultyNames;
  for (int v = 0; v < 3; ++v) {
    const auto f = static_cast<float>(v);
    menu.buttonsDifficulty.emplace_back(&b.Button("Difficulty:" + std::to_string(v), difficulty.transform(), levels[v],
                                                  {0, 300 - 180 * f}, {-470 + 470 * f, 20}, kOption, kOptionL,
                                                  [v](game::MainMenu& m) { m.Difficulty(v); }));
  }
  Text& difficultyText = b.Label("textDifficulty", difficulty.transform(), "", kBodySize, kSoftText, {0, -240},
                                 {0, -200}, {860, 120}, {1200, 100});
  // Shapes beside the colours, for players who cannot tell them apart.
  Image& symbols = b.Button("Symbols", difficulty.transform(), "", {0, -430}, {0, -330}, kOption, kOptionL,
                            [](game::MainMenu& m) { m.Symbols(); });
  {
    GameObject& l = engine.CreateObject("Text", &symbols.transform());
    Text& t = l.AddComponent<Text>();
    t.text = game::MainMenu::kSymbolsTexts[0];
    t.fontSize = kButtonSize;
    t.color = kText;
    t.bold = true;
    t.size = kOption * Vec2(0.9f, 0.8f);
    layout.sizes.push_back({&t, kOption * Vec2(0.9f, 0.8f), kOptionL * Vec2(0.9f, 0.8f)});
    menu.textSymbols = &t;
  }
  return difficultyText;
}

void BuildControlsWindow(Builder& b, Transform& canvas, game::MainMenu& menu, MenuLayout& layout, bool keyboard) {
  GameObject& controls = b.Window("Controls", canvas, "Controls");
  const char* schemes[] = {"Zones", "Swipes"};
  for (int v = 0; v < 2; ++v) {
    const auto f = static_cast<float>(v);
    menu.buttonsControl.emplace_back(&b.Button("Control:" + std::to_string(v), controls.transform(), schemes[v],
                                               {-230 + 460 * f, 400}, {-420, 40 - 180 * f}, {420, 150}, {480, 150},
                                               [v](game::MainMenu& m) { m.Control(v); }));
  }
  // Where a keyboard is the first way to play, the keys and the pad under
  // the touch schemes (or beside them lying down), and a smaller phone.
  {
    const Vec2 at = keyboard ? Vec2{0, -100} : Vec2{0, -180};
    const Vec2 size = keyboard ? Vec2{290, 508} : Vec2{360, 630};
    GameObject& picture = b.Node("imagePhone", controls.transform(), at, {330, -60});
    Image& image = picture.AddComponent<Image>();
    image.size = size;
    image.raycastTarget = false;
    layout.sizes.push_back({&image, size, {330, 578}});
    menu.imagePhone = &image;
  }
  if (keyboard) {
    GameObject& table = b.Node("keysTable", controls.transform(), {0, -500}, {-420, -345});
    const char* rows[][3] = {{"", "Keyboard", "Gamepad"},
                             {"Turn", "Left, Right", "Pad, stick"},
                             {"Flip", "Space", "A"},
                             {"Back", "Escape", "B"}};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) {
        const float y = 75.0f - 50.0f * static_cast<float>(r);
        const float xp = -300.0f + 300.0f * static_cast<float>(c), xl = -240.0f + 240.0f * static_cast<float>(c);
        Text& cell = b.Label("key", table.transform(), rows[r][c], kCaptionSize, r == 0 || c == 0 ? kSoftText : kText,
                             {xp, y}, {xl, y}, {290, 50}, {236, 50});
        cell.bold = r > 0 && c > 0;
      }
  }
}

void BuildOrientationWindow(Builder& b, Transform& canvas, game::MainMenu& menu) {
  GameObject& orientation = b.Window("Orientation", canvas, "Screen");
  const char* shapes[] = {"Landscape", "Portrait", "Auto-rotate"};
  for (int v = 0; v < 3; ++v) {
    const auto f = static_cast<float>(v);
    menu.buttonsOrientation.emplace_back(&b.Button("Orientation:" + std::to_string(v), orientation.transform(),
                                                   shapes[v], {0, 300 - 180 * f}, {-470 + 470 * f, -40}, kOption,
                                                   kOptionL, [v](game::MainMenu& m) { m.Orientation(v); }));
  }
}

// The skin chooser: no panel, the carousel shows through. Returns the price line.
Text& BuildSkinsWindow(Builder& b, Engine& engine, Transform& canvas, game::MainMenu& menu, MenuLayout& layout) {
  GameObject& skins = b.Window("Skins", canvas, "Skins", false);
  layout.skinsWindow = skins;
  b.Label("Hint", skins.transform(), "Tap a ball to wear it", kCaptionSize, kSoftText, {0, 500}, {0, 270}, {900, 60},
          {1200, 60});
  layout.skinName =
      &b.Label("skinName", skins.transform(), "", kTitleSize, kText, {0, -120}, {0, -205}, {700, 100}, {700, 100});
  b.IconButton("SkinMove:-1", skins.transform(), MakeChevron(true), {-330, -330}, {-560, -320}, 170,
               [](game::MainMenu& m) { m.SkinMove(-1); });
  Text& price =
      b.Label("textSkinPrice", skins.transform(), "", 56, kText, {0, -330}, {0, -320}, {440, 120}, {700, 110});
  price.bold = true;
  b.IconButton("SkinMove:1", skins.transform(), MakeChevron(false), {330, -330}, {560, -320}, 170,
               [](game::MainMenu& m) { m.SkinMove(1); });
  {
    GameObject& row = b.Node("skinLock", skins.transform(), {0, -480}, {0, -430});
    row.SetActive(false);
    GameObject& icon = b.Node("lockIcon", row.transform(), {-300, 0}, {-300, 0});
    Image& lock = icon.AddComponent<Image>();
    lock.sprite = MakeLockIcon();
    lock.color = kAccent;
    lock.size = {64, 64};
    lock.raycastTarget = false;
    layout.lockCaption =
        &b.Label("lockCaption", row.transform(), "", kCaptionSize, kAccent, {40, 0}, {40, 0}, {600, 64}, {600, 64});
    layout.lockRow = row;
  }
  const std::vector<GameObject*> models = MakeSkinTemplates(engine, kBallLayer);
  for (std::size_t k = 0; k < models.size(); ++k) {
    menu.playerSkins.emplace_back(models[k]);
    GameObject& hit = engine.CreateObject("SkinChoose:" + std::to_string(k), &skins.transform());
    hit.SetActive(false);
    Image& area = hit.AddComponent<Image>();
    area.color = {1, 1, 1, 0};
    area.sprite = b.circle_;
    b.Bind(
        hit, area,
        [k](game::MainMenu& m) {
          const auto& slots = m.SkinsModel();
          if (k < slots.size()) m.SkinChoose(slots[k].Get());
        },
        false);
    layout.slotButtons.emplace_back(hit);
  }
  return price;
}

// Without an account: a name to create in the upper half (beside, lying
// down), the code of an account made elsewhere below. With one: its name
// and, on a tap, its code.
void BuildAccountWindow(Builder& b, Engine& engine, Transform& canvas, game::MainMenu& menu, MenuLayout& layout,
                        game::NameKeyboard& screenKeys) {
  GameObject& account = b.Window("Account", canvas, "Account");
  GameObject& fresh = b.Node("accountNew", account.transform(), {0, 0}, {0, 0});
  b.Label("Hint", fresh.transform(), "Choose a name for the online high scores", kBodySize, kSoftText, {0, 420},
          {-380, 190}, {860, 140}, {700, 140});
  // A text field on a rounded backing, with its placeholder.
  auto field = [&](const std::string& name, Vec2 portrait, Vec2 landscape, const std::string& placeholder,
                   int limit) -> InputField& {
    GameObject& o = b.Node(name, fresh.transform(), portrait - Vec2(95, 0), landscape - Vec2(90, 0));
    Image& back = o.AddComponent<Image>();
    back.color = {0.12f, 0.14f, 0.26f, 1};
    back.sprite = b.rounded_;
    back.size = {580, 140};
    layout.sizes.push_back({&back, {580, 140}, {500, 140}});
    auto& input = o.AddComponent<InputField>();
    input.characterLimit = limit;
    GameObject& typed = engine.CreateObject("Text", &o.transform());
    Text& typedText = typed.AddComponent<Text>();
    typedText.fontSize = kBodySize;
    typedText.size = {520, 110};
    layout.sizes.push_back({&typedText, {520, 110}, {440, 110}});
    GameObject& hint = engine.CreateObject("Placeholder", &o.transform());
    Text& hintText = hint.AddComponent<Text>();
    hintText.text = placeholder;
    hintText.fontSize = kBodySize;
    hintText.color = {0.6f, 0.64f, 0.8f, 1};
    hintText.size = {520, 110};
    layout.sizes.push_back({&hintText, {520, 110}, {440, 110}});
    input.textComponent = &typedText;
    input.placeholder = &hintText;
    return input;
  };
  // Beside each field, the button that opens the keys on screen for it,
  // clear of the field by more than the focus ring is wide.
  Ref<game::NameKeyboard> keysRef(&screenKeys);
  const auto keysFor = [&](const std::string& name, InputField& target, Image& confirm, Vec2 portrait, Vec2 landscape) {
    Ref<InputField> targetRef(&target);
    Ref<GameObject> confirmRef(confirm.gameObject());
    b.Button(
        name, fresh.transform(), "Keys", portrait + Vec2(325, 0), landscape + Vec2(275, 0), {130, 140}, {130, 140},
        [keysRef, targetRef, confirmRef](game::MainMenu&) {
          if (game::NameKeyboard* kb = keysRef.Get()) kb->Open(targetRef.Get(), confirmRef.Get());
        },
        kCaptionSize);
  };
  // The service takes at most 20 characters.
  InputField& nameField = field("inputName", {0, 250}, {-380, 20}, "Your name", 20);
  {
    Ref<game::MainMenu> menuRef(&menu);
    Ref<InputField> inputRef(&nameField);
    nameField.onEndEdit = [menuRef, inputRef](const std::string&) {
      if (game::MainMenu* m = menuRef.Get()) m->TextValidation(inputRef.Get());
    };
    Image& confirm =
        b.Button("AccountConnectTry", fresh.transform(), "Create account", {0, 70}, {-380, -170}, {560, 150},
                 {560, 150}, [inputRef](game::MainMenu& m) { m.AccountConnectTry(inputRef.Get()); });
    keysFor("KeysName", nameField, confirm, {0, 250}, {-380, 20});
  }
  b.Label("CodeHint", fresh.transform(), "Have a code? Take your name back", kBodySize, kSoftText, {0, -130},
          {380, 190}, {860, 100}, {700, 140});
  // Eleven digits in groups, with room for a dash or two.
  InputField& codeField = field("inputCode", {0, -270}, {380, 20}, "Account code", 16);
  {
    Ref<InputField> inputRef(&codeField);
    Image& confirm = b.Button("AccountCodeTry", fresh.transform(), "Use code", {0, -450}, {380, -170}, {560, 150},
                              {560, 150}, [inputRef](game::MainMenu& m) { m.AccountCodeTry(inputRef.Get()); });
    keysFor("KeysCode", codeField, confirm, {0, -270}, {380, 20});
  }
  GameObject& kept = b.Node("accountKept", account.transform(), {0, 0}, {0, 0});
  kept.SetActive(false);
  b.Label("Hint", kept.transform(), "Your name on the high scores", kBodySize, kSoftText, {0, 440}, {0, 220}, {860, 80},
          {1200, 80});
  Text& accountName =
      b.Label("textAccountName", kept.transform(), "", kTitleSize, kText, {0, 340}, {0, 130}, {900, 110}, {1200, 100});
  accountName.bold = true;
  Image& codeButton = b.Button("AccountCodeShow", kept.transform(), game::MainMenu::kCodeButtonTexts[0], {0, 160},
                               {0, -10}, {560, 150}, {560, 140}, [](game::MainMenu& m) { m.AccountCodeShow(); });
  GameObject& code = b.Node("accountCode", kept.transform(), {0, 0}, {0, 0});
  code.SetActive(false);
  Text& codeText =
      b.Label("textAccountCode", code.transform(), "", 84, kText, {0, -30}, {0, -170}, {900, 120}, {1200, 110});
  codeText.bold = true;
  b.Label("Warning", code.transform(), game::MainMenu::kCodeWarning, kBodySize, kAccent, {0, -180}, {0, -290},
          {860, 130}, {1300, 70});
  b.Label("Note", code.transform(), "Write it down to use your name on another device", kCaptionSize, kSoftText,
          {0, -320}, {0, -370}, {860, 110}, {1300, 60});
  menu.accountNew = fresh;
  menu.accountKept = kept;
  menu.textAccountName = &accountName;
  menu.accountCode = code;
  menu.textAccountCode = &codeText;
  menu.textAccountCodeButton = codeButton.transform().Find("Text")->gameObject().GetComponent<Text>();
}

struct Board {
  Text& names;
  Text& scores;
  Text& place;
};

Board BuildBoard(Builder& b, Transform& canvas, game::MainMenu& menu, MenuLayout& layout) {
  // The board: rank and name in one column, the score in the other, the
  // place below. Both column texts end with an empty line, and the scores
  // column begins with one line more: set against the same bottom edge, their
  // rows line up whatever the font, for as many rows as the service sends.
  // Ten entries make 21 lines; the landscape panel takes almost the whole
  // height to keep them readable.
  GameObject& board = b.Window("Highscore", canvas, "", false);
  b.Panel("Panel", board.transform(), {0, -30}, {0, 0}, {980, 1460}, {1240, 1040});
  Text& boardTitle =
      b.Label("Title", board.transform(), "High scores", kTitleSize, kText, {0, 590}, {0, 455}, {900, 110}, {1100, 90});
  boardTitle.bold = true;
  menu.textHighscoreTitle = &boardTitle;
  Text& names =
      b.Label("textHighscoreName", board.transform(), "", 40, kText, {-90, -60}, {-110, -10}, {700, 1120}, {820, 880});
  names.align = TextAlign::Left;
  names.verticalAlign = TextVerticalAlign::Bottom;
  Text& scores =
      b.Label("textHighscoreScore", board.transform(), "", 40, kText, {320, -60}, {420, -10}, {200, 1120}, {220, 880});
  scores.align = TextAlign::Right;
  scores.verticalAlign = TextVerticalAlign::Bottom;
  // 22 lines (ten entries) in 1120 units upright and in 880 lying down.
  layout.fonts.push_back({&names, 42, 33});
  layout.fonts.push_back({&scores, 42, 33});
  layout.boardNames = &names;
  layout.boardScores = &scores;
  Text& place = b.Label("textPlace", board.transform(), "", 48, kAccent, {0, -690}, {0, -485}, {860, 80}, {900, 64});
  place.bold = true;
  b.Panel("Rule", board.transform(), {0, -640}, {0, -455}, {880, 4}, {1080, 4}).color = {0.74f, 0.79f, 1, 0.35f};
  // The whole board, both lists of every difficulty, is the service's web
  // page: below the panel upright, beside it lying down.
  b.Button(
      "BoardPage", board.transform(), "Web page", {-230, -850}, {790, -420}, {420, 120}, {280, 130},
      [](game::MainMenu& m) { m.BoardPage(); }, kCaptionSize);
  // The account, and its code, once the board is in reach.
  b.Button("WindowShow:Account", board.transform(), "Account", {230, -850}, {790, -260}, {420, 120}, {280, 130},
           Builder::Open("Account"), kCaptionSize);
  return {names, scores, place};
}

// The message window, over everything but the return button.
struct Message {
  GameObject& window;
  Text& text;
};

Message BuildMessageWindow(Builder& b, Transform& canvas) {
  GameObject& message = b.Window("Communique", canvas, "", false);
  b.Panel("Panel", message.transform(), {0, 0}, {0, 0}, {900, 560}, {1000, 520});
  Text& messageText =
      b.Label("communique", message.transform(), "", 52, kText, {0, 60}, {0, 60}, {800, 260}, {900, 220});
  b.Button("Return", message.transform(), "OK", {0, -170}, {0, -160}, {360, 140}, {360, 140},
           [](game::MainMenu& m) { m.CommuniqueClose(); });
  return {message, messageText};
}

// The music player's template, cloned when music is on.
GameObject& BuildMusicTemplate(Engine& engine) {
  GameObject& musicTemplate = engine.CreateTemplate("musicObject");
  auto& source = musicTemplate.AddComponent<AudioSource>();
  source.clip = MakeMenuMusic();
  source.loop = true;
  source.playOnStart = true;
  auto& player = musicTemplate.AddComponent<game::Music>();
  player.audioClips = MakeMusicClips();
  player.audioSource = &source;
  return musicTemplate;
}

}  // namespace

void SetTutorialUrl(std::string url) { TutorialUrlSetting() = std::move(url); }
const std::string& TutorialUrl() { return TutorialUrlSetting(); }

void BuildMenuScene(Engine& engine) {
  const MenuCameras cameras = BuildMenuCameras(engine);

  GameObject& menuObject = engine.CreateObject("MainMenu");
  auto& menu = menuObject.AddComponent<game::MainMenu>();
  GameObject& layoutObject = engine.CreateObject("MenuLayout");
  auto& layout = layoutObject.AddComponent<MenuLayout>();
  layout.menu = &menu;
  layout.carouselRoot = cameras.carousel;
  layout.carouselCamera = &cameras.carouselCamera;

  GameObject& canvasObject = engine.CreateObject("Canvas");
  canvasObject.AddComponent<Canvas>();
  auto& scaler = canvasObject.AddComponent<CanvasScaler>();
  scaler.referenceResolution = kPortraitFrame;
  layout.scaler = &scaler;
  Transform& canvas = canvasObject.transform();
  Builder b(engine, menu, layout);

  const MainWindow main = BuildMainWindow(b, engine, canvas, menu);
  Text& difficultyText = BuildDifficultyWindow(b, engine, canvas, menu, layout);
  // Where a keyboard is the first way to play, the controls and the guide name its keys.
  const bool keyboard = !engine.GetBackend().TouchFirst();
  BuildControlsWindow(b, canvas, menu, layout, keyboard);
  BuildOrientationWindow(b, canvas, menu);
  // How to play, when no tutorial address is set.
  BuildGuide(b, engine, canvas, keyboard);
  Text& price = BuildSkinsWindow(b, engine, canvas, menu, layout);
  game::NameKeyboard& screenKeys = BuildScreenKeys(b, canvas, menu);
  BuildAccountWindow(b, engine, canvas, menu, layout, screenKeys);
  const Board board = BuildBoard(b, canvas, menu, layout);
  const Message message = BuildMessageWindow(b, canvas);

  Image& back = b.IconButton("buttonReturn", canvas, MakeChevron(true), {-440, 850}, {-850, 430}, 140,
                             [](game::MainMenu& m) { m.Return(); });
  back.gameObject().SetActive(false);
  layout.cornerButton = back.transform();

  GameObject& musicTemplate = BuildMusicTemplate(engine);

  // Last, so its first tick sees every window as the scene left it.
  GameObject& motionObject = engine.CreateObject("MenuMotion");
  auto& motion = motionObject.AddComponent<MenuMotion>();
  motion.canvas = canvasObject;
  motion.mainWindow = main.window;
  motion.camera = &cameras.camera;
  for (const auto& s : b.pressShades_)
    if (GameObject* button = s.button.Get())
      motion.presses.push_back({button->GetComponent<PointerEvents>(), s.shade, 99, {}});

  menu.colorImage = kHover;
  menu.colorText = kHoverText;
  menu.colorSelect = kSelect;
  menu.buttonReturn = back.gameObject();
  menu.spriteMusic = {MakeMusicIcon(false), MakeMusicIcon(true)};
  menu.spritePhone = {MakeControlPicture(0), MakeControlPicture(1)};
  menu.textDifficulty = &difficultyText;
  menu.textHighscoreName = &board.names;
  auto& client = menuObject.AddComponent<game::MySQL>();
  client.menu = &menu;
  menu.mySQL = &client;
  menu.textHighscoreScore = &board.scores;
  menu.mainInfo = &main.info;
  menu.textPlace = &board.place;
  menu.textSkinPrice = &price;
  menu.canvas = canvasObject;
  menu.communique = &message.text;
  menu.communiqueWindow = message.window;
  auto black = MakeMaterial("Locked", {0.02f, 0.02f, 0.03f, 1});
  black->gloss = 0.8f;
  menu.materialBlack = black;
  menu.musicObject = musicTemplate;
  menu.skinParent = cameras.slotTemplate;
  menu.windowMain = main.window;
  menu.tutorialUrl = TutorialUrl();
}

}  // namespace scenes
