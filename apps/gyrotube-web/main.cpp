// The game in a browser page. The page (index.html) turns its address's
// options into a command line, fetches a script when one is named, and
// calls main; the frames then run from the browser's animation callback.
#include "Options.h"
#include "Start.h"

#include "bot/BotBackend.h"
#include "core/StoredSettings.h"
#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/web/WebBackend.h"

#include <nlohmann/json.hpp>

#include <dirent.h>
#include <emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Where the page's data package puts the game's files.
constexpr const char* kDataDir = "/data";
constexpr const char* kFont = "/fonts/Comfortaa-Bold.ttf";
// The build's settings (the score service's secret), written by scripts/web.
constexpr const char* kSettingsFile = "/settings/settings.json";
// The browser's storage keeps the store's file under this key; a corrupt
// store is kept under the key of the file it was moved to.
constexpr const char* kStorePrefix = "gyrotube:";

extern "C" char* gyro_storage_get(const char* key);
extern "C" int gyro_storage_set(const char* key, const char* value);
extern "C" void gyro_storage_remove(const char* key);
extern "C" void gyro_storage_listen(const char* key);
extern "C" char* gyro_storage_keys(const char* prefix);
extern "C" char* gyro_page_origin(void);
// What the page and its tests read of the run, once a frame.
extern "C" void gyro_report(double frame, double time, double ourMs, double frameMs, double mixed, int drawCalls,
                            double ratio, double sceneScale);
extern "C" void gyro_ended(int status, int quit, const char* message);

std::string Owned(char* raw) {
  std::string s = raw ? raw : "";
  std::free(raw);
  return s;
}

std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool WriteFile(const std::string& path, const std::string& text) {
  const std::string folder = path.substr(0, path.rfind('/'));
  for (std::size_t i = 1; i <= folder.size(); ++i)
    if (i == folder.size() || folder[i] == '/') mkdir(folder.substr(0, i).c_str(), 0700);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

std::string ReadFile(const std::string& path) {
  std::string s;
  return platform::ReadWholeFile(path, s) ? s : std::string();
}

// Everything a run needs, alive from main until the page is left.
struct Game {
  app::GameOptions options;
  double maxPixelRatio = 2;
  platform::web::WebBackend backend;
  platform::HeadlessBackend scriptInput;
  bot::BotBackend botBackend{backend};
  std::unique_ptr<platform::Engine> engine;
  platform::Random random;
  std::unique_ptr<platform::Preferences> prefs;
  platform::Settings settings;
  std::unique_ptr<platform::HttpClient> http;
  long long ran = 0;
  bool extraFrame = false;
  // A frame that loads a scene runs in parts (Engine::FramePart); the run ended after one.
  bool inParts = false, over = false;
  // The start's steps (SetUp): the next one, the scene to load, whether one failed.
  std::size_t startStep = 0;
  int scene = 0;
  bool failed = false;
  float step;
  explicit Game(float s) : scriptInput(s), step(s) {}
};

// Every open page of the game has its own store in memory, and they share
// one stored file. A page's write changes only what it changed since it last
// matched the stored file, on top of what is stored now; then the page takes
// the merged file as its own. What a player must not lose wins over the
// latest write: the higher best, the hint once shown, an account.
using game::StoredSettings;

nlohmann::json ParseStore(const std::string& text) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  return j.is_object() ? j : nlohmann::json::object();
}

