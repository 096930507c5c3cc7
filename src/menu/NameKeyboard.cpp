#include "menu/NameKeyboard.h"

#include "menu/MainMenu.h"
#include "platform/Engine.h"

#include <cctype>

namespace game {

void NameKeyboard::Open(platform::InputField* target, platform::GameObject* confirm) {
  platform::Engine& engine = gameObject().engine();
  // A field being typed into by a real keyboard stops taking its keys: the
  // keys on screen type into it now.
  if (engine.FocusedInputField()) engine.Focus(nullptr);
  field = target;
  confirm_ = confirm;
  upper = false;
  Relabel();
  Update();
  if (MainMenu* m = menu.Get()) m->WindowShow(&gameObject());
  // Whatever opened the keys, arrows or a pad start from the first letter:
  // a player who clicks "Keys" may well go on with a pad. A pointer resting
  // off the keys hides the ring again until the first press.
  engine.FocusControl(firstKey.Get());
}

void NameKeyboard::Type(char c) {
  platform::InputField* f = field.Get();
  if (f == nullptr || c < 32 || c > 126) return;
  if (upper && std::isalpha(static_cast<unsigned char>(c))) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper = false;
    Relabel();
  }
  f->SetTextFromInput(f->text + c);
  Update();
}

void NameKeyboard::Erase() {
  platform::InputField* f = field.Get();
  if (f == nullptr || f->text.empty()) return;
  std::string t = f->text;
  // A whole character: a typed name may hold UTF-8 from a real keyboard.
  while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
  if (!t.empty()) t.pop_back();
  f->SetTextFromInput(t);
  Update();
}

void NameKeyboard::Shift() {
  upper = !upper;
  Relabel();
}

void NameKeyboard::Done() {
  platform::Engine& engine = gameObject().engine();
  if (platform::InputField* f = field.Get()) {
    // Typed into by a real keyboard too: ending that edit runs the cleaning
    // once; otherwise the field's end of edit is fired here.
    if (engine.FocusedInputField() == f) {
      engine.Focus(nullptr);
    } else {
      f->EndEdit();
    }
  }
  if (MainMenu* m = menu.Get()) m->Return();
  if (platform::GameObject* c = confirm_.Get()) engine.FocusControl(c);
}

void NameKeyboard::Update() {
  platform::Text* t = typed.Get();
  if (t == nullptr) return;
  const platform::InputField* f = field.Get();
  const platform::Text* hint = f && f->text.empty() ? f->placeholder.Get() : nullptr;
  const std::string& shown = hint ? hint->text : f ? f->text : std::string();
  if (t->text != shown) t->text = shown;
  t->color = hint ? hint->color : typedColor;
}

void NameKeyboard::Relabel() {
  for (const auto& ref : keys)
    if (platform::Text* t = ref.Get(); t && t->text.size() == 1) {
      const auto ch = static_cast<unsigned char>(t->text[0]);
      t->text = std::string(1, static_cast<char>(upper ? std::toupper(ch) : std::tolower(ch)));
    }
  if (platform::Text* s = shiftLabel.Get()) s->text = upper ? "abc" : "ABC";
}

}  // namespace game
