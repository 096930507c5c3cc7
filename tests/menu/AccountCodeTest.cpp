// The account's code: every id comes back from its code, and the typing slips
// a check digit is for are refused.
#include "menu/AccountCode.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using game::AccountCheckDigit;
using game::AccountCode;
using game::AccountCodeId;

TEST(AccountCode, ShowsTheIdWithItsCheckDigitInGroupsOfFour) {
  // The worked example of Damm's check: 572 is followed by 4.
  EXPECT_EQ(AccountCheckDigit("572"), '4');
  EXPECT_EQ(AccountCode(572), "5724");
  EXPECT_EQ(AccountCode(1), "13");
  EXPECT_EQ(AccountCode(1234567890), "1234 5678 906");
  EXPECT_EQ(AccountCode(0), "");
  EXPECT_EQ(AccountCode(-5), "");
}

TEST(AccountCode, EveryIdComesBackAndEverySlipIsRefused) {
  for (std::int32_t id : {1, 9, 10, 572, 99999, 1183218325, 1234567890, INT_MAX}) {
    SCOPED_TRACE(id);
    const std::string code = AccountCode(id);
    ASSERT_EQ(AccountCodeId(code), id);
    std::string bare;
    for (char c : code)
      if (c != ' ') bare += c;
    // Typed without the spaces, with dashes, or padded with zeros.
    EXPECT_EQ(AccountCodeId(bare), id);
    EXPECT_EQ(AccountCodeId(" " + bare.substr(0, 2) + "-" + bare.substr(2) + " "), id);
    EXPECT_EQ(AccountCodeId("00" + bare), id);
    for (std::size_t i = 0; i < bare.size(); ++i) {
      for (char d = '0'; d <= '9'; ++d) {
        if (d == bare[i]) continue;
        std::string wrong = bare;
        wrong[i] = d;
        EXPECT_EQ(AccountCodeId(wrong), std::nullopt) << wrong;
      }
      if (i + 1 < bare.size() && bare[i] != bare[i + 1]) {
        std::string swapped = bare;
        std::swap(swapped[i], swapped[i + 1]);
        EXPECT_EQ(AccountCodeId(swapped), std::nullopt) << swapped;
      }
    }
  }
}

TEST(AccountCode, WhatIsNoCodeIsRefused) {
  const char* const refused[] = {
      "",
      " - ",
      "0",
      "00",
      "3",   // no number, or no check digit
      "12",  // 1 is followed by 3, not 2
      "13a",
      "1 3x",
      "１3",
      "+13",
      "13.0",         // not digits, spaces or dashes
      "21474836470",  // 2147483647 with a wrong check digit
  };
  for (const char* code : refused) EXPECT_EQ(AccountCodeId(code), std::nullopt) << code;
  // A number past the largest id, even with its right check digit.
  EXPECT_EQ(AccountCodeId(std::string("2147483648") + AccountCheckDigit("2147483648")), std::nullopt);
  EXPECT_EQ(AccountCodeId(std::string("99999999999") + AccountCheckDigit("99999999999")), std::nullopt);
}

}  // namespace
