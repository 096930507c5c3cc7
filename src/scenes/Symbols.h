#pragma once
#include "core/StoredSettings.h"
#include "platform/Object.h"
#include "platform/Render.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
class Engine;
}
namespace game {
class Controller;
}

namespace scenes {

// Colour is never the only cue: every primary has a shape that reads in grey
// at phone size (0 a dot, 1 a triangle, 2 a bar), white with a black rim so it
// shows on any colour. A mix shows the shape of each unit it holds.

// The preferences key that turns the symbols off (missing or 0: shown).
inline constexpr const char* kSymbolsOffKey = game::StoredSettings::kSymbolsOff;
// Whether the player wants the symbols (true without a preferences store).
bool SymbolsShown(platform::Engine& engine);

// The symbols of a mix code in a row, centred on the origin in the xy plane,
// facing -z (the way the cameras look), `size` across one symbol. Null for
// code 0 (undyed). Built once per code and size.
platform::MeshPtr RecipeMesh(int code, float size);
// The same laid on the four tiles of a field (positions 0 to 3, on the floor
// of the tube), far side up as the ball looks down the tube.
platform::MeshPtr FloorRecipeMesh(int code);
// Unlit white, so the symbols keep their own vertex colours in any light.
const platform::MaterialPtr& SymbolMaterial();

// Hangs the symbol of `primary` on a gate template, facing the ball; it is
// cloned with the gate. Inactive when the player turned symbols off.
void AddGateSymbol(platform::Engine& engine, platform::GameObject& gate, std::uint8_t primary, bool shown);

// Shows the symbols of the game scene that change during a run: over the
// ball, the units of its mix, upright on screen whatever the ball does; on
// every painted ring, its target's recipe; on the finish ring, the recipe of
// the target it checks (the ring is painted with the next one). Reads the
// scene as a player would (materials and their names), so the game's rules
// know nothing of it. Made after the controller, so its tick sees the frame's
// movement.
class SymbolsView : public platform::SceneComponent<SymbolsView> {
 public:
  platform::Ref<game::Controller> controller;
  platform::Ref<platform::Transform> tube;    // the rings' parent
  platform::Ref<platform::Transform> camera;  // the node the cameras hang on
  platform::Ref<platform::GameObject> ball;   // the row of symbols over the ball
  bool shown = true;

  void Start() override;

  void Update() override;

  // The mix code the ball's colour shows (the first entry of the colour
  // table with that colour), or -1 when none has it.
  int BallCode() const;

 private:
  void MarkRings();
  // The index of the first field not looked at yet.
  std::size_t FirstUnmarked(const std::vector<platform::Transform*>& fields) const;
  void Lend(platform::Transform& field, int code);  // a free pool entry shows `code` on `field`
  void FollowRings();
  int shownCode_ = -1;
  // Symbols on painted fields: objects made once and lent to a field while it
  // lives, following it each frame, so a recycle makes no objects for them.
  struct Lent {
    platform::Ref<platform::GameObject> symbols;
    platform::Ref<platform::Transform> field;
  };
  std::array<Lent, 24> pool_;
  // The newest ring already looked at: its first field, and the target it
  // is painted with (null: not painted).
  bool seenAny_ = false;
  platform::ObjectId lastField_{};
  const platform::Material* lastPaint_ = nullptr;
};

// Makes the game scene's view of the symbols (after the controller, before
// the run starts), in the ball's render layer.
SymbolsView& AddSymbolsView(platform::Engine& engine, game::Controller& controller, platform::Transform& tube,
                            platform::Transform& camera);

}  // namespace scenes
