/*
 * Runs one play of the game: sets up the controls and palette, drives the ball's action slot and
 * the map each frame, judges whether the ball still has ground, keeps the score and plays out the
 * death. Beginning must come first, since it makes the controls and the empty action that Update
 * relies on. The ball's place is one bit in an eight-bit mask, which Event tests against the
 * ring's tiles. A failed check starts the Death task, which from then on moves the map in place of
 * Update.
 */
#include "core/Controller.h"

#include "core/Info.h"
#include "core/StoredSettings.h"
#include "hud/Cues.h"
#include "hud/Music.h"
#include "hud/UI.h"
#include "player/Control.h"
#include "player/Player.h"
#include "player/PlayerAction.h"
#include "player/PlayerGravity.h"
#include "player/PlayerTurning.h"
#include "track/Map.h"
#include "track/Stock.h"

#include "platform/Engine.h"
#include "platform/Preferences.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace game {

Controller::Controller() = default;
Controller::~Controller() = default;

void Controller::Beginning() {
  it = this;
  death = false;
  Player& p = Need(player, "the run has no player");
  if (Info::control == 0) {
    control = std::make_unique<Touch>(p);
  } else {
    control = std::make_unique<Gests>(p);
  }
  // The arrow keys and space steer too wherever there is a keyboard, and a
  // gamepad wherever one is plugged in, even one plugged in during the run.
  keyboard_ = std::make_unique<Keyboard>(p);
  hasKeyboard_ = gameObject().engine().GetBackend().HasKeyboard();
  // A player who looks away while the ball rolls comes back to a paused run.
  gameObject().engine().SetHoldOnReturn(true);
  // The palette is a static of Stock and outlives this controller, so it is chosen again at the
  // start of a run.
  if (Stock* s = stock.Get()) {
    switch (Info::difficulty) {
      case 2: Stock::colorMaterialsPossible = s->colorMaterialsHard; break;
      case 1: Stock::colorMaterialsPossible = s->colorMaterialsMedium; break;
      case 0: Stock::colorMaterialsPossible = s->colorMaterialsEasy; break;
      default: break;  // keeps the previous run's palette
    }
  }
  // The empty action stands in for "nothing going on", so SlotAction has something to return
  // between moves.
  playerActionEmpty = std::make_unique<PlayerAction>(p);
  playerAction = Slot::Empty;
  // Comes last, when the controls, the palette and the slot are already in place.
  p.Beginning();
}

void Controller::Update() {
  auto& engine = gameObject().engine();
  const float dt = engine.GetTime().deltaTime;
  if (Player* p = player.Get()) {
    if (platform::Transform* m = p->model.Get()) {
      // One full turn a second when speed and speedBoost are both 1. The ball goes on rolling
      // after death, as this precedes the death test.
      const float degrees = ((dt * 360.0f) * speed) * Info::speedBoost;
      m->Rotate(m->Right(), degrees, platform::Transform::Space::World);
    }
  }
  if (death) return;
  // A finished action leaves the slot before the controls are read, so input in this same frame
  // finds it empty.
  if (PlayerAction* action = SlotAction(); action && action->Update()) PlayerActionEnd();
  if (control) control->Update();
  if (keyboard_ && (hasKeyboard_ || engine.GetInput().gamepads > 0)) keyboard_->Update();
  Need(map, "the run has no map").MapUpdate();
}

// The slot stores which action runs, not a pointer, so the action is recognised by its address.
// The slot is set before Begin runs, and End is not called here on whatever it held before.
void Controller::PlayerActionNew(PlayerAction& action) {
  Player& p = Need(player, "the run has no player");
  if (&action == p.turning.get()) {
    playerAction = Slot::Turning;
  } else if (&action == p.gravity.get()) {
    playerAction = Slot::Gravity;
  } else if (&action == playerActionEmpty.get()) {
    playerAction = Slot::Empty;
  } else {
    throw std::logic_error("only the player's turn and flip go in the action slot");
  }
  action.Begin();
}

