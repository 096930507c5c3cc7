#include "scenes/GameScene.h"

#include "scenes/Art.h"

#include "scenes/HudBacking.h"
#include "scenes/Symbols.h"
#include "scenes/TrackScene.h"

#include "core/Controller.h"
#include "core/Info.h"
#include "core/Initializer.h"
#include "hud/Cues.h"
#include "hud/UI.h"
#include "player/Player.h"
#include "track/Map.h"
#include "track/Stock.h"

#include "platform/Engine.h"
#include "platform/Render.h"
#include "platform/Ui.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace scenes {

using namespace platform;

namespace {

GameObject& Label(Engine& engine, const char* name, Transform& parent, Vec2 pos, int size, Color color, Vec2 box) {
  GameObject& o = engine.CreateObject(name, &parent);
  o.transform().localPosition = {pos.x, pos.y, 0};
  Text& t = o.AddComponent<Text>();
  t.fontSize = size;
  t.color = color;
  t.size = box;
  return o;
}

GameObject& Button(Engine& engine, const char* name, Transform& parent, Vec2 pos, game::UI& ui,
                   void (game::UI::*action)()) {
  GameObject& o = engine.CreateObject(name, &parent);
  o.transform().localPosition = {pos.x, pos.y, 0};
  Image& image = o.AddComponent<Image>();
  image.size = {440, 116};
  image.color = {0.16f, 0.18f, 0.26f, 0.92f};
  auto sprite = std::make_shared<Sprite>();
  sprite->name = "button";
  sprite->kind = "rounded";
  image.sprite = sprite;
  GameObject& label = Label(engine, "Text", o.transform(), {0, 0}, 56, {1, 1, 1, 1}, {420, 100});
  label.GetComponent<Text>()->text = name;
  auto& events = o.AddComponent<PointerEvents>();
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

// The camera node rolls with the frame; the cameras look down the tube from behind the ball.
GameObject& MakeCameras(Engine& engine) {
  GameObject& cameraNode = engine.CreateObject("cameraTransform");
  GameObject& mainCamera = engine.CreateObject("Main Camera", &cameraNode.transform());
  mainCamera.transform().localPosition = {0, 0.1f, -2.4f};
  mainCamera.transform().SetLocalEulerAngles({8, 0, 0});
  auto& cam = mainCamera.AddComponent<Camera>();
  cam.isMain = true;
  cam.cullingMask = ~(1u << kBallLayer);
  cam.background = kSkyColor;
  cam.farClip = 60;  // beyond the sky dome
  cam.depth = 0;
  GameObject& ballCamera = engine.CreateObject("Ball Camera", &cameraNode.transform());
  ballCamera.transform().localPosition = mainCamera.transform().localPosition;
  ballCamera.transform().localRotation = mainCamera.transform().localRotation;
  auto& ballCam = ballCamera.AddComponent<Camera>();
  ballCam.cullingMask = 1u << kBallLayer;
  ballCam.clearDepthOnly = true;
  ballCam.depth = 1;
  return cameraNode;
}

// What the HUD gives the rest of the scene while it is built.
struct Hud {
  game::UI& ui;
  CanvasScaler& scaler;
  std::vector<GameObject*> editables;  // the texts and buttons the run start adapts to the screen
};

// HUD, authored for a 16:9 landscape canvas; the run start adapts it.
Hud MakeHud(Engine& engine) {
  GameObject& canvas = engine.CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  auto& scaler = canvas.AddComponent<CanvasScaler>();
  scaler.referenceResolution = {1920, 1080};
  scaler.matchWidthOrHeight = 0;
  GameObject& ui = engine.CreateObject("UI", &canvas.transform());
  auto& hud = ui.AddComponent<game::UI>();

  GameObject& mainGroup = engine.CreateObject("main", &canvas.transform());
  hud.main = &mainGroup.AddComponent<CanvasGroup>();
  HudBacking& scoreBacking = MakeHudBacking(engine, mainGroup.transform(), "scoreBacking");
  GameObject& scoreText = Label(engine, "scoreText", mainGroup.transform(), {840, 480}, 72, {1, 1, 1, 1}, {300, 90});
  scoreBacking.label = scoreText.GetComponent<Text>();
  scoreText.GetComponent<Text>()->text = "0";
  scoreText.GetComponent<Text>()->align = TextAlign::Right;
  scoreText.GetComponent<Text>()->pivot = {1, 1};  // its position is the top right corner of the text
  hud.scoreText = scoreText.GetComponent<Text>();

  HudBacking& messageBacking = MakeHudBacking(engine, canvas.transform(), "communiqueBacking");
  GameObject& communique =
      Label(engine, "communique", canvas.transform(), {0, 250}, 47, {1, 0.85f, 0.3f, 0}, {1200, 80});
  messageBacking.label = communique.GetComponent<Text>();
  hud.communique = communique.GetComponent<Text>();

  GameObject& menuGroup = engine.CreateObject("menu", &canvas.transform());
  auto& menuAlpha = menuGroup.AddComponent<CanvasGroup>();
  menuAlpha.alpha = 0;
  menuGroup.SetActive(false);
  hud.menu = &menuAlpha;
  HudBacking& menuScoreBacking = MakeHudBacking(engine, menuGroup.transform(), "menuScoreBacking");
  GameObject& menuScore = Label(engine, "menuScore", menuGroup.transform(), {0, 150}, 120, {1, 1, 1, 1}, {800, 140});
  hud.menuScore = menuScore.GetComponent<Text>();
  menuScoreBacking.label = hud.menuScore;
  HudBacking& menuBestBacking = MakeHudBacking(engine, menuGroup.transform(), "menuScoreBestBacking");
  GameObject& menuBest =
      Label(engine, "menuScoreBest", menuGroup.transform(), {0, 40}, 50, {0.8f, 0.85f, 1, 1}, {800, 70});
  hud.menuScoreBest = menuBest.GetComponent<Text>();
  menuBestBacking.label = hud.menuScoreBest;
  GameObject& cont = Button(engine, "Continue", menuGroup.transform(), {0, -120}, hud, &game::UI::Continue);
  GameObject& quit = Button(engine, "Quit", menuGroup.transform(), {0, -260}, hud, &game::UI::Quit);
  return {hud, scaler, {&communique, &menuScore, &menuBest, &cont, &quit}};
}

}  // namespace

void BuildGameScene(Engine& engine) {
  // The menu chooses the skin; a run started without it takes the first one.
  if (!game::Info::skin) game::Info::skin = MakeSkinTemplates(engine, kBallLayer).front();
  MakeBackground(engine);

  // The tube runs along the world z axis; the rings move towards the ball,
  // which stays in the cross-section at z = 0.
  GameObject& tube = engine.CreateObject("Tube");

  GameObject& stockObject = engine.CreateObject("Stock");
  auto& stock = stockObject.AddComponent<game::Stock>();
  std::string catalogueError;
  if (!BuildCatalogue(engine, stock, catalogueError)) throw std::runtime_error(catalogueError);

  // The player frame hangs on the tube axis; rolling it carries the ball
  // around the tube. The ball sits 0.75 below the axis, on the floor of a tube
  // of radius 1.
  GameObject& frame = engine.CreateObject("Player");
  auto& player = frame.AddComponent<game::Player>();
  GameObject& modelParent = engine.CreateObject("modelParent", &frame.transform());
  modelParent.transform().localPosition = {0, -1.25f, 0};
  modelParent.SetLayer(kBallLayer);

  GameObject& cameraNode = MakeCameras(engine);

  GameObject& mapObject = engine.CreateObject("Map");
  auto& map = mapObject.AddComponent<game::Map>();
  map.parent = tube.transform();

  GameObject& controllerObject = engine.CreateObject("Controller");
  auto& controller = controllerObject.AddComponent<game::Controller>();
  AddSymbolsView(engine, controller, tube.transform(), cameraNode.transform());

  const Hud hud = MakeHud(engine);

  // The sound cues, one source each, so that a cue restarts itself and two
  // different ones overlap.
  GameObject& cuesObject = engine.CreateObject("Cues");
  auto& cues = cuesObject.AddComponent<game::Cues>();
  for (const AudioClipPtr& clip : MakeCueClips()) {
    GameObject& o = engine.CreateObject(clip->name, &cuesObject.transform());
    auto& source = o.AddComponent<AudioSource>();
    source.clip = clip;
    cues.sources.emplace_back(source);
  }
  controller.cues = &cues;
  controller.map = &map;
  controller.player = &player;
  controller.stock = &stock;
  controller.ui = &hud.ui;
  controller.cameraTransform = cameraNode.transform();
  player.controller = &controller;
  player.modelParent = modelParent.transform();
  player.transform = frame.transform();
  map.controller = &controller;

  GameObject& init = engine.CreateObject("Initializer");
  auto& initializer = init.AddComponent<game::Initializer>();
  initializer.controller = &controller;
  initializer.scaler = &hud.scaler;
  for (GameObject* e : hud.editables) initializer.editables.emplace_back(e->transform());
}

}  // namespace scenes
