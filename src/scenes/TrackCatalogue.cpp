/*
 * Reads the track catalogue from JSON text into a Catalogue and decides whether it can be used.
 * Loading takes two passes: parsing settles the form of the entries, then checking settles how
 * they fit together, such as palette targets against the colour table. Helpers in both passes
 * report a problem by throwing through Fail, and the public function running the pass turns that
 * into false and one line of text, so the first problem ends it. Results are built in a local
 * catalogue and moved out on success, which leaves the caller's object alone on failure.
 */
#include "scenes/TrackCatalogue.h"

#include "net/protocol/Protocol.h"
#include "platform/Files.h"
#include "platform/JsonDepth.h"
#include "platform/Quoted.h"
#include "scenes/PaletteCheck.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#ifndef GYRO_DATA_DIR
// Used when the build defines no folder: a relative path, so it depends on the directory the
// program is started in.
#define GYRO_DATA_DIR "data"
#endif

namespace scenes {

namespace {

using Json = nlohmann::json;

// Indexed by difficulty 0 to 2. The same words are the keys under "palettes" in the file, so
// renaming one changes the file format.
const char* const kDifficulty[3] = {"easy", "medium", "hard"};

// Spells a mix code in base 3, most significant digit first: 14 gives 14 / 9 = 1, 14 / 3 % 3 = 1
// and 14 % 3 = 2, so "112". For codes 0 to 26 it is the inverse of RecipeCode; from 27 up the
// first digit would pass 2.
std::string Digits(int code) {
  std::string s(3, '0');
  s[0] = static_cast<char>('0' + code / 9);
  s[1] = static_cast<char>('0' + code / 3 % 3);
  s[2] = static_cast<char>('0' + code % 3);
  return s;
}

// Takes '#' and exactly six hex digits of either case. The result is written only after all six
// are read, so a refused text leaves `out` unchanged. "#FF8000" gives 1, 128 / 255 (about 0.502)
// and 0, with alpha fixed at 1.
bool ParseHex(const std::string& s, platform::Color& out) {
  if (s.size() != 7 || s[0] != '#') return false;
  int v[3];
  for (std::size_t i = 0; i < 3; ++i) {
    int byte = 0;
    for (std::size_t j = 0; j < 2; ++j) {
      const char c = s[1 + 2 * i + j];
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return false;
      }
      byte = byte * 16 + d;
    }
    v[i] = byte;
  }
  out = {static_cast<float>(v[0]) / 255.0f, static_cast<float>(v[1]) / 255.0f, static_cast<float>(v[2]) / 255.0f, 1.0f};
  return true;
}

// In the colour table black is a mark for a mix that is not allowed, not a colour to show.
bool IsBlack(const platform::Color& c) { return platform::ColorEquals(c, platform::kBlack); }

// Whether the difficulty's colour rule can leave a ball with this mix.
bool Mixable(int code, int difficulty) {
  // Easy needs its own case: the limits below would cap every count at 0 and leave only the undyed
  // ball, while easy also allows one unit of a primary (codes 1, 3 and 9).
  if (difficulty == 0) return code == 0 || code == 1 || code == 3 || code == 9;
  // Splits the code into units of each primary. Code 4 (011) has counts 1, 1, 0 with sum 2, which
  // medium allows; code 2 (002) has a count of 2, above medium's limit of 1, so it needs hard.
  const int c0 = code % 3, c1 = code / 3 % 3, c2 = code / 9;
  return c0 <= difficulty && c1 <= difficulty && c2 <= difficulty && c0 + c1 + c2 <= difficulty + 1;
}

// Carries the finished error line from any depth of helper to the catch in ParseCatalogue or
// CheckCatalogue. It does not derive from std::exception, so a handler for that type would miss
// it.
struct Failure {
  std::string message;
};

[[noreturn]] void Fail(const std::string& file, const std::string& where, const std::string& what) {
  throw Failure{file + ": " + where + ": " + what};
}

// The reference points into `object`, so the document must outlive it. A key whose value is null
// counts as present and is left to the caller's type check.
const Json& Member(const Json& object, const char* key, const std::string& file, const std::string& where) {
  if (!object.is_object()) Fail(file, where, "expected an object");
  auto it = object.find(key);
  if (it == object.end()) Fail(file, where, std::string("missing \"") + key + "\"");
  return *it;
}

std::string String(const Json& v, const std::string& file, const std::string& where) {
  if (!v.is_string()) Fail(file, where, "expected a text");
  return v.get<std::string>();
}

void ParseTube(const Json& root, const std::string& file, Catalogue& c) {
  // The tube entry is optional: without it the default colour in Catalogue stays. The test must
  // also come first because operator[] on a const document requires the key to exist.
  if (!root.contains("tube")) return;
  const Json& tube = root["tube"];
  if (!ParseHex(String(Member(tube, "color", file, "tube"), file, "tube.color"), c.tubeColor))
    Fail(file, "tube.color", "expected a colour written #RRGGBB");
}

void ParseColors(const Json& colors, const std::string& file, Catalogue& c) {
  if (!colors.is_object()) Fail(file, "colors", "expected an object keyed by recipe digits \"000\" to \"222\"");
  for (auto it = colors.begin(); it != colors.end(); ++it) {
    const std::string& key = it.key();
    const bool ok = key.size() == 3 && key.find_first_not_of("012") == std::string::npos;
    if (!ok)
      Fail(file, "colors." + platform::Quoted(key), "a key must be three digits 0 to 2 (counts of colours 2, 1 and 0)");
  }
  // The loop above refused every key that is not a recipe, and this one demands all 27, so
  // together they leave no gap and no stray entry in the table.
  for (int code = 0; code < 27; ++code) {
    const std::string key = Digits(code);
    const std::string where = "colors.\"" + key + "\"";
    if (!colors.contains(key)) Fail(file, where, "missing: the table needs all 27 mixes \"000\" to \"222\"");
    const Json& entry = colors[key];
    c.colors[static_cast<std::size_t>(code)].name = String(Member(entry, "name", file, where), file, where + ".name");
    if (!ParseHex(String(Member(entry, "color", file, where), file, where + ".color"),
                  c.colors[static_cast<std::size_t>(code)].color))
      Fail(file, where + ".color", "expected a colour written #RRGGBB (#000000 marks a mix that is not allowed)");
  }
}

void ParseFields(const Json& fields, const std::string& file, Catalogue& c) {
  if (!fields.is_array()) Fail(file, "fields", "expected a list");
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string where = "fields[" + std::to_string(i) + "]";
    const std::string tiles = String(Member(fields[i], "tiles", file, where), file, where + ".tiles");
    if (tiles.size() != 4 || tiles.find_first_not_of("#.") != std::string::npos)
      Fail(file, where + ".tiles",
           "expected four characters, '#' for a tile and '.' for a hole, got " + platform::Quoted(tiles));
    // Character k sets bit k, so the leftmost tile is the lowest bit: "#.##" gives 1 + 4 + 8 = 13,
    // and "####" gives 15.
    std::uint8_t mask = 0;
    for (int k = 0; k < 4; ++k)
      if (tiles[static_cast<std::size_t>(k)] == '#') mask = static_cast<std::uint8_t>(mask | (1u << k));
    c.fields.push_back(mask);
  }
}

