// The score client's answer unwrapping: the payload is exactly what lies
// between the first start marker and the first end marker behind it, and an
// answer without both is an error; a payload the service frames comes back out
// as it went in.
#include "Fuzz.h"
#include "net/MySQL.h"
#include "net/protocol/Protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string answer = fuzz::Bytes(data, size);
  const std::string payload = game::MySQL::TekstObrobka(answer);
  const std::size_t start = answer.find(protocol::kStartMarker);
  const std::size_t end = start == std::string::npos
                              ? std::string::npos
                              : answer.find(protocol::kEndMarker, start + protocol::kStartMarker.size());
  if (end == std::string::npos) {
    FUZZ_CHECK(protocol::IsError(payload), "an answer without its markers read as [%s]", payload.c_str());
  } else {
    const std::size_t from = start + protocol::kStartMarker.size();
    FUZZ_CHECK(payload == answer.substr(from, end - from), "the payload is not what the markers hold");
  }
  if (answer.find(protocol::kEndMarker) == std::string::npos)
    FUZZ_CHECK(game::MySQL::TekstObrobka("HTTP noise" + protocol::Frame(answer) + "trailer") == answer,
               "a framed payload came back otherwise");
  return 0;
}
