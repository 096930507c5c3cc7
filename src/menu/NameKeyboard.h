#pragma once
#include "platform/Object.h"
#include "platform/Ui.h"

#include <string>
#include <vector>

namespace game {

class MainMenu;

// The keys on screen, a window of their own opened from beside a text field
// of the account window, for a player with a gamepad, only the arrow keys or
// a touch screen without a keyboard of its own. They type into that field
// within its own limits; the done key ends the edit (the field's cleaning
// runs), goes back to the account window and takes the focus on to the
// field's confirm control. Part of the menu scene, like the fields it serves.
class NameKeyboard : public platform::SceneComponent<NameKeyboard> {
 public:
  // Set in the scene.
  platform::Ref<MainMenu> menu;
  platform::Ref<platform::Text> typed;  // shows the field's text above the keys, or its placeholder
  platform::Color typedColor{1, 1, 1, 1};
  platform::Ref<platform::GameObject> firstKey;     // where the focus goes on opening by pad or keys
  std::vector<platform::Ref<platform::Text>> keys;  // letter key labels, relabelled by the shift key
  platform::Ref<platform::Text> shiftLabel;

  // The characters the keys offer, in the order they stand: letters in the
  // alphabet's order (quicker to find with a pad than a typist's layout),
  // digits and the few signs names use. No "*" or ";": the board's payload
  // splits at them.
  static constexpr const char* kKeys = "abcdefghijklmnopqrstuvwxyz0123456789-_.";

  // Shows the keys for `target`, the shift off; `confirm` is where done
  // leads. With the focus ring showing (a pad or the arrows brought the
  // player here), the focus starts on the first key.
  void Open(platform::InputField* target, platform::GameObject* confirm);
  // Adds one character at the end, a capital while the shift key is on (it
  // goes off after one letter). Anything but printable ASCII is refused; the
  // field's character limit holds.
  void Type(char c);
  // Removes the last character.
  void Erase();
  void Shift();
  void Done();
  bool Upper() const { return upper; }
  platform::InputField* Target() const { return field.Get(); }

  // Keeps the shown text that of the field (its placeholder while empty, so
  // the player sees which field the keys type into).
  void Update() override;

 private:
  void Relabel();
  platform::Ref<platform::InputField> field;
  platform::Ref<platform::GameObject> confirm_;
  bool upper = false;
};

}  // namespace game