void ParseGates(const Json& gates, const std::string& file, Catalogue& c) {
  if (!gates.is_array()) Fail(file, "gates", "expected a list");
  for (std::size_t i = 0; i < gates.size(); ++i) {
    const std::string where = "gates[" + std::to_string(i) + "]";
    c.gates.push_back(String(Member(gates[i], "name", file, where), file, where + ".name"));
  }
}

void ParsePalettes(const Json& palettes, const std::string& file, Catalogue& c) {
  for (int d = 0; d < 3; ++d) {
    const std::string where = std::string("palettes.") + kDifficulty[d];
    const Json& list = Member(palettes, kDifficulty[d], file, "palettes");
    if (!list.is_array()) Fail(file, where, "expected a list of target names");
    for (std::size_t i = 0; i < list.size(); ++i)
      c.palettes[static_cast<std::size_t>(d)].push_back(String(list[i], file, where + "[" + std::to_string(i) + "]"));
  }
}

// The undyed ball and the three primaries must be mixes the table allows.
void CheckPrimaries(const Catalogue& c, const std::string& file) {
  if (IsBlack(c.colors[0].color)) Fail(file, "colors.\"000\"", "the undyed ball cannot be a mix that is not allowed");
  // Multiplying by 3 steps through the codes holding one unit of a single primary: 1 (001), 3
  // (010) and 9 (100).
  for (int primary = 0, code = 1; primary < 3; ++primary, code *= 3)
    if (IsBlack(c.colors[static_cast<std::size_t>(code)].color))
      Fail(file, "colors.\"" + Digits(code) + "\"",
           "primary colour " + std::to_string(primary) + " cannot be a mix that is not allowed");
}

