#pragma once
#include "platform/Math.h"

#include <array>
#include <string>
#include <vector>

namespace scenes {

struct Catalogue;

// How a colour looks to a viewer: with full colour vision, or with one kind
// of cone missing (the three dichromacies).
enum class Vision { Normal, Protanopia, Deuteranopia, Tritanopia };
inline constexpr std::array<Vision, 4> kVisions{Vision::Normal, Vision::Protanopia, Vision::Deuteranopia,
                                                Vision::Tritanopia};
const char* VisionName(Vision v);

// The colour (sRGB, 0..1) as the viewer sees it: the physiological model of
// Machado, Oliveira and Fernandes (2009) at full severity, applied to linear
// light. Alpha is kept.
platform::Color Simulate(Vision v, const platform::Color& srgb);

// The CIEDE2000 colour difference of two sRGB colours (D65, CIELAB), and of
// two CIELAB colours.
float Ciede2000(const platform::Color& a, const platform::Color& b);
double Ciede2000Lab(const std::array<double, 3>& lab1, const std::array<double, 3>& lab2);

// The closest pair of a set of colours, over every kind of vision.
struct ClosestPair {
  float difference = 1e9f;
  std::string a, b;  // names as the catalogue gives them
  Vision vision = Vision::Normal;
  bool Found() const { return difference < 1e8f; }
};

// The darkest of a set of colours (CIELAB lightness, 0 black to 100 white),
// over every kind of vision.
struct Darkest {
  float lightness = 1e9f;
  std::string name;
  Vision vision = Vision::Normal;
  bool Found() const { return lightness < 1e8f; }
};

// What a player who cannot tell some colours apart is up against in a
// catalogue: how close the primaries come to each other, the targets of each
// palette to each other, the targets to the tube they are painted on, and
// what a finish ring asks: every colour the ball can have on that difficulty
// against every target it is not. And how dark a target gets: it is painted
// on whole rings of floor, which must never look like the holes between them.
struct PaletteReport {
  ClosestPair primaries;
  std::array<ClosestPair, 3> targets;       // by difficulty
  std::array<ClosestPair, 3> targetToTube;  // by difficulty
  std::array<ClosestPair, 3> ballToTarget;  // by difficulty
  Darkest darkestTarget;                    // of every palette
};

// The mix codes a ball can carry on a difficulty (0 to 2): the undyed ball
// and every mix the colour rule can give that has a colour (black entries
// clear the ball).
std::vector<int> ReachableMixes(const Catalogue& catalogue, int difficulty);

// Below these the colours carry too little on their own; symbols still tell
// them apart, so a catalogue under them loads with a warning.
inline constexpr float kPrimaryLimit = 20.0f;
inline constexpr float kTargetLimit = 12.0f;
// A finish ring's question, answered in a fraction of a second while the tube
// rushes on.
inline constexpr float kBallTargetLimit = 12.0f;
// Through a hole shows the night sky (lightness 3, its glow about 25); a
// painted floor under the game's lights stays clearly lighter from this on.
inline constexpr float kTargetLightness = 32.0f;

// CIELAB lightness of an sRGB colour.
float Lightness(const platform::Color& srgb);

PaletteReport CheckPalette(const Catalogue& catalogue);

// One line naming the pair that is too close (the primaries first, then the
// targets by difficulty, then ball against target), else the target that is
// too dark, or the empty text when every figure meets its limit.
std::string PaletteWarning(const PaletteReport& report, const std::string& file);

}  // namespace scenes
