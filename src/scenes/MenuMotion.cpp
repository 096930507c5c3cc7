#include "scenes/MenuMotion.h"

#include "scenes/Art.h"
#include "scenes/Effects.h"
#include "scenes/TrackMeshes.h"

#include "core/Info.h"
#include "platform/Engine.h"
#include "platform/Render.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace scenes {

using namespace platform;

namespace {

// The backdrop tube: kRings rings from just behind the camera into the fog.
constexpr int kRings = 22;
constexpr float kNear = -1.0f;    // the nearest ring's place along the axis before it recycles
constexpr float kBallZ = 4.3f;    // where the ball rolls, ahead of the camera
constexpr float kCruise = 0.9f;   // scene units a second: slow beside a run
constexpr float kTurnRate = 135;  // degrees a second while the tube rolls a lane
// The tube and its ball move in steps of this many seconds, every other
// frame at the menu's 50: slow as they go, they look as smooth, and the
// frames between are the last one again, which the renderer does not draw.
constexpr float kTubeStep = 0.04f;
// Dimmer than the game's tube, so the menu's text reads over it.
constexpr Color kMenuTube{0.13f, 0.14f, 0.21f, 1};

// A repeating walk of lanes: one step every kLaneRun rings, back where it
// started after the whole pattern.
constexpr int kLaneRun = 7;
constexpr std::array<int, 16> kLaneSteps{1, 1, 0, -1, 1, -1, -1, 0, 1, 1, 1, 0, -1, -1, -1, 0};

std::uint32_t Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

float Ease(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return 1 - (1 - t) * (1 - t) * (1 - t);
}

void SetLayerTree(GameObject& o, int layer) {
  o.SetLayer(layer);
  for (Transform* c : o.transform().Children()) SetLayerTree(c->gameObject(), layer);
}

bool AnyInput(const Input& in) {
  if (in.touchCount > 0 || in.pointerPressed || in.pointerReleased || in.escapePressed) return true;
  if (in.keyLeft || in.keyRight || in.keySpace || in.padLeft || in.padRight || in.padFlip) return true;
  return std::any_of(in.navPressed.begin(), in.navPressed.end(), [](bool b) { return b; });
}

}  // namespace

int MenuMotion::Lane(std::uint32_t index) const {
  const std::uint32_t run = index / kLaneRun;
  int lane = 0;
  for (std::uint32_t s = 0; s < run % kLaneSteps.size(); ++s) lane += kLaneSteps[s];
  return ((lane % 8) + 8) % 8;
}

void MenuMotion::Start() {
  BuildTube();
  if (GameObject* c = canvas.Get())
    for (Transform* t : c->transform().Children()) {
      GameObject& w = t->gameObject();
      if (!w.GetComponent<CanvasGroup>()) w.AddComponent<CanvasGroup>();
      windows_.push_back({w, w.ActiveSelf(), 99});
    }
  for (Press& p : presses)
    if (PointerEvents* b = p.button.Get())
      for (Transform* c : b->transform().Children())
        if (c->gameObject().Name() != "Press") p.content.emplace_back(c, c->localPosition);
  moving_ = EffectsOn();
  speed_ = moving_ ? kCruise : 0;
}

void MenuMotion::BuildTube() {
  Engine& e = gameObject().engine();
  GameObject& tube = e.CreateObject("Backdrop");
  tube_ = tube;
  static const MaterialPtr material = [] {
    MaterialPtr m = MakeMaterial("Backdrop tube", kMenuTube);
    m->gloss = 0.15f;
    return m;
  }();
  for (int k = 0; k < kRings; ++k) {
    GameObject& ring = e.CreateObject("Ring", &tube.transform());
    for (int half = 0; half < 2; ++half) {
      GameObject& field = e.CreateObject(half == 0 ? "Field 0" : "Field 1", &ring.transform());
      // The second half covers positions 4 to 7: turned half way round.
      field.transform().SetLocalEulerAngles({0, 0, 180.0f * static_cast<float>(half)});
      field.AddComponent<MeshRenderer>(FieldMesh(15), material);
    }
    rings_.push_back({ring, static_cast<std::uint32_t>(k)});
    Dress(rings_.back());
  }
  // The ball stays under the camera while the tube turns round it.
  GameObject& ball = e.CreateObject("Backdrop ball");
  ball.transform().localPosition = {0, -(kTubeRadius - kSkinRadius), kBallZ};
  ball_ = ball;
  Roll(0);
}

// Gives a ring the tiles of its place in the stream: holes here and there,
// never in the lanes the ball uses on it and on the rings beside it.
void MenuMotion::Dress(Ring& ring) {
  GameObject* node = ring.node.Get();
  if (!node) return;
  const std::uint32_t i = ring.index;
  std::uint8_t keep = 0;
  for (std::uint32_t j = i > 0 ? i - 1 : 0; j <= i + 1; ++j) keep |= static_cast<std::uint8_t>(1u << Lane(j));
  std::uint8_t tiles = 0xFF;
  // The first rings, in view when the menu opens, are whole.
  if (i > 4) {
    const std::uint32_t h = Hash(i * 2654435761u + 17);
    for (int p = 0; p < 8; ++p)
      if (((h >> (p * 4)) & 15u) < 4 && !((keep >> p) & 1)) tiles &= static_cast<std::uint8_t>(~(1u << p));
  }
  for (int half = 0; half < 2; ++half) {
    if (half >= static_cast<int>(node->transform().ChildCount())) break;
    if (auto* r = node->transform().Child(static_cast<std::size_t>(half)).gameObject().GetComponent<MeshRenderer>())
      r->mesh = FieldMesh(static_cast<std::uint8_t>((tiles >> (4 * half)) & 15u));
  }
  node->transform().localPosition = {0, 0, kNear + kRingLength * static_cast<float>(i) - travel_};
}

