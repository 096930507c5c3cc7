#include "scenes/GameHud.h"

#include "scenes/Effects.h"
#include "scenes/HudBacking.h"

#include "hud/UI.h"

#include "platform/Engine.h"
#include "platform/Render.h"
#include "platform/Ui.h"

#include <memory>

namespace scenes {

using namespace platform;

namespace {

constexpr Color kTextRim{0.04f, 0.04f, 0.1f, 0.95f};

GameObject& Button(Engine& engine, const char* name, Transform& parent, Vec2 pos, game::UI& ui,
                   void (game::UI::*action)(), EndScreenView& view) {
  GameObject& o = engine.CreateObject(name, &parent);
  o.transform().localPosition = {pos.x, pos.y, 0};
  Image& image = o.AddComponent<Image>();
  image.size = {440, 116};
  image.color = {0.16f, 0.18f, 0.28f, 1};
  auto sprite = std::make_shared<Sprite>();
  sprite->name = "button";
  sprite->kind = "rounded";
  image.sprite = sprite;
  // The shade it takes while pressed: over the fill, under the label.
  GameObject& press = engine.CreateObject("Press", &o.transform());
  Image& shade = press.AddComponent<Image>();
  shade.sprite = sprite;
  shade.size = image.size;
  shade.color = {0, 0, 0, 0};
  shade.raycastTarget = false;
  GameObject& label = HudLabel(engine, "Text", o.transform(), {0, 0}, 56, {1, 1, 1, 1}, {420, 100});
  label.GetComponent<Text>()->text = name;
  auto& events = o.AddComponent<PointerEvents>();
  view.presses.push_back({&events, &image, &shade, label.transform(), 99});
  Ref<game::UI> uiRef(&ui);
  Image* img = &image;
  Ref<Image> imageRef(img);
  events.onClick = [uiRef, action] {
    if (game::UI* u = uiRef.Get()) (u->*action)();
  };
  events.onPointerEnter = [uiRef, imageRef] {
    if (game::UI* u = uiRef.Get()) u->PointerEnter(imageRef.Get());
  };
  events.onPointerExit = [uiRef] {
    if (game::UI* u = uiRef.Get()) u->PointerExit();
  };
  return o;
}

}  // namespace

GameObject& HudLabel(Engine& engine, const char* name, Transform& parent, Vec2 pos, int size, Color color, Vec2 box) {
  GameObject& o = engine.CreateObject(name, &parent);
  o.transform().localPosition = {pos.x, pos.y, 0};
  Text& t = o.AddComponent<Text>();
  t.fontSize = size;
  t.color = color;
  t.size = box;
  // A dark rim keeps every label readable over the brightest tube colour.
  t.outline = kTextRim;
  t.outlineWidth = 0.09f;
  return o;
}

void StretchAcross(Text& t) {
  t.anchorMin.x = 0;
  t.anchorMax.x = 1;
  t.size.x = -80;
}

// HUD, authored for a 16:9 landscape canvas; the run start adapts it.
Hud MakeHud(Engine& engine) {
  GameObject& canvas = engine.CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  auto& scaler = canvas.AddComponent<CanvasScaler>();
  scaler.referenceResolution = {1920, 1080};
  scaler.matchWidthOrHeight = 0;
  // Landscape screens of any width keep the whole 1920 x 1080 layout in view;
  // the run start makes a portrait canvas match the height instead.
  scaler.expand = true;
  // The effects answer the tube, so they lie under the HUD: the first child is drawn first.
  GameObject& effects = engine.CreateObject("effects", &canvas.transform());
  GameObject& ui = engine.CreateObject("UI", &canvas.transform());
  auto& hud = ui.AddComponent<game::UI>();

  GameObject& mainGroup = engine.CreateObject("main", &canvas.transform());
  hud.main = &mainGroup.AddComponent<CanvasGroup>();
  HudBacking& scoreBacking = MakeHudBacking(engine, mainGroup.transform(), "scoreBacking");
  GameObject& scoreText = HudLabel(engine, "scoreText", mainGroup.transform(), {840, 480}, 72, {1, 1, 1, 1}, {300, 90});
  scoreBacking.label = scoreText.GetComponent<Text>();
  scoreText.GetComponent<Text>()->text = "0";
  scoreText.GetComponent<Text>()->align = TextAlign::Right;
  // Its position is a little beyond the top right corner of the text, so
  // that the pill around the digits keeps 16 px from the screen's edges at
  // the place the run start gives it in portrait.
  scoreText.GetComponent<Text>()->pivot = {1.16f, 1.45f};
  hud.scoreText = scoreText.GetComponent<Text>();

  // The portrait layout takes 0.4 of this size: 44 there, legible on a phone.
  HudBacking& messageBacking = MakeHudBacking(engine, canvas.transform(), "communiqueBacking");
  GameObject& communique =
      HudLabel(engine, "communique", canvas.transform(), {0, 200}, 110, {1, 0.85f, 0.3f, 0}, {1200, 140});
  messageBacking.label = communique.GetComponent<Text>();
  hud.communique = communique.GetComponent<Text>();
  StretchAcross(*hud.communique);

  MakeHint(engine, canvas.transform());
  MakeResume(engine, canvas.transform());

  GameObject& menuGroup = engine.CreateObject("menu", &canvas.transform());
  auto& menuAlpha = menuGroup.AddComponent<CanvasGroup>();
  menuAlpha.alpha = 0;
  menuGroup.SetActive(false);
  hud.menu = &menuAlpha;
  // The end screen dims the tube behind it, so its text and buttons stand out
  // whatever colour the tube has there.
  GameObject& backdrop = engine.CreateObject("backdrop", &menuGroup.transform());
  Image& dim = backdrop.AddComponent<Image>();
  dim.anchorMin = {0, 0};
  dim.anchorMax = {1, 1};
  dim.size = {0, 0};
  dim.color = {0.02f, 0.03f, 0.07f, 0.6f};
  dim.raycastTarget = false;
  // The end screen stands in the middle of the canvas at fixed places that
  // fit the 1080 units of height every shape of screen keeps, so it is not
  // among the elements the run start spreads for the aspect: spread, its
  // lines parted in portrait and ran into each other on a wide screen.
  HudBacking& titleBacking = MakeHudBacking(engine, menuGroup.transform(), "endTitleBacking");
  GameObject& title = HudLabel(engine, "endTitle", menuGroup.transform(), {0, 395}, 84, {1, 1, 1, 1}, {900, 110});
  title.GetComponent<Text>()->text = "Game over";
  StretchAcross(*title.GetComponent<Text>());
  titleBacking.label = title.GetComponent<Text>();
  GameObject& newBest =
      HudLabel(engine, "newBest", menuGroup.transform(), {0, 270}, 56, {1, 0.84f, 0.3f, 1}, {700, 80});
  newBest.GetComponent<Text>()->text = "New best!";
  StretchAcross(*newBest.GetComponent<Text>());
  newBest.SetActive(false);
  // On an object that is always active: the label's own stays hidden until a
  // best is made, and the end screen's until the death.
  auto& endView = engine.CreateObject("endScreenView", &canvas.transform()).AddComponent<EndScreenView>();
  endView.newBest = newBest;
  HudBacking& menuScoreBacking = MakeHudBacking(engine, menuGroup.transform(), "menuScoreBacking");
  GameObject& menuScore = HudLabel(engine, "menuScore", menuGroup.transform(), {0, 130}, 120, {1, 1, 1, 1}, {800, 140});
  hud.menuScore = menuScore.GetComponent<Text>();
  StretchAcross(*hud.menuScore);
  menuScoreBacking.label = hud.menuScore;
  HudBacking& menuBestBacking = MakeHudBacking(engine, menuGroup.transform(), "menuScoreBestBacking");
  GameObject& menuBest =
      HudLabel(engine, "menuScoreBest", menuGroup.transform(), {0, -10}, 50, {0.8f, 0.85f, 1, 1}, {800, 70});
  hud.menuScoreBest = menuBest.GetComponent<Text>();
  StretchAcross(*hud.menuScoreBest);
  menuBestBacking.label = hud.menuScoreBest;
  Button(engine, "Continue", menuGroup.transform(), {0, -140}, hud, &game::UI::Continue, endView);
  Button(engine, "Quit", menuGroup.transform(), {0, -292}, hud, &game::UI::Quit, endView);
  return {hud, scaler, effects, {&communique}};
}

}  // namespace scenes
