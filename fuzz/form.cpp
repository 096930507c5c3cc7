// The form encoding of the score protocol. Any body either fails to decode or
// decodes to a form that, encoded again, decodes to itself; and any form the
// encoder writes decodes to exactly that form.
#include "Fuzz.h"
#include "net/protocol/Protocol.h"

namespace {

// The fuzzer's bytes as a form: fields split at 0x00, name and value at 0x01.
protocol::Form FormOf(std::string_view bytes) {
  protocol::Form form;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\0');
    std::string_view field = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view{} : bytes.substr(end + 1);
    const std::size_t split = field.find('\1');
    form.emplace_back(std::string(field.substr(0, split)),
                      split == std::string_view::npos ? std::string() : std::string(field.substr(split + 1)));
  }
  return form;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (const auto decoded = protocol::DecodeForm(bytes)) {
    const std::string encoded = protocol::EncodeForm(*decoded);
    const auto again = protocol::DecodeForm(encoded);
    FUZZ_CHECK(again && *again == *decoded, "decoded, encoded as [%s], decoded otherwise", encoded.c_str());
  }

  const protocol::Form form = FormOf(bytes);
  const std::string encoded = protocol::EncodeForm(form);
  FUZZ_CHECK(encoded.find_first_of(" \r\n\t") == std::string::npos, "an encoded form with white space: [%s]",
             encoded.c_str());
  const auto decoded = protocol::DecodeForm(encoded);
  FUZZ_CHECK(decoded.has_value(), "the encoder's own form [%s] does not decode", encoded.c_str());
  FUZZ_CHECK(*decoded == form, "the form of %zu fields decodes to %zu fields, or other values", form.size(),
             decoded->size());
  return 0;
}
