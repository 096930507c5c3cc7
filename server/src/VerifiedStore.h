#pragma once
// The verified board: per account and difficulty, the best score that a
// replay of its record proved, kept with that record. Beside the accounts and
// the board of the game's own protocol, on the same database, through its own
// connection, so neither board's code waits on the other's.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Store.h"

namespace scores {

// A line of either board on the web page.
struct BoardLine {
  std::string name;
  int32_t score = 0;
  bool verified = false;  // a replay proved this very score
};

class VerifiedStore {
 public:
  virtual ~VerifiedStore() = default;
  // Whether an account has this id.
  virtual bool AccountExists(int32_t id) = 0;
  // Keeps `score` with its record when it beats the account's verified best
  // at `difficulty`; true when it did.
  virtual bool Offer(int32_t id, int difficulty, int32_t score, int64_t deathFrame, std::string_view record) = 0;
  // The verified top, best first; ties by who proved the score first.
  virtual std::vector<BoardLine> Top(int difficulty, int n) = 0;
  // The game protocol's board, read for the web page, each line marked when
  // the account's verified best is that score.
  virtual std::vector<BoardLine> BoardTop(int difficulty, int n) = 0;
  // The record kept with an account's verified best, empty when none.
  virtual std::string Record(int32_t id, int difficulty) = 0;
};

std::unique_ptr<VerifiedStore> OpenVerifiedSqlite(const std::string& path);
std::unique_ptr<VerifiedStore> OpenVerifiedPostgres(const std::string& conninfo);

}  // namespace scores
