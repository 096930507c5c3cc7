#include "bot/Bot.h"

#include "core/Info.h"
#include "scenes/Scenes.h"
#include "track/Stock.h"

#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Ui.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace bot {

using platform::Color;
using platform::ColorEquals;

namespace {

// The tube position a node's roll stands for: position k is a roll of -45 k.
int PositionOfRoll(float roll) { return static_cast<int>(std::lround((360.0f - roll) / 45.0f)) & 7; }

bool Settled(float roll) {
  const float r = std::fmod(roll, 45.0f);
  return r < 0.5f || r > 44.5f;
}

std::uint8_t Rotate(std::uint8_t m, int by) {
  by &= 7;
  return static_cast<std::uint8_t>(((m << by) | (m >> (8 - by))) & 0xFF);
}

constexpr float kGood = 10.0f;
constexpr float kBad = -10.0f;
constexpr float kTurnCost = 0.05f;
constexpr float kFlipCost = 0.08f;
constexpr float kDoomed = -1e6f;

}  // namespace

bool Bot::Attach(platform::Engine& engine) {
  if (engine.SceneIndex() != scenes::kGameScene) return false;
  if (tube_ && frame_ && stock_ && ball_) return true;
  platform::GameObject* tube = engine.Find("Tube");
  platform::GameObject* player = engine.Find("Player");
  platform::GameObject* stock = engine.Find("Stock");
  platform::GameObject* camera = engine.Find("cameraTransform");
  if (!tube || !player || !stock || !camera) return false;
  platform::Transform* modelParent = player->transform().Find("modelParent");
  if (!modelParent || modelParent->ChildCount() == 0) return false;
  std::vector<platform::MeshRenderer*> found;
  modelParent->Child(0).gameObject().GetComponentsInChildren(found, false);
  if (found.empty()) return false;
  auto* s = stock->GetComponent<game::Stock>();
  if (!s || s->colorMaterials.size() < 27 || s->fields.size() < 15 || !s->fields[14]) return false;
  auto* plain = s->fields[14]->GetComponent<platform::MeshRenderer>();
  if (!plain || !plain->SharedMaterial()) return false;

  tube_ = tube->transform();
  frame_ = player->transform();
  camera_ = camera->transform();
  stock_ = stock;
  ball_ = &found.front()->gameObject();
  menu_ = engine.Find("menu", true);
  continue_ = engine.Find("Continue", true);
  // What a player knows of the game: the tube's own colour, the colour of
  // every mix, the difficulty and the controls chosen in the menu.
  tubeColor_ = plain->SharedMaterial()->color;
  for (std::size_t i = 0; i < 27; ++i) table_[i] = s->colorMaterials[i]->color;
  difficulty_ = game::Info::difficulty;
  control_ = game::Info::control;
  // A new run.
  first_ = {};
  ringCount_ = 0;
  busyUntil_ = -1;
  planFrame_ = -1;
  horizon_ = 0;

  swipe_ = -1;
  pressing_ = 0;
  replan_ = true;
  haveTarget_ = false;
  step_ = ((engine.GetTime().deltaTime * 1.0f) * 1.4f) * 1.3f;
  return true;
}

std::uint8_t Bot::TilesOf(const platform::MeshRenderer& r) {
  const platform::Mesh* mesh = r.mesh.get();
  if (!mesh) return 0;
  auto it = meshTiles_.find(mesh);
  if (it != meshTiles_.end()) return it->second;
  // Where the floor is drawn: the angle of every vertex about the tube axis.
  std::uint8_t tiles = 0;
  for (const platform::Vec3& p : mesh->Shape().positions) {
    // Ours, not the library's atan2: a bot run is the same in every build.
    const double angle = platform::Atan2Degrees(p.x, -p.y);
    tiles = static_cast<std::uint8_t>(tiles | (1u << (static_cast<int>(std::lround(-angle / 45.0)) & 7)));
  }
  meshTiles_.emplace(mesh, tiles);
  return tiles;
}

