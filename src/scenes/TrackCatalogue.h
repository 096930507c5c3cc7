#pragma once
#include "platform/Math.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace scenes {

// The track catalogue as read from its data file, before any scene object is
// made from it. docs/design.md ("The catalogue file") has the file's format.
struct Catalogue {
  struct BallColor {
    std::string name;
    platform::Color color;
  };
  platform::Color tubeColor{0.23f, 0.25f, 0.32f, 1};
  std::array<BallColor, 27> colors;                  // by mix code
  std::vector<std::uint8_t> fields;                  // tile mask of each field template
  std::vector<std::string> gates;                    // gate name of each primary colour
  std::array<std::vector<std::string>, 3> palettes;  // target names by difficulty
  std::string digest;  // MD5 of the file's bytes: a run record names the catalogue it was played on

  // The mix code spelt by the three recipe digits a target name begins with
  // (most significant first), or -1 when it does not begin with three digits.
  static int RecipeCode(const std::string& name);
};

// Reads catalogue text; on failure returns false with one line naming `file`,
// the entry and what was expected. Checks the form only (see CheckCatalogue).
bool ParseCatalogue(const std::string& text, const std::string& file, Catalogue& out, std::string& error);

// Checks what the generator relies on, so that none of its draws can loop for
// ever: two targets at least in every palette, recipes a phase can offer and
// the difficulty can mix, a candidate field for every tile a marker may ask
// for, and the plain field, gates and colours every run uses.
bool CheckCatalogue(const Catalogue& catalogue, const std::string& file, std::string& error);

// Reads and checks the file. A catalogue whose colours come too close for
// some players (PaletteCheck.h) still loads: `warning`, when given, then
// holds one line naming the pair, else it is emptied.
bool LoadCatalogue(const std::string& path, Catalogue& out, std::string& error, std::string* warning = nullptr);

// Where the game's catalogue is: $GYRO_DATA_DIR/catalogue.json when that is
// set (installed runs), else the source tree's data folder.
std::string CataloguePath();

}  // namespace scenes
