// The wire protocol shared with the game: encoding, hash and framing.
#include <gtest/gtest.h>

#include "net/protocol/Protocol.h"

namespace protocol {
namespace {

TEST(ProtocolEncoding, KeepsOnlyTheUnreservedSetAndEscapesBytesInLowercaseHex) {
  EXPECT_EQ(EncodeComponent("Ann Lee/2"), "Ann%20Lee%2f2");
  EXPECT_EQ(EncodeComponent("AZaz09()*-._~"), "AZaz09()*-._~");
  EXPECT_EQ(EncodeComponent("+&=%;'!"), "%2b%26%3d%25%3b%27%21");
  EXPECT_EQ(EncodeComponent("\t\x7f"), "%09%7f");
  EXPECT_EQ(EncodeComponent("Zo\xC3\xAB"), "Zo%c3%ab");  // UTF-8 bytes, one escape each
  Form form = {{"name", "Ann Lee"}, {"action", "0"}, {"score", "5"}};
  EXPECT_EQ(EncodeForm(form), "name=Ann%20Lee&action=0&score=5");
}

TEST(ProtocolEncoding, DecodingReversesEncodingAndAcceptsCommonFormVariants) {
  std::string every;
  for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
  Form form = {{"name", every}, {"x&y=z", "a b"}, {"empty", ""}};
  EXPECT_EQ(DecodeForm(EncodeForm(form)), form);
  EXPECT_EQ(DecodeForm("name=Ann+Lee%2F2&&id=%41"), (Form{{"name", "Ann Lee/2"}, {"id", "A"}}));
  EXPECT_EQ(DecodeForm(""), Form{});
}

TEST(ProtocolEncoding, BrokenEscapesAndPairsWithoutEqualsAreMalformed) {
  for (const char* body : {"name=%", "name=%4", "name=%zz", "name=%4g", "name", "a=1&b", "%=1"}) {
    EXPECT_FALSE(DecodeForm(body).has_value()) << body;
  }
}

TEST(ProtocolHash, IsTheMd5OfTheCodeDigitAndTheSecretAndNothingElse) {
  // The RFC 1321 test suite.
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("a"), "0cc175b9c0f1b6a831c399e269772661");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(Md5Hex("abcdefghijklmnopqrstuvwxyz"), "c3fcd3d76192e4007dfb496cca67e13b");
  EXPECT_EQ(Md5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
            "57edf4a22be3c955ac49da2e2107b67a");
  EXPECT_EQ(RequestHash(Action::Account, "abc123def456"), Md5Hex("0abc123def456"));
  EXPECT_EQ(RequestHash(Action::List, "abc123def456"), Md5Hex("1abc123def456"));
  EXPECT_NE(RequestHash(Action::Account, "abc123def456"), RequestHash(Action::List, "abc123def456"));
}

TEST(ProtocolFraming, UnwrapsAsTheGameDoes) {
  struct Case {
    std::string answer, payload;
  } cases[] = {
      {"junk" + Frame("Ann*5;1") + "tail", "Ann*5;1"},
      {Frame(""), ""},
      {"-=(0.0)=-a-=(0.0)=-b<!-- cba", "a-=(0.0)=-b"},  // the second start marker is payload
      {"<!-- cba-=(0.0)=-x<!-- cba<!-- cba", "x"},      // an end marker before the start counts not
      {"B\xC5\x82\xC4\x85"
       "d",
       std::string(kErrorMarker)},                      // no markers at all
      {"-=(0.0)=-cut off", std::string(kErrorMarker)},  // no end marker behind the start
  };
  for (const Case& c : cases) EXPECT_EQ(Unwrap(c.answer), c.payload) << c.answer;
  EXPECT_TRUE(
      IsError("x B\xC5\x82\xC4\x85"
              "d y"));
  EXPECT_FALSE(
      IsError("b\xC5\x82\xC4\x85"
              "d"));  // the marker is case-sensitive
}

TEST(ProtocolDifficulty, NamesTheThreeDifficultiesExactly) {
  EXPECT_EQ(DifficultyFromName("easy"), 0);
  EXPECT_EQ(DifficultyFromName("medium"), 1);
  EXPECT_EQ(DifficultyFromName("hard"), 2);
  EXPECT_EQ(DifficultyFromName("Easy"), std::nullopt);
  EXPECT_EQ(DifficultyFromName("0"), std::nullopt);
}

}  // namespace
}  // namespace protocol

// The browser build signs its requests with the digest written out in the
// protocol library; it must agree with OpenSSL's on every padding case (a
// last block with room for the length, exactly full, and one that spills).
TEST(ProtocolHash, PortableDigestAgreesWithOpenSslAcrossBlockBoundaries) {
  EXPECT_EQ(protocol::Md5HexPortable("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
  std::string bytes;
  for (int n = 0; n <= 200; ++n) {
    EXPECT_EQ(protocol::Md5HexPortable(bytes), protocol::Md5Hex(bytes)) << n << " bytes";
    bytes.push_back(static_cast<char>((n * 37 + 11) & 0xFF));
  }
}
