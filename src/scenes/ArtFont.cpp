#include "scenes/Art.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace scenes {

namespace {

bool Readable(const std::string& path) { return !path.empty() && std::ifstream(path, std::ios::binary).good(); }

// Where font packages put their files: the XDG data folders, then the usual ones.
std::vector<std::string> FontRoots() {
  std::vector<std::string> roots;
  const char* home = std::getenv("XDG_DATA_HOME");
  if (home && *home) roots.push_back(std::string(home) + "/fonts");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::stringstream ss(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
  std::string d;
  while (std::getline(ss, d, ':'))
    if (!d.empty()) roots.push_back(d + "/fonts");
  roots.push_back("/usr/share/fonts");
  return roots;
}

std::string Find(const std::vector<std::string>& names) {
  for (const std::string& root : FontRoots())
    for (const std::string& n : names)
      if (Readable(root + "/" + n)) return root + "/" + n;
  return {};
}

}  // namespace

FontFiles FindFontFiles() {
  FontFiles f;
  const char* regular = std::getenv("GYRO_FONT");
  const char* bold = std::getenv("GYRO_FONT_BOLD");
  if (regular && Readable(regular)) f.regular = regular;
  if (bold && Readable(bold)) f.bold = bold;
  if (!f.regular.empty()) {
    if (f.bold.empty()) f.bold = f.regular;
    return f;
  }
  // A round, friendly face first; the plain one every Debian system has after it.
  const std::string comfortaa = Find({"truetype/comfortaa/Comfortaa-Bold.ttf"});
  if (!comfortaa.empty()) {
    f.regular = comfortaa;
    if (f.bold.empty()) f.bold = comfortaa;
    return f;
  }
  f.regular = Find({"truetype/dejavu/DejaVuSans-Bold.ttf", "truetype/dejavu/DejaVuSans.ttf"});
  if (f.bold.empty()) f.bold = Find({"truetype/dejavu/DejaVuSans-Bold.ttf"});
  if (f.bold.empty()) f.bold = f.regular;
  return f;
}

}  // namespace scenes
