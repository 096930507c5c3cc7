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

  static inline platform::Color colorEnter{0, 0, 0, 0};
  static inline platform::Color colorEnterText{0, 0, 0, 0};
  static inline platform::Color colorExit{0, 0, 0, 0};
  static inline platform::Color colorExitText{0, 0, 0, 0};

  static void PointerEnter(platform::Image* image);
  static void PointerExit();
  static void ImageColor(const platform::Color& color);
  static void ColorEnterExit(const platform::Color& image, const platform::Color& text);

  // Forgets the highlighted button (tests and process start).
  static void Reset();

 private:
  static inline platform::Ref<platform::Image> imageOld;
  static inline std::vector<platform::Ref<platform::Text>> textOld;
};

}  // namespace game
