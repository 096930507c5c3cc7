#pragma once
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace platform {

// Delivers a text to an operation named at run time. The names are fixed when
// the receiver is set up; an unknown name delivers nothing.
class TextDispatch {
 public:
  using Operation = std::function<void(const std::string&)>;
  void Register(std::string name, Operation op) { ops_[std::move(name)] = std::move(op); }
  // False when no operation has that name.
  bool Deliver(const std::string& name, const std::string& text) const {
    auto it = ops_.find(name);
    if (it == ops_.end() || !it->second) return false;
    it->second(text);
    return true;
  }

 private:
  std::map<std::string, Operation, std::less<>> ops_;
};

}  // namespace platform