nlohmann::json MergeStores(const nlohmann::json& base, const nlohmann::json& mine, const nlohmann::json& stored) {
  const auto changed = [&](const std::string& key) {
    return mine.contains(key) && (!base.contains(key) || base[key] != mine[key]);
  };
  nlohmann::json merged = stored;
  for (const auto& [key, value] : mine.items())
    if (changed(key)) merged[key] = value;
  const std::string options = StoredSettings::kOptions;
  if (changed(options) && stored.contains(options) && mine[options].is_string() && stored[options].is_string()) {
    // Each digit is its own setting: the latest write of each digit wins.
    std::string digits = stored[options];
    const std::string mineDigits = mine[options];
    const std::string baseDigits = base.contains(options) && base[options].is_string() ? base[options] : "";
    if (digits.size() < mineDigits.size()) digits += mineDigits.substr(digits.size());
    for (std::size_t i = 0; i < mineDigits.size(); ++i)
      if (i >= baseDigits.size() || baseDigits[i] != mineDigits[i]) digits[i] = mineDigits[i];
    merged[options] = digits;
  }
  for (int difficulty = 0; difficulty < 3; ++difficulty) {
    const std::string key = StoredSettings::ScoreKey(difficulty);
    if (mine.contains(key) && stored.contains(key) && mine[key].is_number_integer() && stored[key].is_number_integer())
      merged[key] = std::max(mine[key].get<std::int64_t>(), stored[key].get<std::int64_t>());
  }
  for (const nlohmann::json* store : {&mine, &stored})
    if (store->contains(StoredSettings::kHintShown) && (*store)[StoredSettings::kHintShown] == 1)
      merged[StoredSettings::kHintShown] = 1;
  // The account is one: its id and name come from the same page, and a page
  // without one never removes the one stored.
  if (!changed(StoredSettings::kUserId) && !changed(StoredSettings::kUsername))
    for (const char* key : {StoredSettings::kUserId, StoredSettings::kUsername}) {
      if (stored.contains(key)) {
        merged[key] = stored[key];
      } else {
        merged.erase(key);
      }
    }
  return merged;
}

// The store shared by the page's parts below.
platform::Preferences* gStore = nullptr;
// The stored file as this page last matched it.
nlohmann::json gBase = nlohmann::json::object();
bool gAdopting = false;

// Makes the page's store hold what is stored, without writing it back.
void AdoptStored() {
  if (!gStore || gAdopting) return;
  const std::string key = kStorePrefix + FileName(gStore->Path());
  const nlohmann::json stored = ParseStore(Owned(gyro_storage_get(key.c_str())));
  gAdopting = true;
  for (const auto& [name, value] : stored.items()) {
    if (value.is_number_integer() &&
        value.get<std::int64_t>() == static_cast<std::int32_t>(value.get<std::int64_t>())) {
      if (!gStore->HasKey(name) || gStore->GetInt(name) != value.get<std::int32_t>() ||
          !gStore->GetString(name).empty())
        gStore->SetInt(name, value.get<std::int32_t>());
    } else if (value.is_string()) {
      if (!gStore->HasKey(name) || gStore->GetString(name) != value.get<std::string>())
        gStore->SetString(name, value.get<std::string>());
    }
  }
  gAdopting = false;
  gBase = stored;
  StoredSettings::LoadAccountAndScores(*gStore);
}

void AdoptLater(void*) { AdoptStored(); }

// Writes the page's file into the shared one, merged with what another page
// stored since; the page takes the merged file at once after this set.
void StoreMerged(const std::string& key, const std::string& text) {
  if (gAdopting) {
    gBase = ParseStore(text);
    return;
  }
  const nlohmann::json mine = ParseStore(text);
  const nlohmann::json stored = nlohmann::json::parse(Owned(gyro_storage_get(key.c_str())), nullptr, false);
  // Nothing stored (the storage cleared) or something unreadable: the page's
  // own file is the only whole one.
  const nlohmann::json merged = stored.is_object() ? MergeStores(gBase, mine, stored) : mine;
  const std::string mergedText = merged.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (!gyro_storage_set(key.c_str(), mergedText.c_str()))
    std::cerr << "gyrotube: the browser's storage refused the preferences (full or turned off)\n";
  gBase = merged;
  if (merged != mine) emscripten_async_call(AdoptLater, nullptr, 0);
}