int Bot::ColorCode(const Color& c) const {
  for (int i = 0; i < 27; ++i)
    if (!ColorEquals(table_[static_cast<std::size_t>(i)], platform::kBlack) &&
        ColorEquals(table_[static_cast<std::size_t>(i)], c))
      return i;
  return -1;
}

void Bot::Observe(platform::Engine&) {
  platform::Transform* tube = tube_.Get();
  const std::size_t children = tube->ChildCount();
  if (children < 6) {
    ringCount_ = 0;
    return;
  }
  platform::Transform& first = tube->Child(0);
  const platform::ObjectId id = first.gameObject().Id();
  const float z = first.Position().z;
  const bool known = first_.generation != 0;
  if (known && id == first_) {
    FollowFirst(z);
    return;
  }
  // A ring went by (or the run began): look at the whole tube again.
  recycledLastFrame_ = known;
  first_ = id;
  firstZ_ = z;
  replan_ = true;
  const std::size_t pairs = children / 2;
  ringCount_ = 0;
  for (std::size_t p = 0; p < pairs; ++p) {
    const Ring ring = ReadRing(tube->Child(2 * p), tube->Child(2 * p + 1));
    // The ring under the ball is the third from the oldest; the two before it are behind.
    if (p <= 2 && ring.painted) {
      target_ = ring.paint;
      haveTarget_ = true;
    }
    if (p >= 2 && ringCount_ < kRings) rings_[static_cast<std::size_t>(ringCount_++)] = ring;
  }
}

void Bot::FollowFirst(float z) {
  // The same ring leads: the tube only moved, by a step that may have changed.
  const float s = firstZ_ - z;
  if (s > 0 && std::fabs(s - step_) > 1e-6f) {
    step_ = s;
    replan_ = true;
  }
  recycledLastFrame_ = false;
  firstZ_ = z;
}

Bot::Ring Bot::ReadRing(platform::Transform& a, platform::Transform& b) {
  Ring ring;
  ring.mask = 0;
  for (platform::Transform* f : {&a, &b}) {
    auto* r = f->gameObject().GetComponent<platform::MeshRenderer>();
    if (r) ring.mask |= Rotate(TilesOf(*r), PositionOfRoll(platform::EulerZ(f->Rotation())));
  }
  auto* ra = a.gameObject().GetComponent<platform::MeshRenderer>();
  if (ra && ra->SharedMaterial() && !ColorEquals(ra->SharedMaterial()->color, tubeColor_)) {
    ring.painted = true;
    ring.paint = ra->SharedMaterial()->color;
  }
  for (platform::Transform* g : a.Children()) {
    auto* rg = g->gameObject().GetComponent<platform::MeshRenderer>();
    if (!rg || !rg->SharedMaterial()) continue;
    const Color& c = rg->SharedMaterial()->color;
    ring.gate = PositionOfRoll(platform::EulerZ(g->Rotation()));
    ring.gateColor = ColorEquals(c, table_[1]) ? 0 : ColorEquals(c, table_[3]) ? 1 : ColorEquals(c, table_[9]) ? 2 : -1;
  }
  return ring;
}

int Bot::BallCode() const {
  const platform::Material* ballMaterial = nullptr;
  if (platform::GameObject* b = ball_.Get())
    if (auto* r = b->GetComponent<platform::MeshRenderer>()) ballMaterial = r->SharedMaterial().get();
  return ballMaterial ? std::max(0, ColorCode(ballMaterial->color)) : 0;
}

