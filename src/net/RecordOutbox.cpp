#include "net/RecordOutbox.h"

#include "core/StoredSettings.h"

#include "net/protocol/Protocol.h"
#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "platform/Settings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace game {

namespace fs = std::filesystem;

RecordOutbox::~RecordOutbox() {
  if (handle_ != 0 && platform::Engine::HasCurrent())
    if (platform::HttpClient* http = platform::Engine::Current().Http()) http->Release(handle_);
}

void RecordOutbox::Start() {
  auto& engine = gameObject().engine();
  if (folder.empty()) {
    const std::string prefs = engine.Prefs().Path();
    if (!prefs.empty()) folder = (fs::path(prefs).parent_path() / "records").string();
  }
  engine.Recorder().onRunEnded =
      [this, previous = std::move(engine.Recorder().onRunEnded)](const platform::RunRecord& record) {
        if (previous) previous(record);
        Keep(record);
      };
}

std::vector<std::string> RecordOutbox::Waiting() const {
  std::vector<std::string> files;
  std::error_code ec;
  if (folder.empty()) return files;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".rec") files.push_back(e.path().string());
  // The names count up, so their order is the order they were kept in.
  std::sort(files.begin(), files.end());
  return files;
}

void RecordOutbox::Keep(const platform::RunRecord& record) {
  platform::Preferences& prefs = gameObject().engine().Prefs();
  // Only a registered account has a verified board to go on.
  if (folder.empty() || prefs.GetInt(StoredSettings::kUserId) <= 0) return;
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::vector<std::string> waiting = Waiting();
  while (waiting.size() >= kKept) {
    fs::remove(waiting.front(), ec);
    waiting.erase(waiting.begin());
  }
  char name[64];
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::snprintf(name, sizeof name, "%020lld-%04llu.rec",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()),
                static_cast<unsigned long long>(counter_++ % 10000));
  const std::string path = (fs::path(folder) / name).string();
  std::ofstream(path + ".part", std::ios::binary) << platform::EncodeRecord(record);
  fs::rename(path + ".part", path, ec);
  // A new record is worth another try even after a failure this session.
  stopped_ = false;
}

void RecordOutbox::Send(const std::string& file) {
  auto& engine = gameObject().engine();
  const platform::Settings* settings = engine.GetSettings();
  platform::HttpClient* http = engine.Http();
  const std::int32_t id = engine.Prefs().GetInt(StoredSettings::kUserId);
  if (!settings || !settings->HasScoreUrl() || !http || id <= 0) return;
  const std::string url = settings->ScoreUrl() + kPath;
  if (!http->CanReach(url)) {
    stopped_ = true;
    return;
  }
  std::string bytes;
  platform::ReadWholeFile(file, bytes);  // one that went away is refused by the service, then deleted
  handle_ = http->PostForm(url, protocol::EncodeForm({{"id", std::to_string(id)}, {"record", bytes}}));
  sending_ = file;
}

void RecordOutbox::Update() {
  platform::HttpClient* http = gameObject().engine().Http();
  if (!http) return;
  if (handle_ == 0) {
    if (stopped_) return;
    const std::vector<std::string> waiting = Waiting();
    if (!waiting.empty()) Send(waiting.front());
    if (handle_ == 0) stopped_ = true;
    return;
  }
  http->Poll();
  if (!http->IsDone(handle_)) return;
  const long status = http->StatusCode(handle_);
  const bool failed = http->Failed(handle_);
  http->Release(handle_);
  handle_ = 0;
  std::error_code ec;
  // Answered for good (proved, or refused for what it holds): it is done with.
  // Not reached, busy, limited or failing: it waits for the next start.
  if (!failed && status != 429 && status < 500) {
    fs::remove(sending_, ec);
  } else {
    stopped_ = true;
  }
  sending_.clear();
}

}  // namespace game
