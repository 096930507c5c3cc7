#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// The device's preferences store: signed 32-bit integers and texts by key,
// kept in one JSON object file ({"Options": "10010", "Score0": 57}).
//
// The file is read once, by the constructor, and rewritten whole on every set:
// a temporary file in the same folder is written, flushed to disk and renamed
// over the old one, so a crash at any moment leaves either the old or the new
// file, never a torn or empty one. Before a good file is replaced it becomes
// the backup "<file>.bak" (BackupPath()), written the same way.
//
// Nothing here throws and nothing here stops the game. Failures are reported,
// not raised:
// - Load() tells what the constructor found. A member that is neither a text
//   nor a 32-bit integer is dropped alone (Dropped() says which and why). A
//   file that is not a JSON object (broken, cut short, nested deeper than a
//   few levels), and one that exists but cannot be opened (its permissions),
//   is renamed to "<file>.corrupt-<UTC time>" (CorruptCopyPath()); the
//   backup is then loaded if it reads whole, and otherwise every member read
//   before the break is kept.
// - When it cannot be renamed, or is no regular file (a folder), it is left
//   untouched and the store works in memory only for the rest of its life,
//   so that it never overwrites data it could not read; it still starts from
//   the backup, or what read, when there is one.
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
    Restored,    // the file was corrupt, moved aside; the backup was loaded
    Reset,       // the file was corrupt, moved aside; no backup: what still read is kept
    Unreadable,  // the file could not be read: in memory only, see LastError()
  };

  // Called after every set, whether or not the file could be written.
  // valueText is the decimal text of an integer (isInt true) or the text
  // itself; for a key marked secret it is kHidden (isInt false), so that no
  // observer (the trace, above all) ever holds a credential.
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
  // A key whose value is a credential (the account's id): it is stored as any
  // other, but observers see only that it was written.
  void MarkSecret(const std::string& key);
  static constexpr const char* kHidden = "hidden";
  void SetWriteFailureReport(FailureReport report);
  // Called with a file's path and whole new text after every write that
  // reached it (the store's file, and its backup when that changed): a store
  // whose files must also be kept elsewhere (the browser's storage, where the
  // file system lasts only as long as the page) copies them there.
  using Mirror = std::function<void(const std::string& file, const std::string& text)>;
  void SetMirror(Mirror mirror);

  // Drops every value whose kind is not the one its key must have (true for
  // an integer), as if the file had never held it; returns why, one line per
  // value, also kept in Dropped().
  std::vector<std::string> DropMistyped(const std::map<std::string, bool>& isInt);
  // True once, the first time it is asked after a load that was Restored,
  // Reset or Unreadable: the player is told of it once.
  bool TakeLoadNotice();

  const std::string& Path() const { return path; }
  std::string BackupPath() const { return path + ".bak"; }
  LoadResult Load() const { return loadResult; }
  // Where a corrupt file was moved; empty unless Load() is Restored or Reset.
  const std::string& CorruptCopyPath() const { return corruptCopyPath; }
  // The values dropped alone when the file was read, each with its reason.
  const std::vector<std::string>& Dropped() const { return dropped; }
  // The most recent failure to read, move aside or write the file; empty
  // when the last file operation succeeded.
  const std::string& LastError() const { return lastError; }

 private:
  using Value = std::variant<std::int32_t, std::string>;

  struct MemoryOnly {};
  explicit Preferences(MemoryOnly);
  void ReadFile();
  bool SetAside(const std::string& reason);
  bool WriteFile();
  bool TryWriteFile();

  std::string path;
  std::map<std::string, Value> values;
  Observer observer;
  std::set<std::string> secrets;
  FailureReport failureReport;
  bool failing = false;  // the last write failed and was reported
  Mirror mirror;
  LoadResult loadResult = LoadResult::Missing;
  std::string corruptCopyPath;
  std::vector<std::string> dropped;
  bool noticeTaken = false;
  // The text of the file as it stands on disk when it is a good one (read
  // whole, or written by this store); empty otherwise. It becomes the backup
  // at the next write.
  std::string onDisk;
  std::string lastError;
  bool memoryOnly = false;
  bool byChoice = false;  // in memory on purpose, not after a failure
};

}  // namespace platform
