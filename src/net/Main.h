#pragma once
#include <string>

namespace game {

// Static helpers of the score client; holds nothing.
class Main {
 public:
  Main() = delete;
  // MD5 of the text's UTF-8 bytes as 32 lowercase hexadecimal digits, byte 0
  // first, high nibble before low nibble.
  static std::string Md5Sum(const std::string& strToEncrypt);
};

}  // namespace game
