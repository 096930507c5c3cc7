#include "platform/Preferences.h"

#include "platform/Files.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

namespace {

std::string ErrnoText(const std::string& what, const std::string& file, int error) {
  return what + " " + file + ": " + std::strerror(error);
}

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    return home;
  }
  const passwd* entry = getpwuid(getuid());
  if (entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return ".";
}

std::string ParentFolder(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : file.substr(0, slash);
}

// mkdir -p; an existing folder is fine.
bool MakeFolders(const std::string& folder, int& error) {
  std::string partial;
  std::size_t start = 0;
  while (start <= folder.size()) {
    std::size_t slash = folder.find('/', start);
    if (slash == std::string::npos) {
      slash = folder.size();
    }
    partial = folder.substr(0, slash);
    start = slash + 1;
    if (partial.empty() || partial == "." || partial == "..") {
      continue;
    }
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      error = errno;
      return false;
    }
  }
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    error = errno;
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    error = ENOTDIR;
    return false;
  }
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

bool Exists(const std::string& file) {
  struct stat info {};
  return lstat(file.c_str(), &info) == 0;
}

// Writes a temporary file in the same folder, flushes it to disk and renames
// it over `file`, so that a crash at any moment leaves the old or the new
// text, never a torn one.
bool WriteAtomically(const std::string& file, const std::string& text, std::string& error) {
  const std::string folder = ParentFolder(file);
  int code = 0;
  if (!MakeFolders(folder, code)) {
    error = ErrnoText("cannot create the folder", folder, code);
    return false;
  }
  // A unique name per write, so that two processes never write into the
  // same temporary file. A crash leaves the temporary behind; it is never read.
  std::string temporary = file + ".tmp.XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = ErrnoText("cannot create a temporary file for", file, errno);
    return false;
  }
  if (!WriteAll(fd, text) || fsync(fd) != 0) {
    error = ErrnoText("cannot write", temporary, errno);
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  if (close(fd) != 0) {
    error = ErrnoText("cannot write", temporary, errno);
    unlink(temporary.c_str());
    return false;
  }
  if (rename(temporary.c_str(), file.c_str()) != 0) {
    error = ErrnoText("cannot replace", file, errno);
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk only with the folder's entry.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return true;
}

using Value = std::variant<std::int32_t, std::string>;

// At most this many bytes of a key are quoted in a message.
constexpr std::size_t kExcerpt = 40;
// A store is one flat object; deeper input is refused before it can cost
// more than a few levels of bookkeeping.
constexpr int kMaxDepth = 16;

std::string Excerpt(const std::string& text) {
  if (text.size() <= kExcerpt) return text;
  return text.substr(0, kExcerpt) + "...";
}

// Reads the store's text without building a document: every member of the
// top-level object that is a text or a 32-bit integer is kept, so a file
// broken part-way still yields the members before the break; a member of
// another kind is dropped alone, with its reason. A member counts only once
// the "," or "}" after it has been read: a file cut inside "40" must not
// keep 4.
class StoreReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::map<std::string, Value> values;
  std::vector<std::string> dropped;
  std::string error;  // empty when the whole text is a valid store

  bool null() override { return Scalar("null"); }
  bool boolean(bool) override { return Scalar("a boolean"); }
  bool number_integer(number_integer_t v) override {
    if (depth == 1 && v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
      return Keep(static_cast<std::int32_t>(v));
    return Scalar("a number outside 32 bits");
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (depth == 1 && v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      return Keep(static_cast<std::int32_t>(v));
    return Scalar("a number outside 32 bits");
  }
  bool number_float(number_float_t, const string_t&) override { return Scalar("not a 32-bit integer"); }
  bool string(string_t& v) override { return depth == 1 ? Keep(std::move(v)) : Scalar("a text"); }
  bool binary(binary_t&) override { return Scalar("binary data"); }
  bool key(string_t& k) override {
    if (depth == 1) {
      Commit();
      current = k;
    }
    return true;
  }
  bool start_object(std::size_t) override { return Open("an object"); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open("an array"); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    if (error.empty()) error = "not valid JSON (at byte " + std::to_string(position) + ")";
    return false;
  }

 private:
  bool Keep(Value v) {
    pending = std::move(v);
    pendingDrop.clear();
    return true;
  }
  bool Drop(const std::string& what) {
    pending.reset();
    pendingDrop = "the value of \"" + Excerpt(current) + "\" is " + what + ", neither a text nor a 32-bit integer";
    return true;
  }
  void Commit() {
    if (pending) {
      values[current] = std::move(*pending);
    } else if (!pendingDrop.empty()) {
      values.erase(current);
      dropped.push_back(pendingDrop);
    }
    pending.reset();
    pendingDrop.clear();
  }
  bool Scalar(const std::string& what) {
    if (depth == 0) {
      error = "not a JSON object";
      return false;
    }
    return depth == 1 ? Drop(what) : true;
  }
  bool Open(const std::string& what) {
    if (depth == 0 && what == "an array") {
      error = "not a JSON object";
      return false;
    }
    if (++depth > kMaxDepth) {
      error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
      return false;
    }
    return depth == 2 ? Drop(what) : true;
  }
  bool Close() {
    if (depth == 1) Commit();
    --depth;
    return true;
  }

  int depth = 0;
  std::string current;
  std::optional<Value> pending;
  std::string pendingDrop;
};

}  // namespace

Preferences::Preferences() : Preferences(DefaultPath()) {}

Preferences::Preferences(MemoryOnly) : memoryOnly(true), byChoice(true) {}

Preferences Preferences::InMemory() { return Preferences(MemoryOnly{}); }

Preferences::Preferences(std::string path) : path(std::move(path)) { ReadFile(); }

std::string Preferences::DefaultPath() {
  // Relative values are invalid by the XDG rules and are ignored.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const std::string base =
      (dataHome != nullptr && dataHome[0] == '/') ? std::string(dataHome) : HomeDirectory() + "/.local/share";
  return base + "/gyrotube/preferences.json";
}

bool Preferences::HasKey(const std::string& key) const { return values.count(key) != 0; }

std::int32_t Preferences::GetInt(const std::string& key) const {
  const auto found = values.find(key);
  if (found == values.end()) {
    return 0;
  }
  const std::int32_t* value = std::get_if<std::int32_t>(&found->second);
  return value != nullptr ? *value : 0;
}

std::string Preferences::GetString(const std::string& key) const {
  const auto found = values.find(key);
  if (found == values.end()) {
    return {};
  }
  const std::string* value = std::get_if<std::string>(&found->second);
  return value != nullptr ? *value : std::string();
}

bool Preferences::SetInt(const std::string& key, std::int32_t value) {
  values[key] = value;
  const bool written = WriteFile();
  if (observer) {
    if (secrets.contains(key)) {
      observer(key, kHidden, false);
    } else {
      observer(key, std::to_string(value), true);
    }
  }
  return written;
}

bool Preferences::SetString(const std::string& key, const std::string& value) {
  values[key] = value;
  const bool written = WriteFile();
  if (observer) {
    observer(key, secrets.contains(key) ? std::string(kHidden) : value, false);
  }
  return written;
}

void Preferences::SetObserver(Observer newObserver) { observer = std::move(newObserver); }

void Preferences::MarkSecret(const std::string& key) { secrets.insert(key); }

void Preferences::SetWriteFailureReport(FailureReport report) { failureReport = std::move(report); }

void Preferences::SetMirror(Mirror newMirror) { mirror = std::move(newMirror); }

std::vector<std::string> Preferences::DropMistyped(const std::map<std::string, bool>& isInt) {
  std::vector<std::string> reasons;
  for (const auto& [key, wantInt] : isInt) {
    const auto found = values.find(key);
    if (found == values.end() || std::holds_alternative<std::int32_t>(found->second) == wantInt) continue;
    reasons.push_back("the value of \"" + key + "\" is " +
                      (wantInt ? "a text, not an integer" : "an integer, not a text"));
    values.erase(found);
    onDisk.clear();
  }
  dropped.insert(dropped.end(), reasons.begin(), reasons.end());
  return reasons;
}

bool Preferences::TakeLoadNotice() {
  const bool notice = !noticeTaken && (loadResult == LoadResult::Restored || loadResult == LoadResult::Reset ||
                                       (loadResult == LoadResult::Unreadable && !byChoice));
  noticeTaken = true;
  return notice;
}

void Preferences::ReadFile() {
  std::string text;
  int error = 0;
  StoreReader reader;
  std::string problem;
  if (!ReadWholeFile(path, text, error)) {
    if (error == ENOENT) {
      loadResult = LoadResult::Missing;
      return;
    }
    if (error == EISDIR) {
      // A folder or a device in the file's place is nothing a store wrote:
      // it is left alone, and the store works in memory.
      lastError = path + " is not a regular file";
      loadResult = LoadResult::Unreadable;
      memoryOnly = true;
      return;
    }
    // A file that exists but cannot be opened (its permissions, a link that
    // leads nowhere) is treated as a broken one: set aside, whole, and the
    // backup taken in its place.
    problem = std::string("cannot be opened (") + std::strerror(error) + ")";
  } else {
    nlohmann::json::sax_parse(text, &reader);
    if (reader.error.empty()) {
      values = std::move(reader.values);
      dropped = std::move(reader.dropped);
      // A file with a dropped value is not a good one to keep as the backup.
      if (dropped.empty()) onDisk = text;
      loadResult = LoadResult::Loaded;
      return;
    }
    problem = reader.error;
  }
  const bool aside = SetAside(problem);
  // The backup is the file before the last good save: the nearest state
  // that is known whole.
  std::string backupText;
  StoreReader backup;
  if (ReadWholeFile(BackupPath(), backupText, error)) nlohmann::json::sax_parse(backupText, &backup);
  const bool fromBackup = !backupText.empty() && backup.error.empty() && backup.dropped.empty();
  if (fromBackup) {
    values = std::move(backup.values);
  } else {
    values = std::move(reader.values);
    dropped = std::move(reader.dropped);
  }
  if (!aside) {
    // In memory only (SetAside said why), but with what could still be read.
    if (fromBackup) lastError += "; going on with " + BackupPath() + " in memory";
    return;
  }
  loadResult = fromBackup ? LoadResult::Restored : LoadResult::Reset;
  // The mended store is written at once: with the broken file moved aside,
  // the next start would otherwise find no file at all.
  const bool written = TryWriteFile();
  std::string reason = path + ": " + problem + "; moved aside to " + corruptCopyPath + ", ";
  if (loadResult == LoadResult::Restored) {
    reason += "restored from " + BackupPath();
  } else {
    reason += std::to_string(values.size()) + (values.size() == 1 ? " value" : " values") + " kept";
  }
  lastError = written ? reason : reason + "; " + lastError;
}

bool Preferences::SetAside(const std::string& reason) {
  std::string aside = path + ".corrupt-" + UtcStamp();
  for (int n = 2; Exists(aside); ++n) {
    aside = path + ".corrupt-" + UtcStamp() + "-" + std::to_string(n);
  }
  if (rename(path.c_str(), aside.c_str()) != 0) {
    // Writing now would destroy the only copy of whatever the file held.
    lastError = path + ": " + reason + ", and " + ErrnoText("cannot move it aside to", aside, errno);
    loadResult = LoadResult::Unreadable;
    memoryOnly = true;
    return false;
  }
  corruptCopyPath = aside;
  return true;
}

bool Preferences::WriteFile() {
  if (memoryOnly) {
    // A store that could not read its file said so when it was made.
    return byChoice;
  }
  const bool written = TryWriteFile();
  if (!written && !failing && failureReport) {
    failureReport(lastError);
  }
  failing = !written;
  return written;
}

bool Preferences::TryWriteFile() {
  nlohmann::json document = nlohmann::json::object();
  for (const auto& [key, value] : values) {
    if (const std::int32_t* number = std::get_if<std::int32_t>(&value)) {
      document[key] = *number;
    } else {
      document[key] = std::get<std::string>(value);
    }
  }
  // Invalid UTF-8 in a text would make the dump throw; it is stored with
  // replacement characters instead.
  const std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // The file about to be replaced becomes the backup first: if the new one
  // is ever found broken, the state before it is still whole.
  const bool backUp = !onDisk.empty() && onDisk != text;
  if (backUp && !WriteAtomically(BackupPath(), onDisk, lastError)) return false;
  if (!WriteAtomically(path, text, lastError)) return false;
  if (backUp && mirror) mirror(BackupPath(), onDisk);
  onDisk = text;
  lastError.clear();
  if (mirror) {
    mirror(path, text);
  }
  return true;
}

}  // namespace platform
