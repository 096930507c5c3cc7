#include "menu/BannedWords.h"

#include <fstream>
#include <sstream>
#include <unordered_set>

namespace game {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Kept out of a name: "?" (what the removal of other characters would leave),
// the board's separators, and anything that is not printable ASCII.
bool Dropped(unsigned char c) { return c >= 0x7F || c < 0x20 || c == '?' || c == '*' || c == ';'; }

}  // namespace

bool BannedWords::Parse(std::string_view text, const std::string& file, BannedWords& out, std::string& error) {
  std::vector<std::string> entries;
  std::unordered_set<std::string_view> seen;
  std::size_t line = 0;
  auto fail = [&](const std::string& what) {
    error = file + ": line " + std::to_string(line) + ": " + what;
    return false;
  };
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  entries.reserve(kCount);
  std::size_t start = 0;
  while (start <= text.size()) {
    ++line;
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view entry = text.substr(start, end - start);
    start = end + 1;
    if (line > kCount) return fail("expected " + std::to_string(kCount) + " entries, the file has more");
    if (entry.size() < kMinLength || entry.size() > kMaxLength) {
      return fail("expected an entry of " + std::to_string(kMinLength) + " to " + std::to_string(kMaxLength) +
                  " characters, got " + std::to_string(entry.size()));
    }
    for (char c : entry) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x7F) return fail("expected printable ASCII characters only");
    }
    entries.emplace_back(entry);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!seen.insert(entries[i]).second) {
      line = i + 1;
      return fail("\"" + entries[i] + "\" is listed twice");
    }
  }
  if (entries.size() != kCount) {
    error = file + ": expected " + std::to_string(kCount) + " entries, got " + std::to_string(entries.size());
    return false;
  }
  out.entries = std::move(entries);
  return true;
}

bool BannedWords::Load(const std::string& path, BannedWords& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str(), path, out, error);
}

std::string ValidatedName(std::string_view text, const std::vector<std::string>& entries) {
  std::string lowered(text);
  for (char& c : lowered) c = LowerAscii(c);
  // Only a space separates words: "a  b" has an empty word between, which no
  // entry equals.
  std::size_t start = 0;
  while (start <= lowered.size()) {
    const std::size_t end = std::min(lowered.find(' ', start), lowered.size());
    const std::string_view word = std::string_view(lowered).substr(start, end - start);
    for (const std::string& entry : entries) {
      if (word == entry) return {};
    }
    start = end + 1;
  }
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (!Dropped(static_cast<unsigned char>(c))) kept += c;
  }
  return kept;
}

}  // namespace game