void CheckFields(const Catalogue& c, const std::string& file) {
  // The size test must precede the reads of entries 0 to 14 below. Entries past 14 are accepted
  // without further checks.
  if (c.fields.size() < 15)
    Fail(file, "fields",
         "needs at least 15 entries (14 candidates and the plain field), has " + std::to_string(c.fields.size()));
  if (c.fields[14] != 15) Fail(file, "fields[14]", "the plain field must have all four tiles (\"####\")");
  for (int k = 0; k < 4; ++k) {
    bool covered = false;
    for (std::size_t t = 0; t < 14; ++t) covered = covered || ((c.fields[t] >> k) & 1) != 0;
    if (!covered)
      Fail(file, "fields",
           "no candidate (entries 0 to 13) has a tile at position " + std::to_string(k) +
               ": a field next to a gate there could never be drawn");
  }
}

// One target name of difficulty d's palette, at `at`.
void CheckTarget(const Catalogue& c, const std::string& file, int d, const std::string& name, const std::string& at) {
  // Runs first because it proves the name has three leading digits, which the reads of name[0] to
  // name[2] rely on.
  const int code = Catalogue::RecipeCode(name);
  if (code < 0) Fail(file, at, "a target name must begin with its three recipe digits");
  const int sum = (name[0] - '0') + (name[1] - '0') + (name[2] - '0');
  if (sum > d + 3)
    Fail(file, at,
         "the recipe asks for " + std::to_string(sum) + " gates; a phase on " + kDifficulty[d] + " may have only " +
             std::to_string(d + 3));
  // A digit above 2 would name another mix (003 spells the code of 010).
  if (name[0] > '2' || name[1] > '2' || name[2] > '2') Fail(file, at, "the recipe digits must each be 0, 1 or 2");
  // Stricter than the gate count above: 011 on easy asks for 2 gates, within the limit of 3, yet
  // easy mixes hold one unit at most. The digit test has already kept the code at 26 or less,
  // inside the colour table read next.
  if (!Mixable(code, d)) Fail(file, at, std::string("the mix cannot be made on ") + kDifficulty[d]);
  if (IsBlack(c.colors[static_cast<std::size_t>(code)].color))
    Fail(file, at, "the mix is not allowed (black in colors)");
}

void CheckPaletteList(const Catalogue& c, const std::string& file, int d) {
  const auto& list = c.palettes[static_cast<std::size_t>(d)];
  const std::string where = std::string("palettes.") + kDifficulty[d];
  std::set<std::string> names;
  std::set<int> codes;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& name = list[i];
    const std::string at = where + "[" + std::to_string(i) + "] " + platform::Quoted(name);
    CheckTarget(c, file, d, name, at);
    // Names are tested before codes so that an exact repeat gets its own message; the code test
    // then catches different names that start with the same digits.
    if (!names.insert(name).second) Fail(file, at, "listed twice");
    if (!codes.insert(Catalogue::RecipeCode(name)).second)
      Fail(file, at, "another target has the same recipe, and so the same colour");
  }
  if (names.size() < 2)
    Fail(file, where,
         "needs at least two different targets, has " + std::to_string(names.size()) +
             ": each new target must differ from the last");
}

}  // namespace