void Bot::GateValues() {
  // The mix the ball shows, and what each gate ahead would make of it.
  int code = BallCode();
  bool havePaint = haveTarget_;
  Color paint = target_;
  for (int r = 0; r < ringCount_; ++r) {
    const Ring& ring = rings_[static_cast<std::size_t>(r)];
    gateValue_[static_cast<std::size_t>(r)] = 0;
    if (ring.painted) {
      // A ring painted in a new colour is a finish ring: the ball starts afresh there.
      if (r > 0 && (!havePaint || !ColorEquals(ring.paint, paint))) code = 0;
      paint = ring.paint;
      havePaint = true;
    }
    if (ring.gate < 0 || ring.gateColor < 0 || !havePaint) continue;
    if (r == 0 && ring.gate == position_) continue;  // taken already
    const int target = ColorCode(paint);
    if (target < 0) continue;
    const int next = MixThrough(code, ring.gateColor);
    const bool good = Nearer(code, next, target);
    const float v = next == code ? 0.0f : good ? kGood : kBad;
    gateValue_[static_cast<std::size_t>(r)] = v;
    if (good) code = next;
  }
}

int Bot::MixThrough(int code, int gateColor) const {
  if (difficulty_ == 0) return gateColor == 0 ? 1 : gateColor == 1 ? 3 : 9;
  // Units of each primary, two at most of one and difficulty + 1 in all;
  // past that, or into a mix the palette leaves out, the ball turns white.
  int c[3] = {code % 3, code / 3 % 3, code / 9};
  c[gateColor] = std::min(c[gateColor] + 1, difficulty_);
  const int next = c[0] + c[1] + c[2] > difficulty_ + 1 ? 0 : c[0] + 3 * c[1] + 9 * c[2];
  return ColorEquals(table_[static_cast<std::size_t>(next)], platform::kBlack) ? 0 : next;
}

bool Bot::Nearer(int code, int next, int target) const {
  if (difficulty_ == 0) return next == target && code != target;
  // A step towards the target: a change that adds no unit the target lacks.
  const int n[3] = {next % 3, next / 3 % 3, next / 9}, t[3] = {target % 3, target / 3 % 3, target / 9};
  return next != code && next != 0 && n[0] <= t[0] && n[1] <= t[1] && n[2] <= t[2];
}

void Bot::Plan(long long frame) {
  ++plans_;
  replan_ = false;
  planFrame_ = frame;
  GateValues();
  const int horizon = Timeline();
  StandingTables(horizon);
  ChooseMoves(horizon);
  horizon_ = horizon;
}

std::uint8_t Bot::MaskOf(int r) const { return r < ringCount_ ? rings_[static_cast<std::size_t>(r)].mask : 255; }
int Bot::GateOf(int r) const { return r < ringCount_ ? rings_[static_cast<std::size_t>(r)].gate : -1; }
float Bot::GateValueOf(int r) const { return r < ringCount_ ? gateValue_[static_cast<std::size_t>(r)] : 0.0f; }

int Bot::Timeline() {
  // When the coming frames recycle, which ring is under the ball, and the
  // distance to the ring's end that a check in each frame reads.
  float base = firstZ_ + 1.25f;
  float seen = recycledLastFrame_ ? -1.0f : base;
  int ring = 0;
  int horizon = kHorizon;
  for (int j = 0; j < kHorizon; ++j) {
    ringAt_[static_cast<std::size_t>(j)] = static_cast<std::int16_t>(ring);
    fteSeen_[static_cast<std::size_t>(j)] = seen;
    const float v = base - step_;
    recycle_[static_cast<std::size_t>(j)] = v <= 0;
    if (v <= 0) {
      ++ring;
      base = v + 0.5f;
    } else {
      base = v;
    }
    seen = v;
    if (ring >= ringCount_ && horizon == kHorizon) horizon = j + 1;  // nothing known beyond
  }
  ringAt_[static_cast<std::size_t>(horizon)] = static_cast<std::int16_t>(ring);
  fteSeen_[static_cast<std::size_t>(horizon)] = seen;
  return horizon;
}

