#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform::gles {

// Writes RGBA8 pixels, top row first, as a PNG file. The alpha channel is
// written as opaque: a screenshot shows what was on screen, not the
// framebuffer's leftover alpha.
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error);

}  // namespace platform::gles