// The store's file and its backup live in the page's memory; the browser's
// storage is where they last. They are copied in before the store reads them,
// and out after every write. A corrupt store is mended as everywhere: moved
// aside (kept under its own key), then the backup or what still reads.
std::unique_ptr<platform::Preferences> OpenStore() {
  const std::string path = platform::Preferences::DefaultPath();
  const std::string key = kStorePrefix + FileName(path);
  for (const std::string& file : {path, path + ".bak"}) {
    const std::string stored = Owned(gyro_storage_get((kStorePrefix + FileName(file)).c_str()));
    if (!stored.empty()) WriteFile(file, stored);
  }
  auto prefs = std::make_unique<platform::Preferences>(path);
  if (prefs->Load() == platform::Preferences::LoadResult::Restored ||
      prefs->Load() == platform::Preferences::LoadResult::Reset) {
    const std::string aside = prefs->CorruptCopyPath();
    gyro_storage_set((kStorePrefix + FileName(aside)).c_str(), ReadFile(aside).c_str());
    // The mended store was written before the mirror was set.
    const std::string mended = ReadFile(path);
    if (mended.empty()) {
      gyro_storage_remove(key.c_str());
    } else {
      gyro_storage_set(key.c_str(), mended.c_str());
    }
  }
  gBase = ParseStore(ReadFile(path));
  prefs->SetMirror([path](const std::string& file, const std::string& text) {
    const std::string storeKey = kStorePrefix + FileName(file);
    if (file == path) {
      StoreMerged(storeKey, text);
    } else if (!gyro_storage_set(storeKey.c_str(), text.c_str())) {
      std::cerr << "gyrotube: the browser's storage refused the preferences (full or turned off)\n";
    }
  });
  gStore = prefs.get();
  gyro_storage_listen(key.c_str());
  return prefs;
}

// The run records the game could not send yet (RecordOutbox's folder beside
// the store's file) last in the browser's storage too, each under its own
// key, base64 (the storage keeps text): a reload or a new visit sends them.
constexpr const char* kRecordPrefix = "gyrotube:records/";
constexpr const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16;
    if (n > 1) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
    if (n > 2) v |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += n > 1 ? kBase64[(v >> 6) & 63] : '=';
    out += n > 2 ? kBase64[v & 63] : '=';
  }
  return out;
}

