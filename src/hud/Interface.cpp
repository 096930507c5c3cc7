/*
 * Paints the button under the pointer and its labels, holding the colours to put back in static
 * state until the pointer leaves.
 */
#include "hud/Interface.h"

namespace game {

void Interface::ColorEnterExit(const platform::Color& image, const platform::Color& text) {
  platform::Image* img = imageOld.Get();
  if (!img) return;
  img->color = image;
  for (const auto& ref : textOld) {
    platform::Text* label = ref.Get();
    if (label && !label->raycastTarget) label->color = text;
  }
}

void Interface::PointerEnter(platform::Image* image) {
  // Must come first: it paints the old button with the exit colours, which are overwritten below.
  PointerExit();
  if (!image) return;
  imageOld = image;
  textOld.clear();
  for (platform::Text* t : platform::TextsInChildren(image->gameObject())) textOld.emplace_back(t);
  colorExit = image->color;
  // The first label's colour stands for all of them on exit.
  if (!textOld.empty()) colorExitText = textOld.front()->color;
  ColorEnterExit(colorEnter, colorEnterText);
}

void Interface::PointerExit() {
  ColorEnterExit(colorExit, colorExitText);
  imageOld = nullptr;
  textOld.clear();
}

void Interface::ImageColor(const platform::Color& color) {
  platform::Image* img = imageOld.Get();
  if (!img) return;
  img->color = color;
  // Leaving the button restores this colour, so the change outlasts the highlight.
  colorExit = color;
}

void Interface::Reset() {
  colorEnter = kDefaultEnter;
  colorEnterText = kDefaultEnterText;
  colorExit = colorExitText = platform::Color{0, 0, 0, 0};
  imageOld = nullptr;
  textOld.clear();
}

}  // namespace game
