#include "scenes/GameScene.h"

#include "scenes/Art.h"
#include "scenes/Effects.h"
#include "scenes/GameHud.h"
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

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace scenes {

using namespace platform;

namespace {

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
