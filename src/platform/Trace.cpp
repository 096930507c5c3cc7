#include "platform/Trace.h"

#include <cerrno>
#include <cstring>

namespace platform {

Trace::~Trace() { Close(); }

bool Trace::Open(const std::string& path, std::string& error) {
  Close();
  if (path == "-") {
    out_ = stdout;
  } else {
    out_ = std::fopen(path.c_str(), "w");
    if (!out_) {
      error = "cannot write the trace file '" + path + "': " + std::strerror(errno);
      return false;
    }
    ownsFile_ = true;
  }
  on_ = true;
  return true;
}

void Trace::OpenInMemory() {
  Close();
  memory_ = on_ = true;
}

void Trace::Close() {
  if (out_) std::fflush(out_);
  if (ownsFile_ && out_) std::fclose(out_);
  out_ = nullptr;
  ownsFile_ = memory_ = on_ = false;
}

void Trace::Emit(std::string_view ev, const Fields& fields) {
  if (!on_) return;
  Fields line = Fields::object();
  line["frame"] = frame_;
  line["ev"] = ev;
  for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
  const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  if (memory_) {
    captured_ += text;
    captured_ += '\n';
  } else if (out_) {
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
  }
}

}  // namespace platform
