#pragma once
#include <string>

namespace platform {
class Engine;
}
namespace game {
class Stock;
}

namespace scenes {

struct Catalogue;

// Fills the game scene's catalogue from the data file (CataloguePath()): the
// ball colours and target palettes as materials, and the field and gate
// templates with their meshes. On a missing or broken file returns false with
// a message naming the file and the entry, and leaves `stock` untouched.
bool BuildCatalogue(platform::Engine& engine, game::Stock& stock, std::string& error);

// The same from a catalogue already read and checked.
void BuildCatalogue(platform::Engine& engine, game::Stock& stock, const Catalogue& catalogue);

}  // namespace scenes
