#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace platform {

// The device's preferences store: signed 32-bit integers and texts by key,
// kept in one JSON object file ({"Options": "10010", "Score0": 57}).
//
// The file is read once, by the constructor, and rewritten whole on every set:
// a temporary file in the same folder is written, flushed to disk and renamed
// over the old one, so a crash at any moment leaves either the old or the new
// file, never a torn or empty one.
//
// Nothing here throws and nothing here stops the game. Failures are reported,
// not raised:
// - Load() tells what the constructor found. A file that is not a JSON object
//   of strings and int32 numbers is renamed to "<file>.corrupt-<UTC time>"
//   (CorruptCopyPath()) and the store starts empty.
// - A file that exists but cannot be read (permissions, not a regular file)
//   is left untouched, and the store then works in memory only for the rest of
//   its life, so that it never overwrites data it could not read.
// - SetInt/SetString return whether the value reached the file; when it did
//   not, the value is still kept in memory, the file is left as it was (a
//   write that fails part-way, on a full disk or past a file-size limit,
//   only ever touched its temporary file), and LastError() says why. Every
//   later set tries the file again. The write-failure report hears of the
//   first failure, and of the next one only after a write has succeeded, so
//   that a player is told once, not at every set.
class Preferences {
 public:
  enum class LoadResult {
    Loaded,      // the file was read
    Missing,     // no file yet: the store starts empty
    Recovered,   // the file was corrupt, moved aside; the store starts empty
    Unreadable,  // the file could not be read: in memory only, see LastError()
  };

  // Called after every set, whether or not the file could be written.
  // valueText is the decimal text of an integer (isInt true) or the text itself.
  using Observer = std::function<void(const std::string& key, const std::string& valueText, bool isInt)>;
  // Called with LastError() when a write fails (see above for how often).
  using FailureReport = std::function<void(const std::string& error)>;

  // The store at DefaultPath().
  Preferences();
  explicit Preferences(std::string path);
  // A store that keeps everything in memory and never touches a file
  // (simulated runs); its sets report true.
  static Preferences InMemory();

  // $XDG_DATA_HOME/gyrotube/preferences.json, or
  // ~/.local/share/gyrotube/preferences.json when XDG_DATA_HOME is unset,
  // empty or relative.
  static std::string DefaultPath();

  bool HasKey(const std::string& key) const;
  // A missing key, or one holding a text, reads 0.
  std::int32_t GetInt(const std::string& key) const;
  // A missing key, or one holding an integer, reads the empty text.
  std::string GetString(const std::string& key) const;
  // A set replaces the key's value whatever its kind was.
  bool SetInt(const std::string& key, std::int32_t value);
  bool SetString(const std::string& key, const std::string& value);

  void SetObserver(Observer observer);
  void SetWriteFailureReport(FailureReport report);
  // Called with the file's whole new text after every write that reached it:
  // a store whose file must also be kept elsewhere (the browser's storage,
  // where the file system lasts only as long as the page) copies it there.
  using Mirror = std::function<void(const std::string& text)>;
  void SetMirror(Mirror mirror);

  const std::string& Path() const { return path; }
  LoadResult Load() const { return loadResult; }
  // Where a corrupt file was moved; empty unless Load() is Recovered.
  const std::string& CorruptCopyPath() const { return corruptCopyPath; }
  // The most recent failure to read, move aside or write the file; empty
  // when the last file operation succeeded.
  const std::string& LastError() const { return lastError; }

 private:
  using Value = std::variant<std::int32_t, std::string>;

  struct MemoryOnly {};
  explicit Preferences(MemoryOnly);
  void ReadFile();
  void SetAside(const std::string& reason);
  bool WriteFile();
  bool TryWriteFile();

  std::string path;
  std::map<std::string, Value> values;
  Observer observer;
  FailureReport failureReport;
  bool failing = false;  // the last write failed and was reported
  Mirror mirror;
  LoadResult loadResult = LoadResult::Missing;
  std::string corruptCopyPath;
  std::string lastError;
  bool memoryOnly = false;
  bool byChoice = false;  // in memory on purpose, not after a failure
};

}  // namespace platform
