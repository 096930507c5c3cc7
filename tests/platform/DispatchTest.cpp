/*
 * Text goes to the handler registered under the given name and leaves the other one untouched; an
 * unregistered or empty name makes Deliver return false.
 */
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

TEST(DispatchTest, DeliversToTheNamedOperationOnly) {
  platform::TextDispatch d;
  std::string account, board;
  d.Register("AccountCreateTry", [&](const std::string& t) { account = t; });
  d.Register("HighscoreLoad", [&](const std::string& t) { board = t; });
  EXPECT_TRUE(d.Deliver("HighscoreLoad", "Ann*12;3"));
  EXPECT_EQ(board, "Ann*12;3");
  EXPECT_EQ(account, "");
  EXPECT_FALSE(d.Deliver("Quit", "x"));
  EXPECT_FALSE(d.Deliver("", "x"));
}