// Empty for text that is not base64.
std::string Unbase64(const std::string& text) {
  std::string out;
  std::uint32_t v = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const char* at = std::strchr(kBase64, c);
    if (!at || c == '\0') return {};
    v = (v << 6) | static_cast<std::uint32_t>(at - kBase64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return out;
}

std::string RecordFolder() {
  const std::string prefs = platform::Preferences::DefaultPath();
  return prefs.substr(0, prefs.rfind('/')) + "/records";
}

// The names of the records in the storage, as this page last mirrored them.
std::vector<std::string> gMirrored;

std::vector<std::string> StoredRecordKeys() {
  std::vector<std::string> keys;
  std::string all = Owned(gyro_storage_keys(kRecordPrefix));
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = std::min(all.find('\n', at), all.size());
    keys.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return keys;
}

bool RecordName(const std::string& name) {
  return name.size() > 4 && name.size() < 64 && name.find('/') == std::string::npos &&
         name.compare(name.size() - 4, 4, ".rec") == 0;
}

// Before the game starts: the stored records back into the folder.
void RestoreRecords() {
  const std::string folder = RecordFolder();
  for (const std::string& key : StoredRecordKeys()) {
    const std::string name = key.substr(std::strlen(kRecordPrefix));
    const std::string bytes = Unbase64(Owned(gyro_storage_get(key.c_str())));
    if (!RecordName(name) || bytes.empty()) {
      gyro_storage_remove(key.c_str());
      continue;
    }
    WriteFile(folder + "/" + name, bytes);
    gMirrored.push_back(name);
  }
}

// The folder as it is now into the storage: new records stored, sent ones removed.
void MirrorRecords() {
  std::vector<std::string> present;
  if (DIR* dir = opendir(RecordFolder().c_str())) {
    while (dirent* e = readdir(dir))
      if (RecordName(e->d_name)) present.emplace_back(e->d_name);
    closedir(dir);
  }
  for (const std::string& name : present) {
    if (std::find(gMirrored.begin(), gMirrored.end(), name) != gMirrored.end()) continue;
    const std::string key = kRecordPrefix + name;
    if (!gyro_storage_set(key.c_str(), Base64(ReadFile(RecordFolder() + "/" + name)).c_str()))
      std::cerr << "gyrotube: the browser's storage refused a run's record (full or turned off): it is sent only "
                   "while this page is open\n";
    gMirrored.push_back(name);
  }
  for (auto it = gMirrored.begin(); it != gMirrored.end();) {
    if (std::find(present.begin(), present.end(), *it) == present.end()) {
      gyro_storage_remove((kRecordPrefix + *it).c_str());
      it = gMirrored.erase(it);
    } else {
      ++it;
    }
  }
}

void End(Game& game, int status, const std::string& message) {
  game.engine->GetTrace().Close();
  if (!message.empty()) std::cerr << "gyrotube: " << message << "\n";
  gyro_ended(status, game.engine->QuitRequested() ? 1 : 0, message.c_str());
}

// What follows each frame; false once the run is over.
bool AfterFrame(Game& game) {
  platform::Engine& engine = *game.engine;
  ++game.ran;
  // A record is kept at a death and gone once answered: a look twice a second is soon enough.
  if (game.ran % 30 == 0) MirrorRecords();
  if (app::SceneBuildFailed(engine, "gyrotube", std::cerr)) {
    End(game, 1, "");
    return false;
  }
  if (game.scriptInput.Failed()) {
    End(game, 1, game.scriptInput.Failure());
    return false;
  }
  if (engine.QuitRequested()) {
    End(game, 0, "");
    return false;
  }
  const auto& t = engine.GetTime();
  gyro_report(static_cast<double>(t.frameCount), t.time, game.backend.OurMs(), game.backend.FrameMs(),
              static_cast<double>(game.backend.MixedFrames()), game.backend.RenderStats().drawCalls,
              game.backend.PixelRatio(), game.backend.SceneScale());
  return true;
}

// The next part of a frame that loads a scene, each in a task of its own.
void FrameGoesOn(void* user) {
  Game& game = *static_cast<Game*>(user);
  if (!game.engine->FramePart()) {
    emscripten_set_immediate(FrameGoesOn, &game);
    return;
  }
  game.inParts = false;
  if (!AfterFrame(game)) game.over = true;
}

EM_BOOL Tick(double nowMs, void* user) {
  Game& game = *static_cast<Game*>(user);
  platform::Engine& engine = *game.engine;
  if (game.over) return EM_FALSE;
  if (game.inParts || !game.backend.FrameDue(engine, nowMs)) return EM_TRUE;
  const app::GameOptions& o = game.options;
  const bool scripted = !o.script.empty();
  if (o.frames > 0 && game.ran >= o.frames) {
    End(game, 0, "");
    return EM_FALSE;
  }
  if (scripted && o.frames < 0 && game.scriptInput.ScriptDone()) {
    // One more frame lets the last scripted checks run.
    if (game.extraFrame) {
      End(game, 0, "");
      return EM_FALSE;
    }
    game.extraFrame = true;
  }
  if (!engine.FramePart()) {
    game.inParts = true;
    emscripten_set_immediate(FrameGoesOn, &game);
    return EM_TRUE;
  }
  return AfterFrame(game) ? EM_TRUE : EM_FALSE;
}

// Sets the run up once the module has started, a step per task after main.
void SetUp(void* user);

// The global game, for the page's questions between frames.
Game* gGame = nullptr;

void JsonText(std::string& out, const std::string& text) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

}  // namespace

// Where each shown interface element stands, as JSON for the page's tests
// (and a person at the console): name, kind, its rectangle in CSS pixels from
// the canvas's top left (the page adds where the canvas stands), its alpha,
// whether it takes a click and its text. The caller frees the text.
// Another page changed the stored file (the browser's storage event).
extern "C" EMSCRIPTEN_KEEPALIVE void gyro_storage_changed() { AdoptStored(); }

