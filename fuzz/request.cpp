// The score service's HTTP handling in process, on a real SQLite store: any
// bytes from a client get one whole HTTP answer. /healthz answers a plain
// status; every other answer is a framed payload: a success (200: the empty
// payload, "id<TAB>name" or the board) or an error status whose payload holds
// the error marker.
#include <boost/asio/buffer.hpp>
#include <memory>

#include "Fuzz.h"
#include "Http.h"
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

// The answer as the game's HTTP client reads it; false when it is not one
// whole HTTP response.
bool ParseAnswer(const std::string& wire, scores::HttpResponse& out) {
  namespace http = boost::beast::http;
  http::response_parser<http::string_body> parser;
  parser.eager(true);
  parser.body_limit(1 << 20);
  boost::beast::error_code ec;
  const std::size_t used = parser.put(boost::asio::buffer(wire.data(), wire.size()), ec);
  if (ec || !parser.is_done() || used != wire.size()) return false;
  out = parser.release();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<scores::Store> store = scores::OpenSqlite({fuzz::ScratchFolder() + "/scores.db", "off", 1});
  static scores::Service service(*store, kSecret, {10, 0, 0});
  // From a proxy on loopback, so that its forwarded addresses are read too.
  static scores::HttpHandler handler(service, *store, [] {
    scores::HttpOptions options;  // the defaults but for these
    options.maxBody = 4096;
    options.maxHeader = 8192;
    options.trustForwarded = true;
    options.accessLog = false;
    return options;
  }());
  const std::string_view wire(reinterpret_cast<const char*>(data), size);

  const std::string answer = handler.Exchange(wire, "127.0.0.1");
  scores::HttpResponse response;
  FUZZ_CHECK(ParseAnswer(answer, response), "not one whole HTTP answer: [%s]", answer.c_str());
  const unsigned status = response.result_int();
  const std::string& body = response.body();
  if (body == "ok\n" || body == "storage unavailable\n") {
    FUZZ_CHECK(status == (body == "ok\n" ? 200 : 503), "health %u: %s", status, body.c_str());
    return 0;
  }
  const std::string payload = protocol::Unwrap(body);
  FUZZ_CHECK(protocol::Frame(payload) == body, "status %u with an answer that is not one framed payload", status);
  if (status != 200) {
    FUZZ_CHECK(status == 400 || status == 404 || status == 405 || status == 413 || status == 429 || status == 431,
               "status %u", status);
    FUZZ_CHECK(protocol::IsError(payload), "status %u without the error marker", status);
    return 0;
  }
  FUZZ_CHECK(!protocol::IsError(payload), "status 200 with the error marker");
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
