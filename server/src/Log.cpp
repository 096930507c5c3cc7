/*
 * Builds each log line in memory and writes it in one go. The constructor opens the object with a
 * UTC time, level and event, chained calls append fields, and the destructor closes it and writes
 * under a mutex shared by all threads, so lines do not interleave.
 */
#include "Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace scores {

namespace {

std::mutex gWrite;

void Quote(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Unsigned, since a negative char would pass the `< 0x20` test and index outside kHex.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

}  // namespace

LogLine::LogLine(const char* level, const char* event) {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc;
  gmtime_r(&seconds, &utc);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  line_ = "{\"ts\":\"";
  line_ += stamp;
  line_ += "\",\"level\":\"";
  line_ += level;
  line_ += "\",\"event\":";
  Quote(line_, event);
}

LogLine& LogLine::Str(const char* key, std::string_view value) {
  line_ += ',';
  Quote(line_, key);
  line_ += ':';
  Quote(line_, value);
  return *this;
}

LogLine& LogLine::Num(const char* key, int64_t value) {
  line_ += ',';
  Quote(line_, key);
  line_ += ':';
  line_ += std::to_string(value);
  return *this;
}

LogLine::~LogLine() {
  line_ += "}\n";
  std::lock_guard lock(gWrite);
  std::fwrite(line_.data(), 1, line_.size(), stderr);
  std::fflush(stderr);
}

}  // namespace scores
