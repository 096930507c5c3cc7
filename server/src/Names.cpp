#include "Names.h"

#include "net/protocol/Protocol.h"

namespace scores {

namespace {

// Decodes one UTF-8 sequence at text[i]; -1 for a malformed, overlong or
// surrogate sequence.
long NextCodePoint(std::string_view text, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  int extra;
  long cp;
  if (c < 0x80) {
    ++i;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    extra = 1, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, cp = c & 0x07;
  } else {
    return -1;
  }
  if (i + extra >= text.size()) return -1;
  for (int k = 1; k <= extra; ++k) {
    unsigned char d = byte(i + k);
    if ((d & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (d & 0x3F);
  }
  static constexpr long kMinFor[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMinFor[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += extra + 1;
  return cp;
}

// Unicode's format characters (general category Cf, Unicode 15.0): invisible
// in a list, yet they make names that look alike differ (U+200B) or turn the
// text around them (the bidirectional controls U+061C, U+200E, U+200F,
// U+202A to U+202E and U+2066 to U+2069 are all among them).
bool IsFormat(long cp) {
  static constexpr long kRanges[][2] = {
      {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},     {0x70F, 0x70F},
      {0x890, 0x891},     {0x8E2, 0x8E2},     {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
      {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F},
  };
  if (cp < 0xAD) return false;
  for (const auto& r : kRanges) {
    if (cp < r[0]) return false;
    if (cp <= r[1]) return true;
  }
  return false;
}

}  // namespace

NameProblem CheckName(std::string_view name) {
  int length = 0;
  bool control = false, separator = false;
  for (size_t i = 0; i < name.size();) {
    long cp = NextCodePoint(name, i);
    if (cp < 0) return NameProblem::BadUtf8;
    ++length;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || IsFormat(cp)) {
      control = true;
    }
    if (cp == '*' || cp == ';') separator = true;
  }
  if (length < kNameMin) return NameProblem::TooShort;
  if (length > kNameMax) return NameProblem::TooLong;
  if (control) return NameProblem::Control;  // the tab among them
  if (separator) return NameProblem::Separator;
  // The end marker would cut every list short and the error marker would turn
  // it into an error answer, for every player who sees the name.
  if (name.find(protocol::kEndMarker) != std::string_view::npos ||
      name.find(protocol::kErrorMarker) != std::string_view::npos) {
    return NameProblem::Marker;
  }
  return NameProblem::None;
}

const char* Describe(NameProblem problem) {
  switch (problem) {
    case NameProblem::None: return "ok";
    case NameProblem::BadUtf8: return "name is not UTF-8";
    case NameProblem::TooShort: return "name too short";
    case NameProblem::TooLong: return "name too long";
    case NameProblem::Control: return "control or format character in name";
    case NameProblem::Separator: return "separator in name";
    case NameProblem::Marker: return "marker in name";
  }
  return "?";
}

std::string NameKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

}  // namespace scores
