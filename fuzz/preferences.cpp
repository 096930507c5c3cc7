// The preferences store: whatever bytes the file holds, the store either
// loads it (and then writes it back with every value kept) or keeps the file
// aside byte for byte with a one-line reason and starts empty. Either way the
// next set reaches the file, and the file it leaves loads again.
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "Fuzz.h"
#include "platform/Preferences.h"

namespace {

using platform::Preferences;

// The values two stores hold under every key the file named.
void ExpectSameValues(const nlohmann::json& document, const Preferences& a, const Preferences& b) {
  for (const auto& [key, value] : document.items()) {
    FUZZ_CHECK(a.HasKey(key) && b.HasKey(key), "key [%s] lost", key.c_str());
    FUZZ_CHECK(a.GetInt(key) == b.GetInt(key) && a.GetString(key) == b.GetString(key),
               "key [%s] reads otherwise after a write", key.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = fuzz::Bytes(data, size);
  const std::string file = fuzz::ScratchFolder() + "/preferences.json";
  fuzz::WriteFile(file, bytes);

  Preferences prefs(file);
  const Preferences::LoadResult load = prefs.Load();
  FUZZ_CHECK(load == Preferences::LoadResult::Loaded || load == Preferences::LoadResult::Recovered,
             "a readable file neither loaded nor recovered: %s", prefs.LastError().c_str());
  nlohmann::json document = nlohmann::json::object();
  if (load == Preferences::LoadResult::Recovered) {
    FUZZ_CHECK(fuzz::OneLine(prefs.LastError()), "recovered without one line: [%s]", prefs.LastError().c_str());
    FUZZ_CHECK(fuzz::ReadFile(prefs.CorruptCopyPath()) == bytes, "the copy kept aside differs from the file");
    FUZZ_CHECK(access(file.c_str(), F_OK) != 0, "the corrupt file is still in place");
    unlink(prefs.CorruptCopyPath().c_str());
  } else {
    FUZZ_CHECK(prefs.LastError().empty(), "loaded with an error: %s", prefs.LastError().c_str());
    document = nlohmann::json::parse(bytes);
  }

  FUZZ_CHECK(prefs.SetInt("fuzz.written", 1), "the set did not reach the file: %s", prefs.LastError().c_str());
  const Preferences again(file);
  FUZZ_CHECK(again.Load() == Preferences::LoadResult::Loaded, "the store's own file does not load: %s",
             again.LastError().c_str());
  FUZZ_CHECK(again.GetInt("fuzz.written") == 1, "the set value is lost");
  document.erase("fuzz.written");
  ExpectSameValues(document, prefs, again);
  unlink(file.c_str());
  return 0;
}
