#pragma once
// The verified board's statements, the same on both back ends so that the
// two boards order and tie alike ($1, $2 ... as PostgreSQL numbers them;
// sqlite::Stmt reads them too).
#include <chrono>
#include <cstdint>

namespace scores::verified_sql {

inline constexpr const char* kAccountExists = "SELECT 1 FROM accounts WHERE id = $1";

// $1 account, $2 difficulty, $3 score, $4 death frame, $5 record, $6 when it
// was proved (ProvedNow). Changes a row only for a higher score.
inline constexpr const char* kOffer =
    "INSERT INTO verified VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (account, difficulty) DO UPDATE SET"
    " score = excluded.score, death_frame = excluded.death_frame, record = excluded.record,"
    " proved = excluded.proved WHERE excluded.score > verified.score";

// $1 difficulty, $2 how many; the columns are name, score and 1 when verified.
inline constexpr const char* kTop =
    "SELECT a.name, v.score, 1 FROM verified v JOIN accounts a ON a.id = v.account WHERE v.difficulty = $1"
    " ORDER BY v.score DESC, v.proved, v.account LIMIT $2";
inline constexpr const char* kBoardTop =
    "SELECT a.name, s.best, CASE WHEN v.score = s.best THEN 1 ELSE 0 END FROM scores s"
    " JOIN accounts a ON a.id = s.account"
    " LEFT JOIN verified v ON v.account = s.account AND v.difficulty = s.difficulty WHERE s.difficulty = $1"
    " ORDER BY s.best DESC, s.reached, s.account LIMIT $2";

// $1 account, $2 difficulty.
inline constexpr const char* kRecord = "SELECT record FROM verified WHERE account = $1 AND difficulty = $2";

// The proof's time, in microseconds: who proved a score first ranks first.
inline int64_t ProvedNow() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace scores::verified_sql
