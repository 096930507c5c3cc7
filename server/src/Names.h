#pragma once
// The rules an account name must meet before the board takes it. The board's
// text has no escapes, so its separators and the answer's markers can never
// be part of a name.
#include <string>
#include <string_view>

namespace scores {

enum class NameProblem { None, BadUtf8, TooShort, TooLong, Control, Separator, Marker, Blank, Marks, Private };

inline constexpr int kNameMin = 3;  // characters (code points), not bytes
inline constexpr int kNameMax = 20;

NameProblem CheckName(std::string_view name);
const char* Describe(NameProblem problem);
// The account table's first key: ASCII letters folded to lower case, the
// rest kept. Still written for every account; uniqueness is the skeleton's.
std::string NameKey(std::string_view name);
// The key under which names are unique: names that look alike on the board
// get one skeleton. NFKC, Unicode case folding, every space and filler made
// one plain space, trimmed and collapsed, then the confusable skeleton of
// Unicode's security mechanisms (UTS #39), so that a Cyrillic і, a
// full-width or a mathematical bold letter, or a name typed in decomposed
// form is the name it looks like. Used for comparison only, never shown.
std::string NameSkeleton(std::string_view name);

}  // namespace scores
