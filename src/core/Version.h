#pragma once

namespace game {

// The version of the game's rules, written into every run record. Raise it
// whenever a change can alter what a run's input leads to (a rule, an order of
// operations, the maths under them): a record of another version is refused
// rather than judged by rules it was not played under.
inline constexpr const char* kGameVersion = "1.1.0";

}  // namespace game