// "120" gives 9 * 1 + 3 * 2 + 0 = 15, and whatever follows the third character is ignored. Digits
// 3 to 9 are accepted too, so results reach 117 and two spellings can share a code; a caller that
// indexes the 27 colours must bound the digits first, as CheckTarget does.
int Catalogue::RecipeCode(const std::string& name) {
  if (name.size() < 3) return -1;
  int d[3];
  for (std::size_t j = 0; j < 3; ++j) {
    if (name[j] < '0' || name[j] > '9') return -1;
    d[j] = name[j] - '0';
  }
  return 9 * d[0] + 3 * d[1] + d[2];
}

bool ParseCatalogue(const std::string& text, const std::string& file, Catalogue& out, std::string& error) {
  Json root;
  // The catalogue is a few levels deep; deeper input is refused as it is
  // read, before a deep document could be built.
  constexpr int kMaxDepth = 16;
  if (platform::JsonDepthExceeds(text, kMaxDepth)) {
    error = file + ": not a catalogue: nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return false;
  }
  try {
    root = Json::parse(text);
  } catch (const Json::exception& e) {
    // A number too large for a double (1E999) is an out_of_range error, not a
    // parse_error. Its "last read" quotes the token, which may be the whole file.
    std::string what = e.what();
    // Keeps the error to a readable length when the library quotes a long token.
    if (what.size() > 200) what = what.substr(0, 200) + "...";
    error = file + ": not valid JSON: " + what;
    return false;
  }
  try {
    Catalogue c;
    // Read before the other entries, so a file of another format is refused for that reason, and a
    // root that is not an object is caught here.
    const Json& format = Member(root, "format", file, "the catalogue");
    if (!format.is_number_integer() || format.get<int>() != 1) Fail(file, "format", "expected 1");
    ParseTube(root, file, c);
    ParseColors(Member(root, "colors", file, "the catalogue"), file, c);
    ParseFields(Member(root, "fields", file, "the catalogue"), file, c);
    ParseGates(Member(root, "gates", file, "the catalogue"), file, c);
    ParsePalettes(Member(root, "palettes", file, "the catalogue"), file, c);
    out = std::move(c);
  } catch (const Failure& f) {
    error = f.message;
    return false;
  }
  return true;
}

bool CheckCatalogue(const Catalogue& c, const std::string& file, std::string& error) {
  try {
    CheckPrimaries(c, file);
    CheckFields(c, file);
    // Gates are matched to primaries by position, so three is the minimum; more are accepted.
    if (c.gates.size() < 3)
      Fail(file, "gates", "needs a gate for each of the three primary colours, has " + std::to_string(c.gates.size()));
    for (int d = 0; d < 3; ++d) CheckPaletteList(c, file, d);
  } catch (const Failure& f) {
    error = f.message;
    return false;
  }
  return true;
}

bool LoadCatalogue(const std::string& path, Catalogue& out, std::string& error, std::string* warning) {
  std::string text;
  if (!platform::ReadWholeFile(path, text)) {
    error = path + ": cannot be read";
    return false;
  }
  Catalogue c;
  if (!ParseCatalogue(text, path, c, error) || !CheckCatalogue(c, path, error)) return false;
  // Reached only once both passes succeed, so a failed load leaves `warning` as it was.
  if (warning) *warning = PaletteWarning(CheckPalette(c), path);
  // Taken from the text rather than the parsed values, so even a change of spacing gives another
  // digest. It must be set before the move below.
  c.digest = protocol::Md5HexPortable(text);
  out = std::move(c);
  return true;
}

std::string CataloguePath() {
  // A variable that is set but empty counts as unset; otherwise the path would become
  // "/catalogue.json" at the root of the file system.
  const char* dir = std::getenv("GYRO_DATA_DIR");
  return std::string(dir && *dir ? dir : GYRO_DATA_DIR) + "/catalogue.json";
}

}  // namespace scenes
