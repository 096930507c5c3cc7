#pragma once
#include <string>

namespace platform {

// The whole of a regular file, appended to `text`. False when it cannot be
// read, with `error` the errno of why (EISDIR for anything but a regular
// file, so that a folder named by mistake is refused rather than read empty).
bool ReadWholeFile(const std::string& path, std::string& text, int& error);
bool ReadWholeFile(const std::string& path, std::string& text);

}  // namespace platform
