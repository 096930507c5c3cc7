#pragma once
#include <string>
#include <string_view>

namespace platform {

// MD5 (RFC 1321) of the given bytes, as 32 lowercase hexadecimal digits,
// byte 0 first, high nibble before low nibble.
std::string Md5Hex(std::string_view bytes);

}  // namespace platform
