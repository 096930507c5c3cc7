#include "scenes/GameScene.h"

#include "scenes/Art.h"

#include "scenes/Effects.h"

#include "scenes/HudBacking.h"
#include "scenes/Symbols.h"
#include "scenes/TrackScene.h"

#include "core/Controller.h"
#include "core/Info.h"
#include "core/Initializer.h"
#include "hud/Cues.h"
#include "hud/Hint.h"
#include "hud/UI.h"
#include "player/Player.h"
#include "track/Map.h"
#include "track/Stock.h"

#include "platform/Engine.h"
#include "platform/Render.h"
#include "platform/Ui.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace scenes {

using namespace platform;

namespace {

constexpr Color kTextRim{0.04f, 0.04f, 0.1f, 0.95f};

GameObject& Label(Engine& engine, const char* name, Transform& parent, Vec2 pos, int size, Color color, Vec2 box) {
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

// A line as wide as the canvas less a margin: centred text that fits a
// narrow portrait screen and a wide landscape one alike.
void StretchAcross(Text& t) {
  t.anchorMin.x = 0;
  t.anchorMax.x = 1;
  t.size.x = -80;
}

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
  GameObject& label = Label(engine, "Text", o.transform(), {0, 0}, 56, {1, 1, 1, 1}, {420, 100});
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

// Frames the tube for the screen's shape: in portrait the cameras sit well
// behind the ball; a landscape screen sees more of the sides at the same
// vertical field of view, so there they rise a little and lift their gaze
// down the tube, showing more of the track ahead rather than a larger ball.
class CameraFraming : public ComponentOf<CameraFraming> {
 public:
  std::vector<Ref<Transform>> cameras;
  void Start() override { Frame(); }
  void Update() override { Frame(); }

 private:
  float framedAspect_ = -1;
  void Frame() {
    const Screen& s = gameObject().engine().GetScreen();
    const float aspect = static_cast<float>(s.width) / static_cast<float>(std::max(1, s.height));
    // Only a new shape moves them: the angles cost three sines per camera.
    if (aspect == framedAspect_) return;
    framedAspect_ = aspect;
    const float t = std::clamp((aspect - 0.8f) / (1.7777778f - 0.8f), 0.0f, 1.0f);
    const Vec3 position = glm::mix(Vec3(0, 0.1f, -2.4f), Vec3(0, 0.22f, -2.1f), t);
    const float pitch = 8.0f + 3.0f * t;
    for (auto& ref : cameras)
      if (Transform* c = ref.Get()) {
        c->localPosition = position;
        c->SetLocalEulerAngles({pitch, 0, 0});
      }
  }
};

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
  // The tube fades into the night over its far half (the newest rings come
  // out of it); the sky, unlit, keeps its stars.
  cam.fogStart = 5.5f;
  cam.fogEnd = 11.0f;
  cam.depth = 0;
  GameObject& ballCamera = engine.CreateObject("Ball Camera", &cameraNode.transform());
  ballCamera.transform().localPosition = mainCamera.transform().localPosition;
  ballCamera.transform().localRotation = mainCamera.transform().localRotation;
  auto& ballCam = ballCamera.AddComponent<Camera>();
  ballCam.cullingMask = 1u << kBallLayer;
  ballCam.clearDepthOnly = true;
  ballCam.depth = 1;
  auto& framing = cameraNode.AddComponent<CameraFraming>();
  framing.cameras = {mainCamera.transform(), ballCamera.transform()};
  return cameraNode;
}

Image& Arrow(Engine& engine, Transform& parent, const char* kind, Vec2 pos) {
  GameObject& o = engine.CreateObject(kind, &parent);
  o.transform().localPosition = {pos.x, pos.y, 0};
  Image& image = o.AddComponent<Image>();
  image.size = {110, 110};
  image.color = {1, 1, 1, 0.9f};
  image.raycastTarget = false;
  auto sprite = std::make_shared<Sprite>();
  sprite->name = kind;
  sprite->kind = kind;
  image.sprite = sprite;
  return image;
}

// The hint's lines stand on the screen's bottom edge, this far above it
// (canvas units), so that they keep below the ball on every shape of screen
// (its lowest point is about 200 units up in landscape, more in portrait),
// and two lines keep 16 px off the edge.
constexpr float kHintLineAboveBottom = 100;

// A line of the hint on a dark pill (it lies over the painted rings),
// centred between the canvas's horizontal anchors `from` and `to`, in a box
// `inset` narrower than that. Its lines are broken by hand, short enough for
// a 390 px phone: the pill counts them.
Text& HintLine(Engine& engine, Transform& parent, const char* name, const char* text, float from, float to, float inset,
               int fontSize, float pillMargin) {
  HudBacking& back = MakeHudBacking(engine, parent, "Backing");
  back.margin = pillMargin;
  Image& pill = *back.gameObject().GetComponent<Image>();
  pill.anchorMin = pill.anchorMax = {(from + to) * 0.5f, 0};
  GameObject& o = Label(engine, name, parent, {0, kHintLineAboveBottom}, fontSize, {1, 1, 1, 1}, {-inset, 150});
  Text& line = *o.GetComponent<Text>();
  line.anchorMin = {from, 0};
  line.anchorMax = {to, 0};
  line.text = text;
  back.label = &line;
  return line;
}

// The first-run hint: the three screen zones, each with what it does, or the
// swipes. Nothing in it takes a touch, so play goes on through it.
void MakeHint(Engine& engine, Transform& canvas) {
  GameObject& hintGroup = engine.CreateObject("hint", &canvas);
  auto& group = hintGroup.AddComponent<CanvasGroup>();
  hintGroup.SetActive(false);  // shown by the hint's start on a first run
  auto& hint = engine.CreateObject("hintControl", &canvas).AddComponent<game::Hint>();
  hint.group = &group;

  GameObject& zones = engine.CreateObject("hintZones", &hintGroup.transform());
  struct Zone {
    const char* name;
    float from, to;
    const char* arrow;
    const char* text;
    const char* line;
  };
  const Zone kZones[] = {{"hintLeft", 0.0f, 0.34f, "arrow-left", "Turn\nleft", "hintLeftText"},
                         {"hintMiddle", 0.34f, 0.67f, "arrow-up", "Flip", "hintMiddleText"},
                         {"hintRight", 0.67f, 1.0f, "arrow-right", "Turn\nright", "hintRightText"}};
  for (const Zone& z : kZones) {
    GameObject& panel = engine.CreateObject(z.name, &zones.transform());
    Image& image = panel.AddComponent<Image>();
    image.anchorMin = {z.from, 0.03f};
    image.anchorMax = {z.to, 0.78f};
    image.size = {-12, 0};
    image.color = z.from == 0.34f ? Color{0.55f, 0.6f, 1, 0.14f} : Color{1, 1, 1, 0.1f};
    image.raycastTarget = false;
    auto sprite = std::make_shared<Sprite>();
    sprite->name = "hint zone";
    sprite->kind = "rounded";
    image.sprite = sprite;
    // Above the ball, and its line below it: the ball stays in view.
    Arrow(engine, panel.transform(), z.arrow, {0, 210});
    // A third of a 390 px phone is narrow: the pill, margins and all, keeps
    // inside its zone.
    constexpr int kZoneFont = 46;
    constexpr float kZoneMargin = 0.3f;
    HintLine(engine, zones.transform(), z.line, z.text, z.from, z.to, 12 + 2 * kZoneMargin * kZoneFont, kZoneFont,
             kZoneMargin);
  }

  // The swipes, the keys and the pad: the three moves over the ball, what
  // does them under it.
  auto device = [&](const char* name, const char* line, const char* how) -> GameObject& {
    GameObject& part = engine.CreateObject(name, &hintGroup.transform());
    Arrow(engine, part.transform(), "arrow-left", {-170, 170});
    Arrow(engine, part.transform(), "arrow-up", {0, 240});
    Arrow(engine, part.transform(), "arrow-right", {170, 170});
    HintLine(engine, part.transform(), line, how, 0, 1, 80, 54, 0.4f);
    return part;
  };
  hint.zones = &zones;
  hint.swipes = &device("hintSwipes", "hintSwipesText", "Swipe to turn,\nup to flip");
  hint.keys = &device("hintKeys", "hintKeysText", "Arrows to turn,\nSpace to flip");
  hint.pad = &device("hintPad", "hintPadText", "Pad to turn,\nA to flip");
}

// Shown over a run that comes back from the background until the player
// taps; the engine holds the frames meanwhile.
void MakeResume(Engine& engine, Transform& canvas) {
  GameObject& resume = engine.CreateObject("resume", &canvas);
  Image& dim = resume.AddComponent<Image>();
  dim.anchorMin = {0, 0};
  dim.anchorMax = {1, 1};
  dim.size = {0, 0};
  dim.color = {0.02f, 0.03f, 0.07f, 0.55f};
  dim.raycastTarget = false;
  GameObject& line = Label(engine, "resumeText", resume.transform(), {0, 0}, 110, {1, 1, 1, 1}, {0, 160});
  line.GetComponent<Text>()->text = "Tap to resume";
  StretchAcross(*line.GetComponent<Text>());
  resume.SetActive(false);
  engine.SetReturnOverlay(&resume);
}

// What the HUD gives the rest of the scene while it is built.
struct Hud {
  game::UI& ui;
  CanvasScaler& scaler;
  GameObject& effects;                 // drawn under everything else on the canvas
  std::vector<GameObject*> editables;  // the texts and buttons the run start adapts to the screen
};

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
  GameObject& scoreText = Label(engine, "scoreText", mainGroup.transform(), {840, 480}, 72, {1, 1, 1, 1}, {300, 90});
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
      Label(engine, "communique", canvas.transform(), {0, 200}, 110, {1, 0.85f, 0.3f, 0}, {1200, 140});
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
  GameObject& title = Label(engine, "endTitle", menuGroup.transform(), {0, 395}, 84, {1, 1, 1, 1}, {900, 110});
  title.GetComponent<Text>()->text = "Game over";
  StretchAcross(*title.GetComponent<Text>());
  titleBacking.label = title.GetComponent<Text>();
  GameObject& newBest = Label(engine, "newBest", menuGroup.transform(), {0, 270}, 56, {1, 0.84f, 0.3f, 1}, {700, 80});
  newBest.GetComponent<Text>()->text = "New best!";
  StretchAcross(*newBest.GetComponent<Text>());
  newBest.SetActive(false);
  // On an object that is always active: the label's own stays hidden until a
  // best is made, and the end screen's until the death.
  auto& endView = engine.CreateObject("endScreenView", &canvas.transform()).AddComponent<EndScreenView>();
  endView.newBest = newBest;
  HudBacking& menuScoreBacking = MakeHudBacking(engine, menuGroup.transform(), "menuScoreBacking");
  GameObject& menuScore = Label(engine, "menuScore", menuGroup.transform(), {0, 130}, 120, {1, 1, 1, 1}, {800, 140});
  hud.menuScore = menuScore.GetComponent<Text>();
  StretchAcross(*hud.menuScore);
  menuScoreBacking.label = hud.menuScore;
  HudBacking& menuBestBacking = MakeHudBacking(engine, menuGroup.transform(), "menuScoreBestBacking");
  GameObject& menuBest =
      Label(engine, "menuScoreBest", menuGroup.transform(), {0, -10}, 50, {0.8f, 0.85f, 1, 1}, {800, 70});
  hud.menuScoreBest = menuBest.GetComponent<Text>();
  StretchAcross(*hud.menuScoreBest);
  menuBestBacking.label = hud.menuScoreBest;
  Button(engine, "Continue", menuGroup.transform(), {0, -140}, hud, &game::UI::Continue, endView);
  Button(engine, "Quit", menuGroup.transform(), {0, -292}, hud, &game::UI::Quit, endView);
  return {hud, scaler, effects, {&communique}};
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
  Transform* mainCamera = cameraNode.transform().Find("Main Camera");
  Transform* ballCamera = cameraNode.transform().Find("Ball Camera");
  AddEffectsView(engine, controller, hud.effects, hud.scaler, *hud.ui.communique.Get(),
                 *mainCamera->gameObject().GetComponent<Camera>(), {*mainCamera, *ballCamera});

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
  engine.CreateObject("hudLayout").AddComponent<HudLayout>().canvas = hud.scaler.gameObject();
}

}  // namespace scenes