extern "C" EMSCRIPTEN_KEEPALIVE char* gyro_ui() {
  std::string out = "[";
  if (gGame && gGame->engine) {
    platform::Engine& engine = *gGame->engine;
    const double kx = gGame->backend.CanvasWidth() / std::max(1.0, gGame->backend.CssWidth());
    const double ky = gGame->backend.CanvasHeight() / std::max(1.0, gGame->backend.CssHeight());
    const double h = gGame->backend.CanvasHeight();
    std::vector<platform::ShownElement> shown;
    platform::ShownElements(engine.Roots(), shown);
    for (const platform::ShownElement& s : shown) {
      if (out.size() > 1) out += ',';
      out += "{\"name\":";
      JsonText(out, s.element->gameObject().Name());
      char numbers[160];
      std::snprintf(numbers, sizeof numbers,
                    ",\"kind\":\"%s\",\"x0\":%.1f,\"y0\":%.1f,\"x1\":%.1f,\"y1\":%.1f,\"alpha\":%.3f",
                    s.text ? "text" : "image", s.min.x / kx, (h - s.max.y) / ky, s.max.x / kx, (h - s.min.y) / ky,
                    s.element->GroupAlpha());
      out += numbers;
      // What takes a click, for the gallery's size checks.
      const auto* events = s.element->gameObject().GetComponent<platform::PointerEvents>();
      if (events && events->onClick) out += ",\"control\":true";
      out += ",\"text\":";
      JsonText(out, s.text ? s.text->text : std::string());
      out += '}';
    }
  }
  out += ']';
  char* copy = static_cast<char*>(std::malloc(out.size() + 1));
  std::memcpy(copy, out.c_str(), out.size() + 1);
  return copy;
}

int main(int argc, char** argv) {
  // The page's own options beside the game's.
  app::GameOptions options;
  // A player sits at the page: a first run waits for them, and so does a run back from the background.
  options.run.waitForInput = true;
  double maxPixelRatio = 2;
  app::OptionParser parser;
  app::AddGameOptions(parser, options);
  parser.Value("--max-pixel-ratio", [&](const std::string& v, std::string& error) {
    char* end = nullptr;
    maxPixelRatio = std::strtod(v.c_str(), &end);
    if (v.empty() || *end || !(maxPixelRatio >= 0.5 && maxPixelRatio <= 4))
      return error = "max-pixel-ratio expects a number from 0.5 to 4, got '" + v + "'", false;
    return true;
  });
  double sceneScale = -1;  // not given
  parser.Value("--scene-scale", [&](const std::string& v, std::string& error) {
    if (v == "auto") {
      sceneScale = 0;
      return true;
    }
    char* end = nullptr;
    sceneScale = std::strtod(v.c_str(), &end);
    if (v.empty() || *end || !(sceneScale >= 0.25 && sceneScale <= 1))
      return error = "scene-scale expects auto or a fraction from 0.25 to 1, got '" + v + "'", false;
    return true;
  });
  std::string error;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!parser.Parse(args, error)) {
    std::cerr << "gyrotube: " << error << "\n";
    gyro_ended(2, 0, error.c_str());
    return 0;
  }
  setenv("GYRO_DATA_DIR", kDataDir, 1);

  // A scripted or --dt run steps a fixed time per frame, so that it is frame
  // for frame the run gyrotube-sim makes.
  const float step = options.dtGiven ? options.dt : 1.0f / 60.0f;
  auto* game = new Game(step);  // lives as long as the page
  gGame = game;
  game->options = options;
  platform::Script script;
  if (!options.script.empty() && !platform::Script::Load(options.script, script, error)) {
    std::cerr << "gyrotube: " << error << "\n";
    gyro_ended(1, 0, error.c_str());
    return 0;
  }
  platform::web::PageOptions page;
  page.maxPixelRatio = maxPixelRatio;
  // A scripted or --dt run draws the same pictures whatever the machine's
  // load, unless it asks otherwise.
  page.sceneScale = sceneScale >= 0 ? sceneScale : !options.script.empty() || options.dtGiven ? 1 : 0;
  page.fontRegular = page.fontBold = kFont;
  page.sharpnessKey = "gyrotube:sharpness";
  if (!game->backend.Open(page, error)) {
    std::cerr << "gyrotube: " << error << "\n";
    gyro_ended(1, 0, error.c_str());
    return 0;
  }
  if (!options.script.empty()) game->scriptInput.SetScript(std::move(script));
  // The run is set up a step per task: the page's thread is given back
  // between them (the loading screen stays live), and no one task holds it
  // long, which a phone's slower processor would stretch.
  emscripten_set_immediate(SetUp, game);
  return 0;
}

