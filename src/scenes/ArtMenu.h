#pragma once
#include "platform/Ui.h"

namespace scenes {

// Pictures of the menu's interface, drawn in code as RGBA sprites. Each is
// made once and shared, and painted when it is first shown (Sprite::Painted):
// the menu's first frame shows few of them.

// The music button's icon: two beamed notes, and for "off" the same notes
// faded and struck through. White, so the image's colour tints it.
platform::SpritePtr MakeMusicIcon(bool on);

// How a control scheme is played, on a phone held upright: 0 the screen
// zones (left and right thirds turn, the middle flips), 1 the swipes (left
// and right turn, up flips).
platform::SpritePtr MakeControlPicture(int scheme);

// A chevron for the back and arrow buttons. White.
platform::SpritePtr MakeChevron(bool left);

// The shape of a primary colour, as the tube draws it (0 a dot, 1 a
// triangle, 2 a bar): white with a dark rim, so it reads on any colour.
platform::SpritePtr MakeSymbolSprite(int primary);

// A padlock for the skins that are still locked. White.
platform::SpritePtr MakeLockIcon();

}  // namespace scenes
