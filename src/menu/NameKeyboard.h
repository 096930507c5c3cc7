#pragma once
#include "platform/Object.h"
#include "platform/Ui.h"

#include <string>
#include <vector>

namespace game {

// The keys on screen below the account window's name field, for a player
// with a gamepad, only the arrow keys or a touch screen without a keyboard
// of its own. It types into the field within the field's own limits, and its
// done key ends the edit (the field's cleaning runs) and takes the focus on
// to the confirm control. Part of the menu scene, like the field it serves.
class NameKeyboard : public platform::SceneComponent<NameKeyboard> {
 public:
  // Set in the scene.
  platform::Ref<platform::InputField> field;
  platform::Ref<platform::GameObject> confirm;      // where the done key sends the focus
  std::vector<platform::Ref<platform::Text>> keys;  // letter key labels, relabelled by the shift key
  platform::Ref<platform::Text> shiftLabel;

  // The characters the keys offer, in the order they stand: letters in the
  // alphabet's order (quicker to find with a pad than a typist's layout),
  // digits and the few signs names use. No "*" or ";": the board's payload
  // splits at them.
  static constexpr const char* kKeys = "abcdefghijklmnopqrstuvwxyz0123456789-_.";

  // Adds one character at the end, a capital while the shift key is on (it
  // goes off after one letter). Anything but printable ASCII is refused; the
  // field's character limit holds.
  void Type(char c);
  // Removes the last character.
  void Erase();
  void Shift();
  void Done();
  bool Upper() const { return upper; }

 private:
  void Relabel();
  bool upper = false;
};

}  // namespace game