namespace {

// The steps of the start after main, in order; each runs in a task of its
// own and says whether it is done (false: run it again in the next task).
// A step that fails ends the run and the start with it.
//
// The programs are asked of the browser's GPU process once the canvas has
// its size (a new size waits for what the GPU process has before it), and
// checked only after the run and the glyphs are made: checking one waits
// for its compile, which by then has run beside those steps.
bool StartPrograms(Game& game) {
  game.backend.StartPrograms();
  return true;
}

bool InitRenderer(Game& game) {
  std::string error;
  if (game.backend.InitRenderer(error)) return true;
  std::cerr << "gyrotube: " << error << "\n";
  gyro_ended(1, 0, error.c_str());
  game.failed = true;
  return true;
}

bool MakeEngine(Game& game) {
  const app::GameOptions& options = game.options;
  game.engine = std::make_unique<platform::Engine>(options.run.bot ? static_cast<platform::Backend&>(game.botBackend)
                                                                   : game.backend);
  game.backend.Attach(*game.engine);
  game.random = platform::Random(options.seed);
  game.prefs = OpenStore();
  RestoreRecords();
  return true;
}

bool SetUpRun(Game& game) {
  const app::GameOptions& options = game.options;
  platform::Engine& engine = *game.engine;
  // The installation's settings: the build's secret, and the page's own
  // origin as the score service.
  for (const std::string& problem : game.settings.LoadFile(kSettingsFile)) std::cerr << "gyrotube: " << problem << "\n";
  const std::string origin = Owned(gyro_page_origin());
  if (const std::string problem = game.settings.SetPageOrigin(origin); !problem.empty())
    std::cerr << "gyrotube: " << problem << "\n";
  game.http = std::make_unique<platform::HttpClient>(game.settings.HttpOptions());
  engine.SetSettings(&game.settings);
  engine.SetHttp(game.http.get());

  const int status =
      app::SetUpRun(engine, options, game.settings, game.random, *game.prefs, "gyrotube", std::cerr, game.scene);
  if (status != 0) {
    gyro_ended(status, 0, "the run could not start (see the console)");
    game.failed = true;
    return true;
  }
  if (!options.script.empty()) game.backend.SetInputSource(&game.scriptInput);
  if (!options.script.empty() || options.dtGiven) game.backend.SetFixedStep(game.step);
  return true;
}

// What the first frames would otherwise make in one go: the programs
// compiled at first use (a scene scaled down, a symbol), and every glyph the
// texts use.
bool MakePrograms(Game& game) { return !game.backend.MakeNextProgram(); }

bool WarmGlyphs(Game& game) { return game.backend.WarmGlyphs(6); }

// A compile not yet done by now is waited for one program a task.
bool WaitForPrograms(Game& game) { return !game.backend.WaitForNextProgram(); }

bool Start(Game& game) {
  game.engine->LoadScene(game.scene);
  emscripten_request_animation_frame_loop(Tick, &game);
  return true;
}

void SetUp(void* user) {
  Game& game = *static_cast<Game*>(user);
  static constexpr bool (*kSteps[])(Game&) = {MakeEngine,      StartPrograms, SetUpRun,     WarmGlyphs,
                                              WaitForPrograms, InitRenderer,  MakePrograms, Start};
  if (kSteps[game.startStep](game)) ++game.startStep;
  if (!game.failed && game.startStep < std::size(kSteps)) emscripten_set_immediate(SetUp, &game);
}

}  // namespace
