#pragma once

namespace scores {

// A transaction held by a scope: begun when made, rolled back when the scope
// is left without Commit(), by a return or a throw alike, so that no path
// leaves a connection inside an open transaction. `Connection` gives
// Exec(const char*), which throws on failure, and Rollback(), which must not.
// A COMMIT that fails leaves the transaction to the rollback too.
template <class Connection>
class Transaction {
 public:
  Transaction(Connection& connection, const char* begin) : connection_(connection) { connection_.Exec(begin); }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (!done_) connection_.Rollback();
  }

  void Commit() {
    connection_.Exec("COMMIT");
    done_ = true;
  }

 private:
  Connection& connection_;
  bool done_ = false;
};

}  // namespace scores