void Controller::PlayerActionEnd() {
  // End runs while the slot still names the action. The slot is emptied afterwards, so an action
  // started from within End would be lost.
  if (PlayerAction* action = SlotAction()) action->End();
  playerAction = Slot::Empty;
}

PlayerAction* Controller::SlotAction() const {
  switch (playerAction) {
    case Slot::Turning: return player->turning.get();
    case Slot::Gravity: return player->gravity.get();
    case Slot::Empty: break;
  }
  return playerActionEmpty.get();
}

void Controller::SetPosition(std::uint8_t mask) {
  if (mask == playerPosition) return;
  playerPosition = mask;
  auto& trace = gameObject().engine().GetTrace();
  if (trace.On()) trace.Emit("position", {{"mask", mask}});
}

// Moves the ball's bit round the tube: a negative direction shifts it up, a positive one down. A
// bit pushed off one end comes back at the other, 128 by -1 giving 1 and 1 by +1 giving 128. This
// wrap is meant for steps of one.
void Controller::PlayerPositionChange(std::int8_t direction) {
  const unsigned m = playerPosition;
  if (direction < 0) {
    const unsigned r = (m << static_cast<unsigned>(-direction)) & 0xFFu;
    SetPosition(static_cast<std::uint8_t>(r == 0 ? 1 : r));
  } else {
    const unsigned r = m >> static_cast<unsigned>(direction);
    SetPosition(static_cast<std::uint8_t>(r == 0 ? 128 : r));
  }
}

// Sets the bit from the frame's actual roll, one position per 45 degrees, counted against the
// roll: 315 gives w = 45, k = 1 and mask 2.
void Controller::PlayerPositionChange() {
  const float z = Need(Need(player, "the run has no player").transform, "the run has no player frame").EulerAngles().z;
  // Rounding to whole degrees comes before the integer division, which truncates: a roll of
  // 315.0001 would otherwise leave just under 45 and fall into position 0.
  const int r = static_cast<int>(std::nearbyint(z));  // the default rounding mode: ties to even
  const int w = 360 - r;
  // Division rounded down, so c stays within 0 to 359 and k within 0 to 7 even for a roll over
  // 360: 400 gives w = -40, floorDiv = -1, c = 320, k = 7.
  const int floorDiv = w >= 0 ? w / 360 : -((-w + 359) / 360);
  const int c = w - floorDiv * 360;
  const int k = c / 45;
  SetPosition(static_cast<std::uint8_t>(1u << k));
}

void Controller::Event(bool curve) {
  auto& trace = gameObject().engine().GetTrace();
  auto result = [&](const char* r) {
    if (trace.On()) trace.Emit("check", {{"curve", curve}, {"result", r}});
  };
  if (death) return result("over");
  Map& m = Need(map, "the run has no map");
  Special* special = m.special.get();
  if (!special) throw std::logic_error("the ring under the ball has no special");
  // A ball in mid-move, or a curve check close to the ring's end, is let off, unless the special
  // insists on colliding.
  if (!special->AlwaysCollide()) {
    if (Need(player, "the run has no player").move) return result("air");
    if (curve && m.fieldToEnd < 0.2f) return result("near-end");
  }
  // The special is asked before the floor, so it takes effect even where there is a tile under the
  // ball too.
  if (special->Collide(playerPosition, playerColors)) return result("special");
  if ((m.routeFirst & playerPosition) != 0) return result("floor");
  result("death");
  gameObject().engine().StartTask(*this, Death());
}

void Controller::Score(std::int32_t value) {
  score += value;
  if (UI* u = ui.Get())
    if (platform::Text* label = u->scoreText.Get()) label->text = std::to_string(score);
  auto& trace = gameObject().engine().GetTrace();
  if (trace.On()) trace.Emit("score", {{"score", score}});
}