void Bot::StandingTables(int H) {
  for (int k = 0; k < 8; ++k) {
    auto& unsafe = unsafe_[static_cast<std::size_t>(k)];
    auto& gain = gain_[static_cast<std::size_t>(k)];
    gain[0] = 0;
    for (int j = 0; j < H; ++j) {
      const bool rc = recycle_[static_cast<std::size_t>(j)];
      const int next = ringAt_[static_cast<std::size_t>(j)] + 1;
      gain[static_cast<std::size_t>(j) + 1] =
          gain[static_cast<std::size_t>(j)] + (rc && GateOf(next) == k ? GateValueOf(next) : 0.0f);
    }
    // The first frame from each frame on whose recycle would drop a ball standing at k.
    unsafe[static_cast<std::size_t>(H)] = static_cast<std::int16_t>(H);
    for (int j = H - 1; j >= 0; --j) {
      const bool drop =
          recycle_[static_cast<std::size_t>(j)] && ((MaskOf(ringAt_[static_cast<std::size_t>(j)] + 1) >> k) & 1) == 0;
      unsafe[static_cast<std::size_t>(j)] =
          drop ? static_cast<std::int16_t>(j) : unsafe[static_cast<std::size_t>(j) + 1];
    }
  }
}

// The planner's inner steps run for every frame and position of every plan.
// Called as functions (past the optimiser's size limits) they cost the hour
// with the autoplayer half as much again, so they are kept inlined into
// ChooseMoves, one loop as before they were named.
#if defined(__GNUC__) || defined(__clang__)
#define BOT_INNER_STEP [[gnu::always_inline]] inline
#else
#define BOT_INNER_STEP inline
#endif

BOT_INNER_STEP bool Bot::Safe(int H, int k, int a, int b) const {
  if (a < 0) a = 0;
  if (b > H) b = H;
  return b <= a || unsafe_[static_cast<std::size_t>(k)][static_cast<std::size_t>(a)] >= b;
}

BOT_INNER_STEP float Bot::Gained(int H, int k, int a, int b) const {
  if (a > H) a = H;
  if (b > H) b = H;
  if (b <= a) return 0.0f;
  const auto& g = gain_[static_cast<std::size_t>(k)];
  return g[static_cast<std::size_t>(b)] - g[static_cast<std::size_t>(a)];
}

