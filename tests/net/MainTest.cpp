#include "net/Main.h"

#include <gtest/gtest.h>

namespace {

using game::Main;

TEST(MainTest, Md5SumMatchesTheRfc1321Suite) {
  // The test suite of RFC 1321, appendix A.5.
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Main::Md5Sum(c.text), c.digest) << '"' << c.text << '"';
}

TEST(MainTest, Md5SumPadsSmallBytesAndDigestsUtf8Bytes) {
  // MD5("jk8ssl") begins with byte 0x00: written "00", not "0".
  EXPECT_EQ(Main::Md5Sum("jk8ssl"), "0000000018e6137ac2caab16074784a6");
  // "Zoë" as its four UTF-8 bytes, not as three 16-bit units.
  EXPECT_EQ(Main::Md5Sum("Zo\xC3\xAB"), "fb44af73417cf03c023d098e7f07c114");
}

}  // namespace
