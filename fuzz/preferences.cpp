// The preferences store: whatever bytes the file holds, the store either
// loads it (every text and 32-bit integer kept, every other value dropped
// alone) or keeps the file aside byte for byte with a one-line reason and
// keeps what read before the break. Either way the next set reaches the
// file, and the file it leaves loads again with the same values.
#include <unistd.h>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "Fuzz.h"
#include "platform/Preferences.h"

namespace {

using platform::Preferences;

// The store keeps exactly the file's texts and 32-bit integers.
void ExpectKept(const nlohmann::json& document, const Preferences& prefs) {
  for (const auto& item : document.items()) {
    const std::string& key = item.key();
    const nlohmann::json& value = item.value();
    const bool text = value.is_string();
    const bool number =
        value.is_number_integer() && value.get<std::int64_t>() >= INT32_MIN &&
        (value.is_number_unsigned() ? value.get<std::uint64_t>() <= INT32_MAX : value.get<std::int64_t>() <= INT32_MAX);
    FUZZ_CHECK(prefs.HasKey(key) == (text || number), "key [%s] kept or dropped wrongly", key.c_str());
    if (text) FUZZ_CHECK(prefs.GetString(key) == value.get<std::string>(), "key [%s] reads otherwise", key.c_str());
    if (number) FUZZ_CHECK(prefs.GetInt(key) == value.get<std::int64_t>(), "key [%s] reads otherwise", key.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = fuzz::Bytes(data, size);
  const std::string file = fuzz::ScratchFolder() + "/preferences.json";
  fuzz::WriteFile(file, bytes);

  Preferences prefs(file);
  const Preferences::LoadResult load = prefs.Load();
  FUZZ_CHECK(load == Preferences::LoadResult::Loaded || load == Preferences::LoadResult::Reset,
             "a readable file neither loaded nor mended: %s", prefs.LastError().c_str());
  if (load == Preferences::LoadResult::Reset) {
    FUZZ_CHECK(fuzz::OneLine(prefs.LastError()), "mended without one line: [%s]", prefs.LastError().c_str());
    FUZZ_CHECK(prefs.LastError().size() < 400, "a long reason: %zu bytes", prefs.LastError().size());
    FUZZ_CHECK(fuzz::ReadFile(prefs.CorruptCopyPath()) == bytes, "the copy kept aside differs from the file");
    FUZZ_CHECK(fuzz::ReadFile(file) != bytes, "the corrupt file is still in place");
    unlink(prefs.CorruptCopyPath().c_str());
  } else {
    FUZZ_CHECK(prefs.LastError().empty(), "loaded with an error: %s", prefs.LastError().c_str());
    ExpectKept(nlohmann::json::parse(bytes), prefs);
  }

  FUZZ_CHECK(prefs.SetInt("fuzz.written", 1), "the set did not reach the file: %s", prefs.LastError().c_str());
  const Preferences again(file);
  FUZZ_CHECK(again.Load() == Preferences::LoadResult::Loaded, "the store's own file does not load: %s",
             again.LastError().c_str());
  FUZZ_CHECK(again.GetInt("fuzz.written") == 1, "the set value is lost");
  const nlohmann::json written = nlohmann::json::parse(fuzz::ReadFile(file));
  for (const auto& item : written.items()) {
    const std::string& key = item.key();
    FUZZ_CHECK(prefs.GetInt(key) == again.GetInt(key) && prefs.GetString(key) == again.GetString(key),
               "key [%s] reads otherwise after a write", key.c_str());
  }
  unlink(file.c_str());
  unlink(prefs.BackupPath().c_str());
  return 0;
}
