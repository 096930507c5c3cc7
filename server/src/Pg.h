#pragma once
// What the two PostgreSQL back ends (the scores and the verified board)
// share: a connection that closes itself, results that free themselves, and
// one reading of a failed statement.
#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Store.h"

namespace scores::pg {

// A failed statement; `sqlstate` tells a conflict or deadlock (retried) and
// a missing row of a foreign key from the rest.
struct Error : StoreError {
  Error(const std::string& message, std::string state) : StoreError(message), sqlstate(std::move(state)) {}
  std::string sqlstate;
};

struct Finish {
  void operator()(PGconn* pg) const { PQfinish(pg); }
};
using Connection = std::unique_ptr<PGconn, Finish>;

// A connection to `conninfo`, or StoreError "cannot connect to PostgreSQL"
// `purpose` ": " and libpq's reason (which names host and port, never the
// password).
Connection Connect(const std::string& conninfo, const std::string& purpose = "");

// The result of a statement that succeeded.
class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() { PQclear(result_); }
  int Rows() const { return PQntuples(result_); }
  bool IsNull(int row, int column) const { return PQgetisnull(result_, row, column); }
  std::string Text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column), static_cast<size_t>(PQgetlength(result_, row, column)));
  }
  int64_t Int(int row, int column) const { return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10); }
  int64_t Changed() const { return std::strtoll(PQcmdTuples(result_), nullptr, 10); }

 private:
  PGresult* result_;
};

// `raw` as a Result when its statement succeeded; otherwise frees it and
// throws Error "PostgreSQL (" `what` "): " and the primary message only (the
// detail line may quote row values, ids among them).
Result Check(PGconn* pg, PGresult* raw, const std::string& what);

}  // namespace scores::pg
