/*
 * Builds two ordered lists of font paths, regular and bold, and picks the first file in each that
 * can be opened. Paths named by the environment go in front of the faces found under the font
 * folders. A list can keep an environment path that cannot be opened; the pick passes over it to
 * the next.
 */
#include "scenes/Art.h"

#include <algorithm>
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
  // An unset or empty variable falls back to the two standard folders.
  std::stringstream ss(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
  std::string d;
  while (std::getline(ss, d, ':'))
    if (!d.empty()) roots.push_back(d + "/fonts");
  // Matters when XDG_DATA_DIRS is set but leaves out /usr/share.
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
  const auto add = [](std::vector<std::string>& list, const std::string& path) {
    // Drops the empty result of a failed Find, and keeps a repeated path at its first, higher
    // place.
    if (!path.empty() && std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
  };
  // A round, friendly face first; the plain one every Debian system has after it.
  const std::string comfortaa = Find({"truetype/comfortaa/Comfortaa-Bold.ttf"});
  const std::string dejavuBold = Find({"truetype/dejavu/DejaVuSans-Bold.ttf"});
  const std::string dejavu = Find({"truetype/dejavu/DejaVuSans.ttf"});
  if (regular) add(f.regularChoices, regular);
  if (bold) add(f.boldChoices, bold);
  // With only GYRO_FONT set, bold text uses that face too, ahead of the installed ones.
  if (regular) add(f.boldChoices, regular);
  for (const std::string* p : {&comfortaa, &dejavuBold, &dejavu}) add(f.regularChoices, *p);
  for (const std::string* p : {&comfortaa, &dejavuBold, &dejavu}) add(f.boldChoices, *p);
  for (const std::string& p : f.regularChoices)
    if (Readable(p)) {
      f.regular = p;
      break;
    }
  for (const std::string& p : f.boldChoices)
    if (Readable(p)) {
      f.bold = p;
      break;
    }
  return f;
}

}  // namespace scenes
