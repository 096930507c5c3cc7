#include "platform/Preferences.h"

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
#include <utility>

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
    observer(key, std::to_string(value), true);
  }
  return written;
}

bool Preferences::SetString(const std::string& key, const std::string& value) {
  values[key] = value;
  const bool written = WriteFile();
  if (observer) {
    observer(key, value, false);
  }
  return written;
}

void Preferences::SetObserver(Observer newObserver) { observer = std::move(newObserver); }

void Preferences::SetWriteFailureReport(FailureReport report) { failureReport = std::move(report); }

void Preferences::SetMirror(Mirror newMirror) { mirror = std::move(newMirror); }

void Preferences::ReadFile() {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      loadResult = LoadResult::Missing;
      return;
    }
    lastError = ErrnoText("cannot open", path, errno);
    loadResult = LoadResult::Unreadable;
    memoryOnly = true;
    return;
  }
  struct stat info {};
  std::string text;
  int readError = 0;
  if (fstat(fd, &info) != 0) {
    readError = errno;
  } else if (!S_ISREG(info.st_mode)) {
    readError = EISDIR;
  } else {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0) {
        readError = errno;
        break;
      }
      if (n == 0) {
        break;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  if (readError != 0) {
    lastError = readError == EISDIR ? path + " is not a regular file" : ErrnoText("cannot read", path, readError);
    loadResult = LoadResult::Unreadable;
    memoryOnly = true;
    return;
  }

  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    SetAside(document.is_discarded() ? "not valid JSON" : "not a JSON object");
    return;
  }
  std::map<std::string, Value> loaded;
  for (const auto& [key, value] : document.items()) {
    if (value.is_string()) {
      loaded[key] = value.get<std::string>();
    } else if (value.is_number_integer() && !value.is_number_unsigned() &&
               value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
               value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max()) {
      loaded[key] = static_cast<std::int32_t>(value.get<std::int64_t>());
    } else if (value.is_number_unsigned() &&
               value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      loaded[key] = static_cast<std::int32_t>(value.get<std::uint64_t>());
    } else {
      SetAside("the value of \"" + key + "\" is neither a text nor a 32-bit integer");
      return;
    }
  }
  values = std::move(loaded);
  loadResult = LoadResult::Loaded;
}

void Preferences::SetAside(const std::string& reason) {
  std::string aside = path + ".corrupt-" + UtcStamp();
  for (int n = 2; Exists(aside); ++n) {
    aside = path + ".corrupt-" + UtcStamp() + "-" + std::to_string(n);
  }
  if (rename(path.c_str(), aside.c_str()) != 0) {
    // Writing now would destroy the only copy of whatever the file held.
    lastError = path + ": " + reason + ", and " + ErrnoText("cannot move it aside to", aside, errno);
    loadResult = LoadResult::Unreadable;
    memoryOnly = true;
    return;
  }
  lastError = path + ": " + reason + "; moved aside to " + aside;
  corruptCopyPath = aside;
  loadResult = LoadResult::Recovered;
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

  const std::string folder = ParentFolder(path);
  int error = 0;
  if (!MakeFolders(folder, error)) {
    lastError = ErrnoText("cannot create the folder", folder, error);
    return false;
  }
  // A unique name per write, so that two processes never write into the
  // same temporary file. A crash leaves the temporary behind; it is never read.
  std::string temporary = path + ".tmp.XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    lastError = ErrnoText("cannot create a temporary file for", path, errno);
    return false;
  }
  if (!WriteAll(fd, text) || fsync(fd) != 0) {
    lastError = ErrnoText("cannot write", temporary, errno);
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  if (close(fd) != 0) {
    lastError = ErrnoText("cannot write", temporary, errno);
    unlink(temporary.c_str());
    return false;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    lastError = ErrnoText("cannot replace", path, errno);
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk only with the folder's entry.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  lastError.clear();
  if (mirror) {
    mirror(text);
  }
  return true;
}

}  // namespace platform
