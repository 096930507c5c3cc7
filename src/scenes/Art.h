#pragma once
#include "platform/Audio.h"
#include "platform/Math.h"

#include <string>
#include <vector>

namespace platform {
class Engine;
class GameObject;
}  // namespace platform

namespace scenes {

// Radius of every ball skin, in scene units: the ball that rolls on the floor
// of the game's tube.
inline constexpr float kSkinRadius = 0.25f;

// How a pressed button looks, in the menu and on the end screen: a shade
// over its fill and its label sunk a little, kept for a moment after it is
// let go, fading.
inline constexpr platform::Color kPressShade{0, 0, 0.04f, 0.55f};
inline constexpr float kPressSink = 6;        // canvas units the label sinks while pressed
inline constexpr float kPressLinger = 0.15f;  // seconds a let-go button keeps its shade

// The ball skins for the chooser, in unlock order: templates kept across scene
// loads, each drawing with a white material held by its root object (the one
// the game dyes, and the chooser blackens for a locked skin), in the render
// layer given. Made once per engine: later calls return the same templates.
// A ball's mesh is built when it is first drawn (platform::Mesh::Made).
std::vector<platform::GameObject*> MakeSkinTemplates(platform::Engine& engine, int layer = 8);

// A night sky around the origin: the cameras clear to kSkyColor, a glow
// fades out of it where the tube runs to (+z), and stars. Unlit, so it shows
// through the tube's holes the same whatever the light. Cameras need a far
// clip beyond `radius`.
platform::GameObject& MakeBackground(platform::Engine& engine, float radius = 40);
// The clear colour that sits well with the sky, for cameras that show it.
inline constexpr platform::Color kSkyColor{0.035f, 0.04f, 0.10f, 1};

// The two music loops, one handle each for the process: index 0 the menu
// music, index 1 the game music. Each is a score of a few hundred notes,
// measured (its peak and its echo at the start) on a worker thread when first
// heard (platform::AudioClip::Made), and synthesised a block at a time as it
// plays: a loop is never held whole. Both loop seamlessly (set the source to
// loop).
std::vector<platform::AudioClipPtr> MakeMusicClips(int sampleRate = 44100);
platform::AudioClipPtr MakeMenuMusic(int sampleRate = 44100);
platform::AudioClipPtr MakeGameMusic(int sampleRate = 44100);

// The game's sound cues, made by synthesis once and shared: index c < 3 when
// a gate of primary c dyes the ball, 3 when a finish ring is met, 4 when it is
// missed (the order of game::Cues). Mono, short, peaking at kCuePeak: under
// the music, whose loops peak at 0.7.
inline constexpr float kCuePeak = 0.35f;
std::vector<platform::AudioClipPtr> MakeCueClips(int sampleRate = 44100);

// TrueType files for the interface text, found at run time among the
// system's fonts: $GYRO_FONT / $GYRO_FONT_BOLD when set, else Comfortaa, else
// DejaVu Sans (Debian's fonts-comfortaa and fonts-dejavu-core). Empty when
// none is there.
struct FontFiles {
  std::string regular, bold;
  // Every candidate in the order to try them, the environment's first even
  // when it cannot be read, so that a refusal can name it: whoever loads the
  // fonts passes over a file that turns out not to be one.
  std::vector<std::string> regularChoices, boldChoices;
};
FontFiles FindFontFiles();

}  // namespace scenes
