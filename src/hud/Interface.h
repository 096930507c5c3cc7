#pragma once
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Ui.h"

#include <vector>

namespace game {

// The pointer highlight of buttons in both scenes: at most one button lit at a
// time; its image and labels get their colours back when the pointer leaves.
class Interface {
 public:
  Interface() = delete;

  // Visible until the menu start sets the menu's own: a run started straight
  // in the game still lights its buttons instead of painting them clear.
  static constexpr platform::Color kDefaultEnter{0.26f, 0.34f, 0.70f, 1};  // its labels keep 4.5:1
  static constexpr platform::Color kDefaultEnterText{1, 0.93f, 0.62f, 1};
  static inline platform::Color colorEnter = kDefaultEnter;
  static inline platform::Color colorEnterText = kDefaultEnterText;
  static inline platform::Color colorExit{0, 0, 0, 0};
  static inline platform::Color colorExitText{0, 0, 0, 0};

  static void PointerEnter(platform::Image* image);
  static void PointerExit();
  static void ImageColor(const platform::Color& color);
  static void ColorEnterExit(const platform::Color& image, const platform::Color& text);

  // Forgets the highlighted button and goes back to the default colours (tests).
  static void Reset();

 private:
  static inline platform::Ref<platform::Image> imageOld;
  static inline std::vector<platform::Ref<platform::Text>> textOld;
};

}  // namespace game
