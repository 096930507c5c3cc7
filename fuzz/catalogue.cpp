// The track catalogue: any text is refused with one line naming the file, or
// read into a catalogue that the generator can use without looping or
// indexing out of its tables.
#include "Fuzz.h"
#include "scenes/TrackCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::Bytes(data, size);
  const std::string file = "catalogue.json";
  scenes::Catalogue catalogue;
  std::string error;
  if (!scenes::ParseCatalogue(text, file, catalogue, error) || !scenes::CheckCatalogue(catalogue, file, error)) {
    FUZZ_CHECK(fuzz::OneLine(error), "refused without one line: [%s]", error.c_str());
    FUZZ_CHECK(error.rfind(file + ": ", 0) == 0, "the message does not name the file: %s", error.c_str());
    return 0;
  }
  FUZZ_CHECK(error.empty(), "accepted with a message: %s", error.c_str());
  // What the generator takes for granted.
  FUZZ_CHECK(catalogue.fields.size() >= 15 && catalogue.fields[14] == 15, "no plain field");
  for (std::uint8_t mask : catalogue.fields) FUZZ_CHECK(mask < 16, "a field mask beyond four positions");
  FUZZ_CHECK(catalogue.gates.size() >= 3, "fewer than three gates");
  for (const auto& palette : catalogue.palettes) {
    FUZZ_CHECK(palette.size() >= 2, "a palette with one target");
    for (const std::string& name : palette) {
      const int code = scenes::Catalogue::RecipeCode(name);
      FUZZ_CHECK(code >= 0 && code < 27, "target %s spells no mix", name.c_str());
      FUZZ_CHECK(!platform::ColorEquals(catalogue.colors[static_cast<std::size_t>(code)].color, platform::kBlack),
                 "target %s is a forbidden mix", name.c_str());
    }
  }
  return 0;
}
