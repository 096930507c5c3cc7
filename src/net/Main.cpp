#include "net/Main.h"

#include "net/protocol/Protocol.h"

namespace game {

// The protocol library's digest (OpenSSL's MD5) is the one the score service
// checks the "hash" field with, so the two can never disagree.
std::string Main::Md5Sum(const std::string& strToEncrypt) { return protocol::Md5Hex(strToEncrypt); }

}  // namespace game