void MenuMotion::Roll(float dt) {
  travel_ += speed_ * dt;
  for (Ring& r : rings_) {
    GameObject* node = r.node.Get();
    if (!node) continue;
    float z = kNear + kRingLength * static_cast<float>(r.index) - travel_;
    if (z < kNear - kRingLength) {
      r.index += kRings;
      Dress(r);
      z += kRingLength * kRings;
    }
    node->transform().localPosition = {0, 0, z};
  }
  // The tube turns so that the ball's lane on the ring under it is the floor.
  const float under = (kBallZ - kNear + travel_) / kRingLength;
  const auto ringUnder = static_cast<std::uint32_t>(std::max(0.0f, std::round(under)));
  float goal = 45.0f * static_cast<float>(Lane(ringUnder));
  float diff = std::fmod(goal - roll_ + 540.0f, 360.0f) - 180.0f;
  const float step = kTurnRate * dt * (speed_ / kCruise);
  roll_ += std::clamp(diff, -step, step);
  roll_ = std::fmod(roll_ + 360.0f, 360.0f);
  if (GameObject* t = tube_.Get()) t->transform().SetLocalEulerAngles({0, 0, roll_});
}

void MenuMotion::Ball(float dt) {
  GameObject* holder = ball_.Get();
  if (!holder) return;
  GameObject* wanted = game::Info::skin.Get();
  if (wanted != skinShown_.Get()) {
    for (Transform* c : holder->transform().Children()) gameObject().engine().Destroy(c->gameObject());
    skinShown_ = wanted;
    if (wanted) {
      GameObject& model = gameObject().engine().Clone(*wanted, &holder->transform());
      model.transform().localPosition = {0, 0, 0};
      SetLayerTree(model, 0);
    }
  }
  GameObject* main = mainWindow.Get();
  holder->SetActive(main && main->ActiveInHierarchy());
  // Rolling: a turn of the ball for each of its circumferences travelled.
  const float spin = speed_ * dt / kSkinRadius * 57.29578f;
  if (spin == 0) return;
  for (Transform* c : holder->transform().Children()) c->Rotate({1, 0, 0}, spin, Transform::Space::World);
}

void MenuMotion::Windows(float dt) {
  const bool animate = EffectsOn();
  for (Window& w : windows_) {
    GameObject* o = w.window.Get();
    if (!o) continue;
    const bool shown = o->ActiveSelf();
    if (shown && !w.shown) w.age = animate ? 0 : 99;
    w.shown = shown;
    if (!shown) continue;
    w.age += dt;
    const float t = Ease(w.age / kFadeSeconds);
    // From half: a window is usable the frame it opens, and the keys' focus
    // passes over controls fainter than that.
    if (auto* g = o->GetComponent<CanvasGroup>()) g->alpha = 0.5f + 0.5f * t;
    const float s = 0.94f + 0.06f * t;
    o->transform().localScale = {s, s, 1};
  }
}

void MenuMotion::Presses(float dt) {
  const PointerEvents* down = gameObject().engine().PressedUi();
  const bool animate = EffectsOn();
  for (Press& p : presses) {
    Image* shade = p.shade.Get();
    if (!shade) continue;
    const PointerEvents* b = p.button.Get();
    if (b && b == down) {
      p.age = 0;
    } else {
      p.age += dt;
    }
    const float k = b == down && b ? 1 : animate ? std::max(0.0f, 1 - p.age / kPressLinger) : 0;
    shade->color = kPressShade;
    shade->color.a = kPressShade.a * k;
    for (auto& [node, at] : p.content)
      if (Transform* t = node.Get()) t->localPosition = at + Vec3{0, -kPressSink * k, 0};
  }
}

void MenuMotion::Update() {
  Engine& e = gameObject().engine();
  // Unscaled: the menu's game clock stands still.
  const float dt = e.GetTime().unscaledDeltaTime;
  idle_ = AnyInput(e.GetInput()) ? 0 : idle_ + dt;
  const bool wantMoving = EffectsOn() && idle_ < kRestAfter;
  // Starts and stops are eased over about a second.
  const float goal = wantMoving ? kCruise : 0;
  speed_ += std::clamp(goal - speed_, -kCruise * dt, kCruise * dt);
  moving_ = speed_ > 0;
  tubeClock_ += dt;
  const bool step = tubeClock_ >= kTubeStep - 1e-4f || !moving_;
  const float stepped = step ? tubeClock_ : 0;
  if (step) tubeClock_ = 0;
  if (stepped > 0) Roll(stepped);
  Ball(stepped);
  Windows(dt);
  Presses(dt);
}

bool MenuMotion::Animating() const {
  if (moving_) return true;
  for (const Window& w : windows_)
    if (w.shown && w.age < kFadeSeconds) return true;
  for (const Press& p : presses)
    if (p.age < kPressLinger) return true;
  return false;
}

MenuMotion* FindMenuMotion(Engine& engine) {
  GameObject* o = engine.Find("MenuMotion");
  return o ? o->GetComponent<MenuMotion>() : nullptr;
}

}  // namespace scenes
