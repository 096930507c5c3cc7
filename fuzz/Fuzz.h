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
// the replay test fails on it. What follows the condition is printf's
// format and values, read only when the check fails.
#define FUZZ_CHECK(condition, ...)                                            \
  ::fuzz::Check(static_cast<bool>(condition), __FILE__, __LINE__, #condition, \
                [&] { std::fprintf(stderr, "  " __VA_ARGS__); })

namespace fuzz {

// A function rather than the macro's own branch, so that a target's checks
// read as the calls they are and its own branches stay countable.
template <class Explain>
void Check(bool held, const char* file, int line, const char* condition, const Explain& explain) {
  if (held) return;
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  explain();
  std::fprintf(stderr, "\n");
  std::abort();
}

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
