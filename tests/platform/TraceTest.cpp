/*
 * Runs a trace closed and then in memory, and compares everything captured with one exact string,
 * so field order, number format and escaping are pinned together.
 */
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <cstdint>

using platform::Trace;
using platform::TraceValue;

// The field values a game file builds come out as the JSON the trace readers
// parse: every kind, nested, in the order given.
TEST(TraceTest, FieldsAreWrittenAsJsonInTheOrderGiven) {
  Trace trace;
  // Since the final comparison covers the whole capture, this event would also be caught if it
  // were held back and written after opening.
  trace.Emit("off", {{"x", 1}});
  EXPECT_EQ(trace.Captured(), "") << "a closed trace writes nothing";
  trace.OpenInMemory();
  trace.SetFrame(7);
  trace.Emit("flip");
  const std::int8_t left = -1;
  const std::uint8_t mask = 255;
  // 0.3 has no exact float, so the expected text shows the stored value widened to double,
  // 0.30000001192092896; 1.0f keeps its ".0" and stays apart from an integer.
  const float third = 0.3f;
  TraceValue list = TraceValue::List();
  for (int i : {2, 0}) list.Push(i);
  trace.Emit("all", {{"z", left},
                     {"a", mask},
                     {"big", 18446744073709551615ull},
                     {"f", third},
                     {"one", 1.0f},
                     {"yes", true},
                     {"none", nullptr},
                     {"text", "say \"hi\"\n"},
                     {"list", list},
                     {"pair", {3, 4}},
                     {"object", TraceValue::Object({{"kind", "meta"}, {"color", {1.0f, 0.5f}}})},
                     {"empty", TraceValue::Object({})}});
  EXPECT_EQ(trace.Captured(),
            "{\"frame\":7,\"ev\":\"flip\"}\n"
            "{\"frame\":7,\"ev\":\"all\",\"z\":-1,\"a\":255,\"big\":18446744073709551615,\"f\":0.30000001192092896,"
            "\"one\":1.0,\"yes\":true,\"none\":null,\"text\":\"say \\\"hi\\\"\\n\",\"list\":[2,0],\"pair\":[3,4],"
            "\"object\":{\"kind\":\"meta\",\"color\":[1.0,0.5]},\"empty\":{}}\n");
}
