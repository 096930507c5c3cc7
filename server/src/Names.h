#pragma once
// The rules an account name must meet before the board takes it. The board's
// text has no escapes, so its separators and the answer's markers can never
// be part of a name.
#include <string>
#include <string_view>

namespace scores {

enum class NameProblem { None, BadUtf8, TooShort, TooLong, Control, Separator, Marker };

inline constexpr int kNameMin = 3;  // characters (code points), not bytes
inline constexpr int kNameMax = 20;

NameProblem CheckName(std::string_view name);
const char* Describe(NameProblem problem);
// The key under which names are unique: ASCII letters folded to lower case.
// Letters outside ASCII are kept as they are (the game never sends them).
std::string NameKey(std::string_view name);

}  // namespace scores
