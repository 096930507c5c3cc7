#include "scenes/Effects.h"

#include "scenes/Art.h"

#include "core/Controller.h"
#include "core/Info.h"
#include "player/Player.h"

#include "platform/Engine.h"
#include "platform/Render.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

namespace scenes {

using namespace platform;

namespace {

bool effectsOn = true;

constexpr float kFlashSeconds = 0.3f, kBurstSeconds = 0.4f, kBoostSeconds = 0.55f, kBadSeconds = 0.45f;
constexpr float kDeathTilt = 14.0f;  // degrees the cameras look down after the ball

float Ease(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Red towards the edges, clear in the middle, as a picture the renderer stretches.
SpritePtr VignetteSprite() {
  static const SpritePtr sprite = [] {
    auto s = std::make_shared<Sprite>();
    s->name = "vignette";
    s->width = s->height = 64;
    s->pixels.resize(std::size_t{64} * 64 * 4);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const float dx = (static_cast<float>(x) + 0.5f) / 32.0f - 1, dy = (static_cast<float>(y) + 0.5f) / 32.0f - 1;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float a = Ease((r - 0.55f) / 0.6f);
        std::uint8_t* p = &s->pixels[static_cast<std::size_t>(y * 64 + x) * 4];
        p[0] = 230;
        p[1] = 20;
        p[2] = 30;
        p[3] = static_cast<std::uint8_t>(a * 255.0f);
      }
    return SpritePtr(std::move(s));
  }();
  return sprite;
}

SpritePtr Kind(const char* kind) {
  auto s = std::make_shared<Sprite>();
  s->name = kind;
  s->kind = kind;
  return s;
}

Image& Overlay(Engine& engine, const char* name, Transform& parent) {
  GameObject& o = engine.CreateObject(name, &parent);
  Image& image = o.AddComponent<Image>();
  image.raycastTarget = false;
  image.color = {1, 1, 1, 0};
  return image;
}

// Out of sight, and inside the screen: a hidden element still stands somewhere.
void Hide(Image* image) {
  if (!image) return;
  image->color.a = 0;
  image->gameObject().transform().localPosition = {0, 0, 0};
  image->size = {10, 10};
}

}  // namespace

void SetEffects(bool on) { effectsOn = on; }
bool EffectsOn() { return effectsOn; }

EffectsView& AddEffectsView(Engine& engine, game::Controller& controller, GameObject& root, CanvasScaler& scaler,
                            Text& communique, Camera& camera, std::vector<Ref<Transform>> cameras) {
  auto& view = root.AddComponent<EffectsView>();
  view.controller = &controller;
  view.communique = &communique;
  view.camera = &camera;
  view.cameras = std::move(cameras);
  view.scaler = &scaler;
  Image& flash = Overlay(engine, "flash", root.transform());
  flash.anchorMin = {0, 0};
  flash.anchorMax = {1, 1};
  flash.size = {0, 0};
  // The flash, the vignette and the burst have no edge to read: drawn at the
  // scene's resolution, a gate's flash costs the scene's pixels, not the screen's.
  flash.soft = true;
  view.flash = &flash;
  Image& vignette = Overlay(engine, "vignette", root.transform());
  vignette.anchorMin = {0, 0};
  vignette.anchorMax = {1, 1};
  vignette.size = {0, 0};
  vignette.sprite = VignetteSprite();
  vignette.soft = true;
  view.vignette = &vignette;
  Image& burst = Overlay(engine, "burst", root.transform());
  burst.sprite = Kind("ring");
  burst.soft = true;
  view.burst = &burst;
  for (int i = 0; i < 14; ++i) {
    Image& streak = Overlay(engine, "speedLine", root.transform());
    streak.sprite = Kind("rounded");
    view.streaks.emplace_back(streak);
  }
  return view;
}

void EffectsView::Start() {
  if (game::Controller* c = controller.Get())
    if (game::Player* p = c->player.Get(); p && p->material) lastBall_ = p->material->color;
}

bool EffectsView::BallOnCanvas(Vec2& out) const {
  game::Controller* c = controller.Get();
  game::Player* p = c ? c->player.Get() : nullptr;
  Transform* model = p ? p->model.Get() : nullptr;
  Camera* cam = camera.Get();
  CanvasScaler* s = scaler.Get();
  if (!model || !cam || !s) return false;
  const Transform& eye = cam->gameObject().transform();
  const Vec3 local = glm::inverse(eye.Rotation()) * (model->Position() - eye.Position());
  if (local.z <= 0.05f) return false;
  const Screen& screen = gameObject().engine().GetScreen();
  const float w = static_cast<float>(screen.width), h = static_cast<float>(std::max(1, screen.height));
  const float tanHalf = std::tan(cam->fieldOfView * 0.5f * 3.14159265f / 180.0f);
  const float ndcX = local.x / (local.z * tanHalf * (w / h)), ndcY = local.y / (local.z * tanHalf);
  const float scale = std::max(1e-3f, s->ScaleFactor(w, h));
  out = {ndcX * w * 0.5f / scale, ndcY * h * 0.5f / scale};
  return true;
}

void EffectsView::Update() {
  // Unscaled time: the answers play out the same whatever the game's clock.
  const float dt = gameObject().engine().GetTime().unscaledDeltaTime;
  Trigger(dt);
  if (!effectsOn) {
    Hide(flash.Get());
    Hide(vignette.Get());
    Hide(burst.Get());
    for (auto& s : streaks) Hide(s.Get());
    return;
  }
  Animate(dt);
}

void EffectsView::Trigger(float dt) {
  flashAge_ += dt;
  burstAge_ += dt;
  boostAge_ += dt;
  badAge_ += dt;
  if (deathAge_ >= 0) deathAge_ += dt;
  game::Controller* c = controller.Get();
  game::Player* p = c ? c->player.Get() : nullptr;
  if (p && p->material) {
    const Color now = p->material->color;
    // A new colour that is not the white of an undyed ball: a gate dyed it.
    if (!ColorEquals(now, lastBall_) && !ColorEquals(now, kWhite)) {
      flashColor_ = burstColor_ = now;
      flashAge_ = burstAge_ = 0;
    }
    lastBall_ = now;
  }
  if (Text* line = communique.Get()) {
    // A message starts at full alpha: a rise to 1, or a new text at 1.
    const float a = line->color.a;
    const bool newText = line->text != lastMessage_;
    if (a >= 1.0f && (lastMessageAlpha_ < 1.0f || newText)) {
      if (line->text.rfind("Boost", 0) == 0) {
        boostAge_ = 0;
        flashColor_ = {1, 0.9f, 0.55f, 1};
        flashAge_ = 0;
      } else if (line->text == "Bad") {
        badAge_ = 0;
      }
    }
    lastMessageAlpha_ = a;
    if (newText) lastMessage_ = line->text;
  }
  if (game::Controller::death && deathAge_ < 0) deathAge_ = 0;
}

void EffectsView::Animate(float) {
  if (Image* f = flash.Get()) {
    const float k = 1 - flashAge_ / kFlashSeconds;
    f->color = {flashColor_.r, flashColor_.g, flashColor_.b, k > 0 ? 0.22f * k * k : 0};
  }
  const Vec2 half = HalfCanvas();
  AnimateBurst(half);
  if (Image* v = vignette.Get()) {
    const float k = badAge_ / kBadSeconds;
    v->color = {1, 1, 1, k < 1 ? 0.85f * (k < 0.15f ? k / 0.15f : 1 - (k - 0.15f) / 0.85f) : 0};
  }
  AnimateStreaks(half);
  MoveCameras();
}

Vec2 EffectsView::HalfCanvas() const {
  const CanvasScaler* s = scaler.Get();
  const Screen& screen = gameObject().engine().GetScreen();
  const float scale = s ? std::max(1e-3f, s->ScaleFactor(static_cast<float>(screen.width),
                                                         static_cast<float>(std::max(1, screen.height))))
                        : 1;
  return {static_cast<float>(screen.width) * 0.5f / scale, static_cast<float>(screen.height) * 0.5f / scale};
}

void EffectsView::AnimateBurst(Vec2 half) {
  Image* b = burst.Get();
  if (!b) return;
  Vec2 at;
  const float k = burstAge_ / kBurstSeconds;
  if (k >= 1 || !BallOnCanvas(at)) {
    Hide(b);
    return;
  }
  // As wide as it grows, but never past the screen's edges.
  const float room = 2 * std::min(half.x - std::abs(at.x), half.y - std::abs(at.y));
  const float d = std::min(160 + 420 * Ease(k), room);
  if (d <= 20) {
    Hide(b);
    return;
  }
  b->gameObject().transform().localPosition = {at.x, at.y, 0};
  b->size = {d, d};
  b->color = {burstColor_.r, burstColor_.g, burstColor_.b, 0.9f * (1 - k)};
}

// Speed lines: thin streaks down both sides of the screen, as if the tube
// rushed past, for half a second after a boost.
void EffectsView::AnimateStreaks(Vec2 half) {
  const float boost = boostAge_ / kBoostSeconds;
  if (boost >= 1) {
    // Hidden once, then left: nothing else moves them.
    if (!streaksHidden_)
      for (auto& s : streaks) Hide(s.Get());
    streaksHidden_ = true;
    return;
  }
  streaksHidden_ = false;
  for (std::size_t i = 0; i < streaks.size(); ++i) {
    Image* line = streaks[i].Get();
    if (!line) continue;
    // Each its own lane, speed and start, from a small fixed scatter.
    std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u + seed_;
    h ^= h >> 13;
    const float u = static_cast<float>(h % 1000u) / 1000.0f, v = static_cast<float>((h / 1000u) % 1000u) / 1000.0f;
    const float side = i % 2 == 0 ? -1.0f : 1.0f;
    const float x = side * half.x * (0.62f + 0.33f * u);
    const float length = half.y * (0.25f + 0.2f * v);
    const float travel = std::fmod(v + boost * (1.6f + u), 1.0f);
    // From the top to the bottom of the screen, fading in and out at the ends.
    const float y = (half.y - length * 0.5f) * (1 - 2 * travel);
    const float ends = std::min(1.0f, std::min(travel, 1 - travel) * 6);
    line->gameObject().transform().localPosition = {x, y, 0};
    line->size = {6, length};
    line->color = {1, 0.95f, 0.8f, 0.7f * (1 - boost) * ends};
  }
}

// Bad shakes the view for a moment; at death the cameras look down after
// the ball as it sinks out of the tube. Both on top of the framing.
void EffectsView::MoveCameras() {
  const float shake = badAge_ < kBadSeconds ? 0.045f * (1 - badAge_ / kBadSeconds) : 0;
  const float tilt = deathAge_ >= 0 ? kDeathTilt * Ease(deathAge_ / 0.8f) : 0;
  if (shake <= 0 && tilt <= 0) return;
  const float phase = badAge_ * 62.0f;
  for (auto& ref : cameras)
    if (Transform* t = ref.Get()) {
      t->localPosition += Vec3(std::sin(phase) * shake, std::cos(phase * 1.3f) * shake, 0);
      if (tilt > 0) {
        const Vec3 e = t->LocalEulerAngles();
        t->SetLocalEulerAngles({e.x + tilt, e.y, e.z});
        t->localPosition += Vec3(0, -0.35f * tilt / kDeathTilt, 0);
      }
    }
}

void EndScreenView::Start() { bestAtStart_ = game::Info::ScoreBest(); }

void EndScreenView::Update() {
  Presses(gameObject().engine().GetTime().unscaledDeltaTime);
  GameObject* label = newBest.Get();
  if (!label) return;
  if (!decided_ && game::Controller::death) {
    decided_ = true;
    // The death sequence has stored the run's score by now, if it beat the best.
    label->SetActive(game::Info::ScoreBest() > bestAtStart_);
  }
  if (!decided_) label->SetActive(false);
}

void EndScreenView::Presses(float dt) {
  const PointerEvents* down = gameObject().engine().PressedUi();
  for (Press& p : presses) {
    Image* shade = p.shade.Get();
    const PointerEvents* b = p.button.Get();
    if (!shade || !b) continue;
    p.age = b == down ? 0 : p.age + dt;
    // With effects off a press still shows while held, without the linger.
    const float k = b == down ? 1 : effectsOn ? std::max(0.0f, 1 - p.age / kPressLinger) : 0;
    if (const Image* fill = p.fill.Get()) shade->size = fill->size;
    shade->color = kPressShade;
    shade->color.a = kPressShade.a * k;
    if (Transform* t = p.label.Get()) t->localPosition = {0, -kPressSink * k, 0};
  }
}

}  // namespace scenes
