#include "Names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <stdexcept>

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

// Letters that print as nothing but width: the Hangul fillers and the blank
// Braille pattern, which pass for a space (or for a name) on the board.
bool IsFiller(UChar32 cp) { return cp == 0x115F || cp == 0x1160 || cp == 0x3164 || cp == 0xFFA0 || cp == 0x2800; }

bool IsMark(UChar32 cp) { return (U_GET_GC_MASK(cp) & U_GC_M_MASK) != 0; }

icu::UnicodeString Decode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// NFC, or with `compatibility` NFKC: the skeleton's, since the confusables
// map the full-width capitals but not the full-width small letters, and
// ligatures, superscripts and the like are the letters they are made of.
icu::UnicodeString Normal(const icu::UnicodeString& text, bool compatibility = false) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* form =
      compatibility ? icu::Normalizer2::getNFKCInstance(status) : icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString out = U_SUCCESS(status) ? form->normalize(text, status) : text;
  if (U_FAILURE(status)) throw std::runtime_error(std::string("name normalisation: ") + u_errorName(status));
  return out;
}

// Every white space and filler as one plain space, none at either end; the
// other invisible code points (variation selectors and the like) dropped.
icu::UnicodeString Spaced(const icu::UnicodeString& text) {
  icu::UnicodeString out;
  bool space = false;
  for (int32_t i = 0; i < text.length();) {
    UChar32 cp = text.char32At(i);
    i += U16_LENGTH(cp);
    if (u_isUWhiteSpace(cp) || IsFiller(cp)) {
      space = !out.isEmpty();
      continue;
    }
    if (u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) continue;
    if (space) out.append(static_cast<UChar>(' '));
    space = false;
    out.append(cp);
  }
  return out;
}

// The confusable skeleton's prototypes are not always lower case (a
// mathematical bold a becomes "A"), hence the fold on either side of it.
icu::UnicodeString Skeleton(const icu::UnicodeString& text) {
  static USpoofChecker* const checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* c = uspoof_open(&status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("uspoof_open: ") + u_errorName(status));
    return c;
  }();
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out;
  uspoof_getSkeletonUnicodeString(checker, 0, text, out, &status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("name skeleton: ") + u_errorName(status));
  return out;
}

// What the board would show of a name that passed the plain checks: nothing
// visible, a tower of marks, or code points with no agreed look.
NameProblem CheckLook(std::string_view name) {
  icu::UnicodeString text = Normal(Decode(name));
  bool visible = false;
  int marks = 0;
  for (int32_t i = 0; i < text.length();) {
    UChar32 cp = text.char32At(i);
    i += U16_LENGTH(cp);
    if (U_GET_GC_MASK(cp) & U_GC_CO_MASK || u_hasBinaryProperty(cp, UCHAR_NONCHARACTER_CODE_POINT)) {
      return NameProblem::Private;
    }
    if (IsMark(cp)) {
      if (++marks > 2) return NameProblem::Marks;
      continue;
    }
    marks = 0;
    if (!u_isUWhiteSpace(cp) && !IsFiller(cp) && !u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
      visible = true;
    }
  }
  return visible ? NameProblem::None : NameProblem::Blank;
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
  return CheckLook(name);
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
    case NameProblem::Blank: return "name is only spaces, fillers or marks";
    case NameProblem::Marks: return "more than two marks on one letter";
    case NameProblem::Private: return "private-use code point or noncharacter in name";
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

std::string NameSkeleton(std::string_view name) {
  icu::UnicodeString text = Normal(Decode(name), true).foldCase();
  icu::UnicodeString skeleton = Spaced(Skeleton(Skeleton(Spaced(text)).foldCase()));
  std::string out;
  return skeleton.toUTF8String(out);
}

}  // namespace scores
