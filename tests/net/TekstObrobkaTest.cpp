/*
 * Checks two static string functions of MySQL on fixed inputs: one cuts the payload out of a
 * server's answer, the other writes request fields as text for a trace.
 */
#include "net/MySQL.h"

#include <gtest/gtest.h>

namespace {

using game::MySQL;

TEST(TekstObrobkaTest, ThePayloadLiesBetweenTheFirstStartMarkerAndTheEndMarkerAfterIt) {
  // TekstObrobka answers with this word when it finds no payload, so the empty payload of the
  // second case stays distinct from a failure.
  const std::string error = "B\u0142\u0105d";
  const struct {
    std::string answer;
    std::string payload;
  } cases[] = {
      {"<html>-=(0.0)=-Ann*5;1<!-- cba --></html>", "Ann*5;1"},
      {"-=(0.0)=-<!-- cba", ""},
      {"-=(0.0)=-a-=(0.0)=-b<!-- cba", "a-=(0.0)=-b"},
      {"<!-- cba-=(0.0)=-x<!-- cba", "x"},
      {"-=(0.0)=-x<!-- cba y <!-- cba", "x"},
      {"b\u0142\u0105d", error},      // no start marker
      {"", error},                    // a failed exchange
      {"-=(0.0)=-Ann*5;1", error},    // cut off before the end marker
      {"<!-- cba-=(0.0)=-x", error},  // the only end marker stands before the start
  };
  for (const auto& c : cases) EXPECT_EQ(MySQL::TekstObrobka(c.answer), c.payload) << c.answer;
}

TEST(TekstObrobkaTest, TheTracedBodyHidesTheCredentials) {
  EXPECT_EQ(MySQL::TracedBody({{"id", "15"}, {"action", "1"}, {"score", "3"}, {"difficulty", "easy"}, {"hash", "ab"}}),
            "id=-&action=1&score=3&difficulty=easy&hash=-");
  // A space becomes %20, while name and action keep their values.
  EXPECT_EQ(MySQL::TracedBody({{"name", "Ann Lee"}, {"action", "0"}}), "name=Ann%20Lee&action=0");
}

}  // namespace
