#pragma once
#include "platform/Engine.h"

#include <exception>
#include <string_view>

namespace platform::detail {

// Runs one step of game code; an exception ends that step only.
template <class F>
void Contained(Engine& engine, std::string_view where, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    engine.ReportError(where, e.what());
  } catch (...) {
    engine.ReportError(where, "unknown exception");
  }
}

}  // namespace platform::detail
