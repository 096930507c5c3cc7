#pragma once
// What the fuzz targets share: a check that stops the run with the input's
// fault named, and a private scratch folder for the loaders that read files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// A failed check is a finding: libFuzzer keeps the input that caused it, and
// the replay test fails on it.
#define FUZZ_CHECK(condition, ...)                                                       \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::fprintf(stderr, "  " __VA_ARGS__);                                            \
      std::fprintf(stderr, "\n");                                                        \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace fuzz {

inline std::string Bytes(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A message meant for one line of standard error.
inline bool OneLine(std::string_view message) {
  return !message.empty() && message.find_first_of("\n\r") == std::string_view::npos;
}

// A folder of this process's own, in memory where the system has one
// (/dev/shm), removed with everything in it when the process ends.
const std::string& ScratchFolder();

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);

}  // namespace fuzz
