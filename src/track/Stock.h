#pragma once
#include "platform/Object.h"
#include "platform/Render.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace game {

using Palette = std::vector<platform::MaterialPtr>;
using PalettePtr = std::shared_ptr<const Palette>;

// The track catalogue: field templates with their tile masks, the gate of each
// primary colour, the ball colour of each mix code and the target palette of
// each difficulty. Authored data, only read at run time.
class Stock : public platform::SceneComponent<Stock> {
 public:
  std::vector<platform::MaterialPtr> colorMaterials;  // by mix code 0..26
  PalettePtr colorMaterialsEasy;
  PalettePtr colorMaterialsMedium;
  PalettePtr colorMaterialsHard;
  std::vector<platform::Ref<platform::GameObject>> fields;  // templates; 14 is the plain field
  std::vector<std::uint8_t> fieldsInfo;                     // tile mask of each, bits 0..3
  std::vector<platform::Ref<platform::GameObject>> gates;   // by primary colour
  std::string digest;  // of the catalogue's file: a record from another catalogue is refused

  // The target palette of the current run; outlives the scene.
  static inline PalettePtr colorMaterialsPossible;
};

}  // namespace game