BOT_INNER_STEP float Bot::Terminal(int H, int j, int k) const {
  return j >= H ? 0.0f : value_[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
}

BOT_INNER_STEP void Bot::Arrive(int H, int c, int e, Arrivals& out) const {
  // Every position lands in the same ring at frame c: read it once. The
  // check there, when the ring is not about to end, must find a tile (or a
  // gate) under the ball; near the edges of the timing a frame either way
  // is allowed for.
  const bool judged = c < H;
  const float seenAt = judged ? fteSeen_[static_cast<std::size_t>(c)] : 0.0f;
  const int r = judged ? ringAt_[static_cast<std::size_t>(c)] : 0;
  const int gate = GateOf(r);
  const unsigned gateBit = gate >= 0 && gate < 8 ? 1u << static_cast<unsigned>(gate) : 0u;
  // As bits, a position each: where the ball lands on something, and where in the gate.
  const unsigned lands = judged && seenAt >= 0.19f ? MaskOf(r) | gateBit : 0xFFu;
  const unsigned takes = judged && seenAt >= 0.21f ? gateBit : 0u;
  for (int p = 0; p < 8; ++p) {
    const auto i = static_cast<std::size_t>(p);
    out.ok[i] = ((lands >> p) & 1u) != 0 && Safe(H, p, c - 1, e);
    out.gained[i] = Gained(H, p, c, e);
    out.takesGate[i] = ((takes >> p) & 1u) != 0;
    out.terminal[i] = Terminal(H, e, p);
  }
  out.gate = GateValueOf(r);
}

BOT_INNER_STEP std::optional<float> Bot::Arrived(const Arrivals& a, int to, float reward) {
  const auto i = static_cast<std::size_t>(to);
  if (!a.ok[i]) return std::nullopt;
  if (a.takesGate[i]) reward += a.gate;
  return reward + a.terminal[i];
}

BOT_INNER_STEP void Bot::ChooseRow(int H, int j) {
  // What landing on each position is worth, for the turns and for the flip.
  const int c = j + turnChange_, e = j + turnEnd_;
  Arrivals turn, flip;
  Arrive(H, c, e, turn);
  Arrive(H, j + flipLand_, j + flipEnd_, flip);
  // A swipe reaches the game a frame after it starts.
  const bool moves = control_ == 0 || j != 0;
  for (int k = 0; k < 8; ++k) {
    float best = kDoomed + static_cast<float>(j);
    Move choice = Move::Wait;
    if (Safe(H, k, j, j + 1)) best = Gained(H, k, j, j + 1) + Terminal(H, j + 1, k);
    const auto consider = [&](Move m, std::optional<float> value) {
      if (value && *value > best) {
        best = *value;
        choice = m;
      }
    };
    if (moves) {
      // A frame either way of the change is allowed for at both positions.
      const bool leaves = Safe(H, k, j, c + 1);
      const float left = Gained(H, k, j, c);
      const int l = (k + 1) & 7, r = (k + 7) & 7, f = (k + 4) & 7;
      consider(Move::Left,
               leaves ? Arrived(turn, l, left + turn.gained[static_cast<std::size_t>(l)] - kTurnCost) : std::nullopt);
      consider(Move::Right,
               leaves ? Arrived(turn, r, left + turn.gained[static_cast<std::size_t>(r)] - kTurnCost) : std::nullopt);
      consider(Move::Flip, Arrived(flip, f, flip.gained[static_cast<std::size_t>(f)] - kFlipCost));
    }
    value_[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] = best;
    choice_[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] = choice;
  }
}

void Bot::ChooseMoves(int H) {
  for (int k = 0; k < 8; ++k) value_[static_cast<std::size_t>(H)][static_cast<std::size_t>(k)] = 0;
  for (int j = H - 1; j >= 0; --j) ChooseRow(H, j);
}

void Bot::Command(platform::Engine& engine, platform::Input& input, Move move) {
  const platform::Screen& screen = engine.GetScreen();
  const auto w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  platform::Touch& t = input.touches[0];
  t.fingerId = 0;
  input.touchCount = 1;
  if (control_ == 0) {
    // Screen zones: left third, right third, the middle flips.
    const float x = move == Move::Left ? 0.1f : move == Move::Right ? 0.9f : 0.5f;
    t.position = {x * w, 0.5f * h};
    t.phase = platform::TouchPhase::Began;
  } else {
    // A swipe: down in the middle this frame, lifted away from it the next.
    t.position = {0.5f * w, 0.5f * h};
    t.phase = platform::TouchPhase::Began;
    swipe_ = static_cast<int>(move);
  }
}

void Bot::PressContinue(platform::Engine&, platform::Input& input) { Press(continue_.Get(), input); }

void Bot::PressPlay(platform::Engine& engine, platform::Input& input) {
  platform::GameObject* play = engine.Find("Play");
  if (!play) {
    // A window lies over the main one (on a first start, three of them): go
    // back, as a player would, a step every few frames.
    input.escapePressed = pressing_++ % 10 == 0;
    return;
  }
  Press(play, input);
}

void Bot::Press(platform::GameObject* button, platform::Input& input) {
  if (!button || !button->ActiveInHierarchy()) return;
  auto* image = button->GetComponent<platform::Image>();
  platform::Vec2 mn, mx;
  if (!image || !image->ScreenRect(mn, mx)) return;
  // Press, release on the next frame, and try again a little later while the
  // end screen is still fading in.
  const int phase = pressing_++ % 10;
  if (phase > 1) {
    input.pointerPresent = false;
    return;
  }
  input.pointerPresent = true;
  input.pointer = (mn + mx) * 0.5f;
  if (phase == 0) input.pointerPressed = true;
  if (phase == 1) input.pointerReleased = true;
}

void Bot::Decide(platform::Engine& engine, platform::Input& input) {
  if (engine.SceneIndex() == scenes::kMenuScene) {
    PressPlay(engine, input);
    return;
  }
  if (!Attach(engine)) return;
  const long long frame = engine.GetTime().frameCount;
  if (platform::GameObject* menu = menu_.Get(); menu && menu->ActiveInHierarchy()) {
    PressContinue(engine, input);
    return;
  }
  if (swipe_ >= 0) {
    EndSwipe(engine, input);
    Observe(engine);
    return;
  }
  Observe(engine);
  if (ringCount_ == 0) return;
  CountMoveFrames(engine.GetTime().deltaTime);
  // A swipe starts a frame before the move it makes.
  const int lead = control_ == 0 ? 0 : 1;
  if (frame + lead < busyUntil_) return;
  if (frame > busyUntil_ && !ReadPosition()) return;
  // The plan is a whole policy: what to do at each frame from each position.
  // It holds until something new comes into view.
  if (replan_ || frame + lead - planFrame_ >= horizon_) Plan(frame);
  const long long j = frame + lead - planFrame_;
  if (j >= horizon_) return;
  const Move m = choice_[static_cast<std::size_t>(j)][static_cast<std::size_t>(position_)];
  if (m == Move::Wait) return;
  Command(engine, input, m);
  ++commands_;
  const int end = m == Move::Flip ? flipEnd_ : turnEnd_;
  busyUntil_ = frame + lead + end;
  position_ = m == Move::Left ? (position_ + 1) & 7 : m == Move::Right ? (position_ + 7) & 7 : (position_ + 4) & 7;
}

void Bot::EndSwipe(platform::Engine& engine, platform::Input& input) {
  // The second half of a swipe: the control acts on it in this frame.
  const platform::Screen& screen = engine.GetScreen();
  const auto w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  const Move m = static_cast<Move>(swipe_);
  const platform::Vec2 to = m == Move::Left    ? platform::Vec2{0.3f, 0.5f}
                            : m == Move::Right ? platform::Vec2{0.7f, 0.5f}
                                               : platform::Vec2{0.5f, 0.8f};
  platform::Touch& t = input.touches[0];
  t.fingerId = 0;
  t.position = {to.x * w, to.y * h};
  t.phase = platform::TouchPhase::Ended;
  input.touchCount = 1;
  swipe_ = -1;
}

void Bot::CountMoveFrames(float dt) {
  if (dt == timingDt_) return;
  // How many frames the player's moves take at this frame time, counted
  // the way the game counts them.
  timingDt_ = dt;
  float a = 0;
  turnChange_ = turnEnd_ = flipLand_ = flipEnd_ = -1;
  for (int i = 1; i < 100000 && flipEnd_ < 0; ++i) {
    a += dt;
    if (turnChange_ < 0 && a / 0.2f > 0.7f) turnChange_ = i;
    if (turnEnd_ < 0 && a / 0.2f >= 1) turnEnd_ = i;
    if (flipLand_ < 0 && (a / 1.0f) * 4.0f >= 1) flipLand_ = i;
    if (flipEnd_ < 0 && a / 1.0f >= 1) flipEnd_ = i;
  }
  replan_ = true;
}

bool Bot::ReadPosition() {
  // Idle: where the ball stands is what the view shows, once it has settled.
  platform::Transform* f = frame_.Get();
  platform::Transform* cam = camera_.Get();
  if (!f || !cam) return false;
  const float roll = platform::EulerZ(f->Rotation());
  const float camRoll = platform::EulerZ(cam->Rotation());
  if (!Settled(roll) || std::fabs(std::remainder(roll - camRoll, 360.0f)) > 0.5f) return false;
  const int seen = PositionOfRoll(roll);
  if (seen != position_) replan_ = true;
  position_ = seen;
  return true;
}

}  // namespace bot
