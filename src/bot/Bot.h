#pragma once
#include "platform/Input.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Render.h"

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace platform {
class Engine;
}

namespace bot {

// The autoplayer of the headless runner. It plays from what a player sees:
// the tiles and holes of the rings ahead, the gates with their colours, the
// painted rings that show the target, the ball's colour and where the ball
// stands; and it plays through the same controls, as touches on the screen
// zones or as swipes. It knows the rules a player learns: how long a turn and
// a flip take, when the game judges the ball, and how colours mix. It tries
// to survive first and to arrive at each finish ring in the target colour.
// Once the end screen shows, it presses Continue; in the menu it presses
// Play. Not part of the game.
class Bot {
 public:
  // Adds this frame's touches to `input` (filled by the backend for the frame
  // about to run); called at the start of every frame.
  void Decide(platform::Engine& engine, platform::Input& input);

  // Diagnostics for tests and benchmarks.
  long long Plans() const { return plans_; }
  long long Commands() const { return commands_; }

 private:
  static constexpr int kHorizon = 120;  // frames planned ahead
  static constexpr int kRings = 16;

  enum class Move : std::uint8_t { Wait, Left, Right, Flip };

  struct Ring {
    std::uint8_t mask = 255;
    bool painted = false;
    platform::Color paint{};
    int gate = -1;  // tube position of its gate, or -1
    int gateColor = -1;
  };

  bool Attach(platform::Engine& engine);
  void Observe(platform::Engine& engine);
  void FollowFirst(float z);  // the oldest ring is the one seen last frame, now at z
  Ring ReadRing(platform::Transform& a, platform::Transform& b);  // a ring's two fields
  void EndSwipe(platform::Engine& engine, platform::Input& input);
  // How many frames a turn and a flip take at this frame time.
  void CountMoveFrames(float dt);
  // Where the ball stands, once the view has settled; false while it moves.
  bool ReadPosition();
  // Plans the next kHorizon frames: the best move per frame and tube position.
  void Plan(long long frame);
  // Fills ringAt_, fteSeen_ and recycle_; returns the frames planned, fewer
  // than kHorizon when the rings seen run out.
  int Timeline();
  // Fills unsafe_ and gain_: for each position, where standing still drops the
  // ball and what the gates passed on the way are worth.
  void StandingTables(int horizon);
  // Fills value_ and choice_ backwards from the horizon.
  void ChooseMoves(int horizon);
  // What a move that lands at frame c and ends at frame e is worth for each
  // position it lands on, beyond what the frames before c gain.
  struct Arrivals {
    std::array<bool, 8> ok;         // survives; false where it drops the ball
    std::array<float, 8> gained;    // by the gates passed standing there from c to e
    std::array<bool, 8> takesGate;  // lands in the gate of the ring at c
    float gate;                     // what that gate is worth
    std::array<float, 8> terminal;  // standing there from e on
  };
  void Arrive(int horizon, int c, int e, Arrivals& out) const;
  // `reward` so far, plus landing on `to`; none when it drops the ball.
  static std::optional<float> Arrived(const Arrivals& a, int to, float reward);
  // The best move at frame j from each position, given the values of later frames.
  void ChooseRow(int horizon, int j);
  // Standing at k over the frames [a, b) survives their recycles.
  bool Safe(int horizon, int k, int a, int b) const;
  // What the gates passed standing at k over the frames [a, b) are worth.
  float Gained(int horizon, int k, int a, int b) const;
  float Terminal(int horizon, int j, int k) const;  // the value of standing at k from frame j on
  std::uint8_t MaskOf(int ring) const;              // tiles of a ring ahead; beyond those seen, all
  int GateOf(int ring) const;                       // position of its gate, or -1
  float GateValueOf(int ring) const;
  void Command(platform::Engine& engine, platform::Input& input, Move move);
  void PressContinue(platform::Engine& engine, platform::Input& input);
  void PressPlay(platform::Engine& engine, platform::Input& input);
  void Press(platform::GameObject* button, platform::Input& input);
  void GateValues();
  int BallCode() const;  // the mix the ball shows
  // The mix a gate of primary `gateColor` makes of the mix `code`.
  int MixThrough(int code, int gateColor) const;
  // Whether going from `code` to `next` brings the ball nearer `target`.
  bool Nearer(int code, int next, int target) const;
  std::uint8_t TilesOf(const platform::MeshRenderer& r);
  int ColorCode(const platform::Color& c) const;

  // The scene as last seen.
  platform::Ref<platform::Transform> tube_, frame_, camera_;
  platform::Ref<platform::GameObject> stock_, ball_, menu_, continue_;
  platform::Color tubeColor_{};
  std::array<platform::Color, 27> table_{};
  int difficulty_ = 0;
  int control_ = 0;
  std::unordered_map<const platform::Mesh*, std::uint8_t> meshTiles_;

  std::array<Ring, kRings> rings_{};  // index 0: the ring under the ball
  int ringCount_ = 0;
  platform::ObjectId first_{};
  float firstZ_ = 0;
  bool recycledLastFrame_ = false;
  float step_ = 0;
  bool haveTarget_ = false;
  platform::Color target_{};  // the target of the ring under the ball, as its last painted ring showed
  std::array<float, kRings> gateValue_{};

  // Own actions.
  long long busyUntil_ = -1;
  int position_ = 0;
  int turnChange_ = 7, turnEnd_ = 10, flipLand_ = 13, flipEnd_ = 50;
  float timingDt_ = -1;

  // The plan.
  bool replan_ = true;
  long long planFrame_ = -1;
  int horizon_ = 0;
  int swipe_ = -1;  // a swipe in progress: the move it makes next frame
  int pressing_ = 0;

  long long plans_ = 0, commands_ = 0;

  // Planning tables, kept between plans so that planning never allocates.
  std::array<std::int16_t, kHorizon + 1> ringAt_{};
  std::array<float, kHorizon + 1> fteSeen_{};
  std::array<bool, kHorizon + 1> recycle_{};
  std::array<std::array<std::int16_t, kHorizon + 2>, 8> unsafe_{};
  std::array<std::array<float, kHorizon + 2>, 8> gain_{};
  std::array<std::array<float, 8>, kHorizon + 1> value_{};
  std::array<std::array<Move, 8>, kHorizon + 1> choice_{};
};

}  // namespace bot
