// The name rules: a name the board takes is valid UTF-8 of 3 to 20 characters,
// and it can never break the board's text: in an account answer or among the
// entries of a list, it comes back out of the framing as it went in.
#include <nlohmann/json.hpp>

#include "Fuzz.h"
#include "Names.h"
#include "net/protocol/Protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = fuzz::Bytes(data, size);
  const std::string key = scores::NameKey(name);
  FUZZ_CHECK(key.size() == name.size() && scores::NameKey(key) == key, "the key of a name is not a fixed point");
  if (scores::CheckName(name) != scores::NameProblem::None) return 0;
  // The key of uniqueness: defined for every name taken, and blind to the
  // spaces at its ends.
  const std::string skeleton = scores::NameSkeleton(name);
  FUZZ_CHECK(scores::NameSkeleton(" " + name + "\u3000") == skeleton, "spaces at the ends change the skeleton");

  // An independent reading of UTF-8: the JSON writer refuses broken text.
  try {
    (void)nlohmann::json(name).dump();
  } catch (const nlohmann::json::type_error&) {
    FUZZ_CHECK(false, "a name that is not UTF-8 was taken");
  }
  int characters = 0;
  for (unsigned char c : name) characters += (c & 0xC0) != 0x80;
  FUZZ_CHECK(characters >= scores::kNameMin && characters <= scores::kNameMax, "a name of %d characters", characters);
  for (unsigned char c : name) FUZZ_CHECK(c >= 0x20 && c != 0x7F, "a name with control byte %02x", c);

  const std::string account = "1180043321\t" + name;
  FUZZ_CHECK(protocol::Unwrap(protocol::Frame(account)) == account, "an account answer cut short");
  FUZZ_CHECK(!protocol::IsError(account), "an account answer read as an error");
  const std::string list = name + "*120*" + name + "*7;3";
  const std::string payload = protocol::Unwrap(protocol::Frame(list));
  FUZZ_CHECK(payload == list && !protocol::IsError(payload), "a list cut short or read as an error");
  FUZZ_CHECK(payload.find('*') == name.size() && payload.rfind(';') == list.size() - 2,
             "the name moves the list's separators");
  return 0;
}
