/*
 * Writes trace events as JSON, one object per line, to a file, standard output or a string in
 * memory. Emit stamps an event with the frame last given to SetFrame and converts its values
 * recursively through ToJson. Both ways of opening close the previous target first, and Emit drops
 * events while no target is open.
 */
#include "platform/Trace.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

using Json = nlohmann::ordered_json;

Json ToJson(const TraceValue& v) {
  switch (v.kind()) {
    case TraceValue::Kind::Null: return nullptr;
    case TraceValue::Kind::Bool: return v.Whole() != 0;
    case TraceValue::Kind::Signed: return static_cast<std::int64_t>(v.Whole());
    // Whole() holds the bits as signed, so the cast restores large values: 2^64 - 1 is stored as
    // -1 and comes out whole.
    case TraceValue::Kind::Unsigned: return static_cast<std::uint64_t>(v.Whole());
    case TraceValue::Kind::Number: return v.Number();
    case TraceValue::Kind::Text: return v.Text();
    case TraceValue::Kind::List: {
      Json list = Json::array();
      for (const TraceValue& item : v.Items()) list.push_back(ToJson(item));
      return list;
    }
    case TraceValue::Kind::Object: {
      Json object = Json::object();
      // A repeated key keeps its first place but takes the last value.
      for (std::size_t i = 0; i < v.Items().size(); ++i) object[v.Keys()[i]] = ToJson(v.Items()[i]);
      return object;
    }
  }
  return nullptr;
}

}  // namespace

TraceValue TraceValue::Object(std::initializer_list<TraceField> fields) {
  TraceValue v(Kind::Object);
  for (const TraceField& f : fields) {
    v.keys_.emplace_back(f.key);
    v.items_.push_back(f.value);
  }
  return v;
}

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

// Standard output is flushed but left open, since only a file opened here is owned. Captured lines
// survive closing and a later reopening until ClearCaptured.
void Trace::Close() {
  if (out_) std::fflush(out_);
  if (ownsFile_ && out_) std::fclose(out_);
  out_ = nullptr;
  ownsFile_ = memory_ = on_ = false;
}

void Trace::Emit(std::string_view ev, std::initializer_list<TraceField> fields) {
  if (!on_) return;
  Json line = Json::object();
  line["frame"] = frame_;
  line["ev"] = ev;
  // A field named "frame" or "ev" would overwrite the stamp set above.
  for (const TraceField& f : fields) line[std::string(f.key)] = ToJson(f.value);
  // Compact output escapes line breaks inside texts, so an event stays on one line. The replace
  // handler substitutes invalid UTF-8, where the default one would throw.
  const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (memory_) {
    captured_ += text;
    captured_ += '\n';
  } else if (out_) {
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
  }
}

}  // namespace platform
