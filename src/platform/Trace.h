#pragma once
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// The run's trace: one JSON object per line, each with "frame" and "ev" first.
// Callers test On() before building an event, so a run without a trace pays
// one branch per event site and nothing else.
class Trace {
 public:
  using Fields = nlohmann::ordered_json;

  Trace() = default;
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Opens the trace: "-" is standard output. Returns false with a message on failure.
  bool Open(const std::string& path, std::string& error);
  // Collects lines in memory instead (tests).
  void OpenInMemory();
  void Close();
  bool On() const { return on_; }

  void SetFrame(long long frame) { frame_ = frame; }
  void Emit(std::string_view ev, const Fields& fields = Fields::object());
  const std::string& Captured() const { return captured_; }
  void ClearCaptured() { captured_.clear(); }

 private:
  bool on_ = false;
  bool memory_ = false;
  std::FILE* out_ = nullptr;
  bool ownsFile_ = false;
  long long frame_ = 0;
  std::string captured_;
};

}  // namespace platform
