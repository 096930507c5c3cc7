/*
 * Turns libpq's status codes into exceptions, with ownership settled on every path.
 */
#include "Pg.h"

namespace scores::pg {

namespace {
std::string WithoutNewlines(std::string message) {
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return message;
}
}  // namespace

Connection Connect(const std::string& conninfo, const std::string& purpose) {
  // Owned before the status test, so a failed connection is also closed when the throw unwinds.
  Connection pg(PQconnectdb(conninfo.c_str()));
  if (PQstatus(pg.get()) != CONNECTION_OK)
    throw StoreError("cannot connect to PostgreSQL" + purpose + ": " + WithoutNewlines(PQerrorMessage(pg.get())));
  return pg;
}

Result Check(PGconn* pg, PGresult* raw, const std::string& what) {
  const ExecStatusType status = PQresultStatus(raw);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return Result(raw);
  const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = raw ? PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string sqlstate = state ? state : "";
  // Without a result there is no primary field or SQLSTATE, so the connection's own message serves
  // and the state stays empty.
  std::string message = primary ? primary : PQerrorMessage(pg);
  // Only now, because `state` and `primary` point into the result.
  PQclear(raw);
  throw Error("PostgreSQL (" + what + "): " + WithoutNewlines(std::move(message)), std::move(sqlstate));
}

}  // namespace scores::pg
