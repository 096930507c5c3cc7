#pragma once
// SQL text and score-bucket arithmetic shared by both back ends. Parameters
// are written $1, $2 ...; the SQLite back end turns them into ?1, ?2 ...
//
// The place needs the number of accounts above a score without visiting
// them. Beside the scores we keep counts per bucket on eight levels: level L
// counts the bests whose value >> (4 L) is the bucket. The bests above s are
// then, at each level, the counts in the at most 15 sibling buckets to the
// right of s's own: eight short index ranges, whatever the number of accounts.
// Counts change in the same transaction as the score row, so they stay exact
// with any number of service processes.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scores::sql {

inline constexpr int kLevels = 8;  // 8 levels of 4 bits cover 31-bit scores
inline constexpr int kBits = 4;

struct Delta {
  int level;
  int32_t bucket;
  int n;
};

// Count changes when one best moves from `from` (none for a new row) to `to`,
// sorted by (level, bucket) so that concurrent writers lock rows in one order.
inline std::vector<Delta> Deltas(std::optional<int32_t> from, int32_t to) {
  std::vector<Delta> out;
  for (int level = 0; level < kLevels; ++level) {
    int32_t now = to >> (kBits * level);
    if (from) {
      int32_t was = *from >> (kBits * level);
      if (was == now) continue;  // same bucket: no change here nor above
      out.push_back({level, was, -1});
    }
    out.push_back({level, now, +1});
  }
  std::sort(out.begin(), out.end(), [](const Delta& a, const Delta& b) {
    return a.level != b.level ? a.level < b.level : a.bucket < b.bucket;
  });
  return out;
}

// 1 + the number of bests above the value of `score` (an SQL expression) at
// difficulty $2.
inline std::string PlaceExpr(const std::string& score) {
  std::string out = "1";
  for (int level = 0; level < kLevels; ++level) {
    std::string b = "(" + score + " >> " + std::to_string(kBits * level) + ")";
    out += " + (SELECT COALESCE(SUM(n), 0) FROM buckets WHERE difficulty = $2 AND level = " + std::to_string(level) +
           " AND bucket > " + b + " AND bucket <= (" + b + " | 15))";
  }
  return out;
}

// The same sum for PostgreSQL, where each of the eight sub-selects above
// costs more to set up than to run: one sub-select, run once per level by a
// join with the list of levels, so that its index scan is set up once and
// rescanned eight times over the same short ranges. (The aggregate inside
// keeps the planner from turning the join into a scan of all the buckets.)
inline std::string LateralPlaceExpr(const std::string& score) {
  std::string levels;
  for (int level = 0; level < kLevels; ++level)
    levels += (level ? ", (" : "(") + std::to_string(level) + ", " + std::to_string(kBits * level) + ")";
  return "1 + (SELECT COALESCE(SUM(b.n), 0) FROM (VALUES " + levels +
         ") AS g (l, s) CROSS JOIN LATERAL (SELECT SUM(n) AS n FROM buckets WHERE difficulty = $2 AND level = g.l"
         " AND bucket > (" +
         score + " >> g.s) AND bucket <= ((" + score + " >> g.s) | 15)) AS b)";
}

// The account's best and place (made by `place` from the best), and the
// version of the difficulty's top (see TopCache.h), from one snapshot. No row
// when the account has no best at this difficulty yet. $1 account,
// $2 difficulty.
inline std::string OwnQuery(std::string (*place)(const std::string&) = PlaceExpr) {
  return "SELECT m.best, " + place("m.best") +
         ", v.version FROM scores m, board_versions v "
         "WHERE m.account = $1 AND m.difficulty = $2 AND v.difficulty = $2";
}

// OwnQuery for a post of $3: the place only when the best is at least $3
// (NULL otherwise: a post that raises the best reads its place after the
// raise, so reading it before would be work thrown away).
inline std::string OwnUnlessRaisedQuery(std::string (*place)(const std::string&) = PlaceExpr) {
  return "SELECT m.best, CASE WHEN m.best >= $3 THEN " + place("m.best") +
         " END, v.version FROM scores m, board_versions v "
         "WHERE m.account = $1 AND m.difficulty = $2 AND v.difficulty = $2";
}

// The top, best first, and the version it belongs to, from one snapshot: rows
// with k = 0 are the top ($2 of them), the row with k = 1 holds the version in
// its third column. $1 difficulty, $2 how many.
inline std::string TopQuery() {
  return "SELECT 0 AS k, a.name, s.best, s.reached, s.account FROM "
         "(SELECT account, best, reached FROM scores WHERE difficulty = $1 "
         "ORDER BY best DESC, reached, account LIMIT $2) s JOIN accounts a ON a.id = s.account "
         "UNION ALL SELECT 1, NULL, version, 0, 0 FROM board_versions WHERE difficulty = $1 "
         "ORDER BY 1, 3 DESC, 4, 5";
}

// Run after a raise that may enter the top. $1 difficulty.
inline constexpr const char* kBumpVersion = "UPDATE board_versions SET version = version + 1 WHERE difficulty = $1";

// $1 score, $2 difficulty.
inline std::string PlaceQuery(std::string (*place)(const std::string&) = PlaceExpr) {
  return "SELECT " + place("CAST($1 AS INTEGER)");
}

}  // namespace scores::sql
