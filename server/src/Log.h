#pragma once
// One JSON object per line on standard error. Callers put in only what is
// safe to keep: never the secret, a request body, an id or a password.
#include <cstdint>
#include <string>
#include <string_view>

namespace scores {

class LogLine {
 public:
  LogLine(const char* level, const char* event);
  LogLine(const LogLine&) = delete;
  ~LogLine();  // writes the line
  LogLine& Str(const char* key, std::string_view value);
  LogLine& Num(const char* key, int64_t value);

 private:
  std::string line_;
};

}  // namespace scores
