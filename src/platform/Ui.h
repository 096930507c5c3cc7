#pragma once
#include "platform/Math.h"
#include "platform/Object.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A picture an Image shows. The backend draws it; `kind` names a procedural
// shape the backend knows how to draw (e.g. "rounded", "panel" with small
// corners, "circle"),
// and `pixels` (RGBA8, width x height) an image made by the program.
//
// A picture that costs something to paint can be made by `Painted`: it holds
// no pixels of its own, and its painter runs the first time the picture is
// asked for (Picture(), which whoever draws it calls), so a scene pays only
// for the pictures it shows, and when it first shows them. Game thread only.
struct Sprite {
  std::string name;
  std::string kind;
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;

  static std::shared_ptr<const Sprite> Painted(std::string name, std::function<std::shared_ptr<const Sprite>()> paint);
  // The sprite whose kind and pixels show: this one, or the painter's.
  const Sprite& Picture() const;
  bool IsPainted() const { return !paint_; }

 private:
  mutable std::function<std::shared_ptr<const Sprite>()> paint_;
  mutable std::shared_ptr<const Sprite> picture_;
};
using SpritePtr = std::shared_ptr<const Sprite>;

// Root of a user-interface tree. Elements are laid out in reference units with
// the origin at the canvas centre and y up; the canvas scaler maps them to pixels.
class Canvas : public ComponentOf<Canvas> {
 public:
  int sortOrder = 0;
};

// Scales a canvas for the screen: width-matching at 0, height-matching at 1,
// geometric blend between. With `expand` the match is left aside and the
// whole reference rectangle fits the screen whatever its shape: the smaller
// of the two ratios scales.
class CanvasScaler : public ComponentOf<CanvasScaler> {
 public:
  Vec2 referenceResolution{1080, 1920};
  float matchWidthOrHeight = 0;
  bool expand = false;
  float ScaleFactor(float screenWidth, float screenHeight) const;
  // The screen in reference units: its width and height over the scale.
  Vec2 CanvasSize(float screenWidth, float screenHeight) const;

 private:
  // The last answer and what it was worked out from: the HUD asks several
  // times a frame for a screen that seldom changes, and the answer costs
  // two logarithms and a power.
  struct Asked {
    float w = 0, h = 0;
    Vec2 reference{0, 0};
    float match = 0;
    bool expand = false;
    float scale = 1;
    Vec2 size{0, 0};
  };
  mutable Asked last_;
  const Asked& Answer(float screenWidth, float screenHeight) const;
  float Compute(float screenWidth, float screenHeight) const;
};

// Something placed on a canvas: its node's local position is its pivot's
// place relative to the parent element, its size is in reference units.
//
// Anchors are fractions of the canvas (0 its left or bottom edge, 1 the
// other). Their mid point is where the position is measured from (the
// centre by default), and their spread adds to the size: an element anchored
// from 0 to 1 across with a size of -80 is the canvas's width less 80 units,
// whatever the screen's shape. An element's children move with its anchor.
class UiElement : public Component {
 public:
  Vec2 size{100, 100};
  Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
  // The point of the rectangle that sits at the node's position: (0, 0) its
  // bottom left corner, (0.5, 0.5) its centre, (1, 1) its top right corner.
  Vec2 pivot{0.5f, 0.5f};
  bool raycastTarget = true;
  // Screen rectangle (pixels, origin bottom left): min corner and max corner.
  bool ScreenRect(Vec2& min, Vec2& max) const;
  // The size in reference units with the anchors' spread: `size` for an
  // element anchored at one point.
  Vec2 EffectiveSize() const;
  // Alpha of every canvas group from here up to the canvas, multiplied.
  float GroupAlpha() const;
  Canvas* FindCanvas() const;
};

enum class TextAlign { Left, Center, Right };
// Where a block of lines sits in its element's height. Two labels laid side
// by side as columns line up row by row when they share the edge their
// blocks end at.
enum class TextVerticalAlign { Middle, Top, Bottom };

class Text : public ComponentOf<Text, UiElement> {
 public:
  Text() { raycastTarget = false; }
  std::string text;
  int fontSize = 40;
  Color color{1, 1, 1, 1};
  TextAlign align = TextAlign::Center;
  TextVerticalAlign verticalAlign = TextVerticalAlign::Middle;
  bool bold = false;
  // A rim around every glyph, so text reads over any background; none while
  // its alpha is 0. The width is a fraction of the font size, at most about 0.1.
  Color outline{0, 0, 0, 0};
  float outlineWidth = 0.08f;
};

class Image : public ComponentOf<Image, UiElement> {
 public:
  Color color{1, 1, 1, 1};
  SpritePtr sprite;
  // A picture with no edge a player looks at (a flash over the screen, a
  // vignette): the renderer may draw it at the scene's resolution, under
  // every other element, where a full-resolution pass over the screen costs
  // more than the scene.
  bool soft = false;
};

// Alpha for a whole subtree of the interface.
class CanvasGroup : public ComponentOf<CanvasGroup> {
 public:
  float alpha = 1;
};

// Pointer events of an element, bound by the scene builders to game operations.
class PointerEvents : public ComponentOf<PointerEvents> {
 public:
  std::function<void()> onClick;
  std::function<void()> onPointerEnter;
  std::function<void()> onPointerExit;
  bool interactable = true;
};

// A single-line text field. The text is shown by `textComponent`; edits fire
// onValueChanged on every change and onEndEdit when editing ends.
class InputField : public ComponentOf<InputField> {
 public:
  std::string text;
  int characterLimit = 0;  // 0: none
  Ref<Text> textComponent;
  Ref<Text> placeholder;
  std::function<void(const std::string&)> onValueChanged;
  std::function<void(const std::string&)> onEndEdit;
  bool focused = false;

  // Replaces the text as typing would, firing onValueChanged when it changed.
  void SetTextFromInput(const std::string& value);
  // Ends editing: fires onEndEdit.
  void EndEdit();
  void RemapReferences(const CloneMap& map) override {
    textComponent.Remap(map);
    placeholder.Remap(map);
  }
  void Update() override;
};

// The text labels on an object and its active descendants, depth first.
std::vector<Text*> TextsInChildren(GameObject& object);

// An interface element that is drawn now, with its rectangle in screen pixels
// (origin at the bottom left); `text` is the element as a label, or null.
struct ShownElement {
  UiElement* element;
  Text* text;
  Vec2 min, max;
};
// Every shown element of the canvases among `roots` (the engine's), in the
// order they are drawn: what the programs' interface dumps list.
void ShownElements(const std::vector<GameObject*>& roots, std::vector<ShownElement>& out);

}  // namespace platform
