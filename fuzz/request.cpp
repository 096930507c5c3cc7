// The score service's request handling in process, on a real SQLite store:
// whatever the body, the answer is a framed payload, and either a success
// (200: the empty payload, "id<TAB>name" or the board) or an error status
// whose payload holds the error marker.
#include <memory>

#include "Fuzz.h"
#include "Names.h"
#include "Service.h"
#include "Store.h"
#include "net/protocol/Protocol.h"

namespace {

constexpr const char* kSecret = "Tub3Secret42";

bool Digits(std::string_view text) {
  return !text.empty() && text.size() <= 19 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "name*score*...;place", as the game splits it.
bool IsBoard(std::string_view payload) {
  const std::size_t semicolon = payload.rfind(';');
  if (semicolon == std::string_view::npos || !Digits(payload.substr(semicolon + 1))) return false;
  std::string_view entries = payload.substr(0, semicolon);
  while (!entries.empty()) {
    const std::size_t star = entries.find('*');
    if (star == std::string_view::npos || scores::CheckName(entries.substr(0, star)) != scores::NameProblem::None)
      return false;
    entries.remove_prefix(star + 1);
    const std::size_t next = entries.find('*');
    if (!Digits(entries.substr(0, next))) return false;
    entries = next == std::string_view::npos ? std::string_view{} : entries.substr(next + 1);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<scores::Store> store = scores::OpenSqlite({fuzz::ScratchFolder() + "/scores.db", "off", 1});
  static scores::Service service(*store, kSecret, {10, 0, 0});
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  const scores::Reply reply = service.Post(body, "192.0.2.7");
  const std::string payload = protocol::Unwrap(reply.body);
  FUZZ_CHECK(protocol::Frame(payload) == reply.body, "status %d with an answer that is not one framed payload",
             reply.status);
  FUZZ_CHECK(*reply.outcome != '\0', "status %d without an outcome for the log", reply.status);
  if (reply.status != 200) {
    FUZZ_CHECK(reply.status == 400 || reply.status == 429, "status %d", reply.status);
    FUZZ_CHECK(protocol::IsError(payload), "status %d without the error marker", reply.status);
    return 0;
  }
  if (payload.empty()) return 0;  // the name is taken
  const std::size_t tab = payload.find('\t');
  if (tab != std::string::npos) {
    FUZZ_CHECK(Digits(payload.substr(0, tab)) && payload[0] != '0', "an account answer without an id");
    FUZZ_CHECK(scores::CheckName(payload.substr(tab + 1)) == scores::NameProblem::None,
               "an account answer with a name the rules refuse");
    return 0;
  }
  FUZZ_CHECK(IsBoard(payload), "a list answer the game cannot split: [%s]", payload.c_str());
  return 0;
}