// For 1.05 it tries "1", then "1.0", and returns "1.05", the first to read back as the same float.
// If none does, the nine-decimal text is returned.
std::string Controller::ShortestDecimal(float value) {
  // Fixed notation with the fewest decimals that read back as the same
  // float: "%g" with few digits writes 10 as "1e+01".
  char buf[64];
  for (int decimals = 0; decimals <= 9; ++decimals) {
    std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(value));
    if (std::strtof(buf, nullptr) == value) return buf;
  }
  return buf;
}

void Controller::ScoreColor(const platform::Color& color) {
  Player& p = Need(player, "the run has no player");
  if (!p.material) throw std::logic_error("the ball has no material");
  UI& u = Need(ui, "the run has no HUD");
  if (platform::ColorEquals(p.material->color, color)) {
    const float difficultyTerm = static_cast<float>(3 * static_cast<int>(Info::difficulty));
    // Uses the speed before the raise below. On difficulty 2 with no pointsBoost, speed 1 earns
    // 600 and speed 1.05 earns 661.
    const float bonus = (((difficultyTerm + Info::pointsBoost) * 100.0f) * speed) * speed;
    Score(static_cast<std::int32_t>(bonus));  // truncates toward zero
    // Rounding to hundredths keeps float error from building up over many raises, and keeps the
    // message short.
    speed = std::nearbyint((speed + 0.05f) * 100.0f) / 100.0f;
    gameObject().engine().StartTask(*this, u.Communique("Boost: x" + ShortestDecimal(speed)));
    if (Cues* c = cues.Get()) c->Met();
  } else {
    gameObject().engine().StartTask(*this, u.Communique("Bad"));
    if (Cues* c = cues.Get()) c->Missed();
  }
}

namespace {
void SetLayerTree(platform::GameObject& o, int layer) {
  o.SetLayer(layer);
  for (platform::Transform* c : o.transform().Children()) SetLayerTree(c->gameObject(), layer);
}
}  // namespace

platform::Task Controller::Death() {
  auto& engine = gameObject().engine();
  t = 0;
  // Stops Update from reading controls or moving the map, and makes further checks report "over"
  // instead of starting a second death.
  death = true;
  // The end screen waits for the player by itself: no pause over it.
  engine.SetHoldOnReturn(false);
  if (Info::ScoreBest() < score) {
    engine.Prefs().SetInt(StoredSettings::ScoreKey(Info::difficulty), score);
    Info::scoresBest[Info::difficulty] = score;
  }
  auto& trace = engine.GetTrace();
  if (trace.On()) trace.Emit("death", {{"score", score}, {"best", Info::ScoreBest()}});
  engine.Recorder().End(score);
  Need(ui, "the run has no HUD").Death(score);
  BallToDefaultLayer();
  co_await platform::EndOfFrame{};
  // One step per frame for about a second of game time. The step in which t reaches 1 is still
  // carried out, so the fades finish before the music stops.
  for (;;) {
    const float dt = engine.GetTime().deltaTime;
    t += dt;
    DeathStep(dt);
    Music* m = music.Get();
    if (m) m->Volume(1 - t);
    if (t < 1) {
      co_await platform::EndOfFrame{};
    } else {
      if (m) m->Stop();
      co_return;
    }
  }
}

void Controller::BallToDefaultLayer() {
  Player& p = Need(player, "the run has no player");
  platform::Transform& frame = Need(p.transform, "the run has no player frame");
  if (frame.ChildCount() > 0) SetLayerTree(frame.Child(0).gameObject(), 0);
  if (platform::Transform* m = p.model.Get()) SetLayerTree(m->gameObject(), 0);
}

void Controller::DeathStep(float dt) {
  // The ball sinks out of the tube while the end screen fades in over the HUD.
  if (Player* pl = player.Get())
    if (platform::Transform* f = pl->transform.Get())
      f->Translate(f->Up() * -(dt * speed), platform::Transform::Space::World);
  // Update returns early once death is set, so the tube keeps moving only through this call.
  Need(map, "the run has no map").MapUpdate();
  if (UI* u = ui.Get()) {
    if (auto* g = u->menu.Get()) g->alpha = t;
    if (auto* g = u->main.Get()) g->alpha = 1 - t;
  }
}

}  // namespace game
