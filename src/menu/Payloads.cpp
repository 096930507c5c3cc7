#include "menu/Payloads.h"

#include <charconv>
#include <vector>

namespace game {

namespace {

std::vector<std::string_view> Split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(at, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A control character in a shown text would break the board's rows (a line
// break moves every name below it away from its score), so each one becomes
// a space: the text stays readable and keeps its length.
std::string Shown(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if (IsControl(c)) c = ' ';
  return shown;
}

}  // namespace

std::string_view PayloadText(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::optional<AccountPayload> ParseAccountPayload(std::string_view text) {
  const std::vector<std::string_view> parts = Split(PayloadText(text), '\t');
  if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) return std::nullopt;
  // Decimal digits with an optional minus sign, nothing else (no "+", no spaces).
  const std::string_view digits = parts[0][0] == '-' ? parts[0].substr(1) : parts[0];
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  AccountPayload account;
  const char* end = parts[0].data() + parts[0].size();
  const auto [at, error] = std::from_chars(parts[0].data(), end, account.id);
  if (error != std::errc() || at != end) return std::nullopt;
  account.name = Shown(parts[1]);
  return account;
}

std::optional<HighscoreBoard> ParseHighscorePayload(std::string_view text) {
  const std::vector<std::string_view> parts = Split(PayloadText(text), ';');
  if (parts.size() < 2) return std::nullopt;
  HighscoreBoard board;
  board.place = "Place: " + Shown(parts[1]);
  board.scores = "\n";
  const std::vector<std::string_view> items = Split(parts[0], '*');
  // An empty list splits into one empty item, which has no score: no entry.
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    ++board.entries;
    board.names += std::to_string(board.entries) + ". " + Shown(items[i]) + "\n\n";
    board.scores += Shown(items[i + 1]) + "\n\n";
  }
  return board;
}

}  // namespace game
