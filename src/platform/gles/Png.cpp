/*
 * Strips the alpha bytes from an RGBA8 picture and has stb_image_write store the remaining RGB as
 * a PNG, reporting failure through the return value and a message.
 */
#include "platform/gles/Png.h"

#include <stb/stb_image_write.h>

namespace platform::gles {

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error) {
  if (width <= 0 || height <= 0 ||
      rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    error = path + ": no picture to write (" + std::to_string(width) + "x" + std::to_string(height) + ")";
    return false;
  }
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  // i steps over four source bytes and j over three: pixel 2 moves from bytes 8 to 10 into bytes 6
  // to 8.
  for (std::size_t i = 0, j = 0; j < rgb.size(); i += 4, j += 3) {
    rgb[j] = rgba[i];
    rgb[j + 1] = rgba[i + 1];
    rgb[j + 2] = rgba[i + 2];
  }
  if (!stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3)) {
    error = path + ": cannot write the PNG file";
    return false;
  }
  return true;
}

}  // namespace platform::gles
