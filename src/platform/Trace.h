#pragma once
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

struct TraceField;

// The value of a trace field: null, a boolean, a whole number, a number, a
// text, a list or an object of named fields. Event sites build one only when
// the trace is on; the trace turns it into JSON in its own unit, so a file
// that emits events does not compile a JSON library.
class TraceValue {
 public:
  TraceValue() = default;  // null
  TraceValue(std::nullptr_t) {}
  TraceValue(bool b) : kind_(Kind::Bool), whole_(b) {}
  template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
  TraceValue(I i) : kind_(std::is_signed_v<I> ? Kind::Signed : Kind::Unsigned), whole_(static_cast<long long>(i)) {}
  TraceValue(double d) : kind_(Kind::Number), number_(d) {}
  TraceValue(const char* s) : kind_(Kind::Text), text_(s) {}
  TraceValue(std::string_view s) : kind_(Kind::Text), text_(s) {}
  TraceValue(const std::string& s) : kind_(Kind::Text), text_(s) {}
  // A list: {1, 2, 3}.
  TraceValue(std::initializer_list<TraceValue> items) : kind_(Kind::List), items_(items) {}
  // An object: TraceValue::Object({{"kind", "gate"}, {"position", 4}}).
  static TraceValue Object(std::initializer_list<TraceField> fields);
  static TraceValue List() { return TraceValue(Kind::List); }
  void Push(TraceValue item) { items_.push_back(std::move(item)); }

  enum class Kind : unsigned char { Null, Bool, Signed, Unsigned, Number, Text, List, Object };
  Kind kind() const { return kind_; }
  long long Whole() const { return whole_; }  // Bool, Signed; Unsigned as its bits
  double Number() const { return number_; }
  const std::string& Text() const { return text_; }
  const std::vector<TraceValue>& Items() const { return items_; }  // of a list, or an object's values
  const std::vector<std::string>& Keys() const { return keys_; }   // of an object, parallel to Items()

 private:
  explicit TraceValue(Kind kind) : kind_(kind) {}
  Kind kind_ = Kind::Null;
  long long whole_ = 0;
  double number_ = 0;
  std::string text_;
  std::vector<TraceValue> items_;
  std::vector<std::string> keys_;
};

struct TraceField {
  std::string_view key;
  TraceValue value;
};

// The run's trace: one JSON object per line, each with "frame" and "ev" first.
// Callers test On() before building an event, so a run without a trace pays
// one branch per event site and nothing else.
class Trace {
 public:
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
  // The fields follow "frame" and "ev" in the order given.
  void Emit(std::string_view ev, std::initializer_list<TraceField> fields = {});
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
