// Texts cost instructions by their length: a script that builds large texts
// runs out of its budget in proportion to the bytes it copies.
#include <gtest/gtest.h>

#include <string>

#include "tests/script/ScriptTestSupport.h"

namespace hlx::test {
namespace {

// Doubles a 16-byte text 16 times (1 MiB): under 200 instructions by count.
constexpr const char* kDoubling = R"(
script 1 "double"
  locals 1 1 0
  string "0123456789abcdef"
  op @PopStringLocal 0
loop:
  op @PushStringLocal 0
  op @PushStringLocal 0
  op @JoinStrings 2
  op @PopStringLocal 0
  op @PushIntLocal 0
  int 1
  op @AddInts
  op @PopIntLocal 0
  op @PushIntLocal 0
  int 16
  jump @BranchIfLess loop
  op @ReturnFromScript
end
)";

TEST(TextChargeTest, BuildingLargeTextsSpendsTheBudget) {
  const struct {
    uint32_t limit;
    ScriptStatus status;
  } cases[] = {
      {20000, ScriptStatus::LimitExceeded},  // enough for the instructions, not for the megabyte
      {100000, ScriptStatus::Continue},
  };
  for (const auto& c : cases) {
    Machine machine;
    machine.Load(kDoubling);
    EXPECT_EQ(machine.Run(1, c.limit), c.status) << "limit " << c.limit;
  }
}

// A text of 16 << doublings bytes in text local 0, then `body` 1000 times.
std::string Repeated(int doublings, const std::string& body) {
  return R"(
script 2 "repeats an operation over a text"
  locals 2 2 0
  string "0123456789abcdef"
  op @PopStringLocal 0
double:
  op @PushIntLocal 0
  int )" + std::to_string(doublings) +
         R"(
  jump @BranchIfLess grow
  jump @Jump doubled
grow:
  op @PushStringLocal 0
  op @PushStringLocal 0
  op @JoinStrings 2
  op @PopStringLocal 0
  op @PushIntLocal 0
  int 1
  op @AddInts
  op @PopIntLocal 0
  jump @Jump double
doubled:
  op @PushIntLocal 1
  int 1000
  jump @BranchIfLess again
  op @ReturnFromScript
again:
)" + body + R"(
  op @PushIntLocal 1
  int 1
  op @AddInts
  op @PopIntLocal 1
  jump @Jump doubled
end
)";
}

TEST(TextChargeTest, WorkOverATextIsChargedByItsSize) {
  const std::string toText = "  op @PopStringLocal 1\n";
  const std::string toInt = "  op @DiscardInt\n";
  const std::string text = "  op @PushStringLocal 0\n";
  const struct {
    const char* what;
    std::string body;
    int largeDoublings;  // 1000 operations on this size pass a hook's budget
  } cases[] = {
      {"ToLowerString", text + "  op @ToLowerString\n" + toText, 12},
      {"EscapeMarkupText", text + "  op @EscapeMarkupText\n" + toText, 12},
      {"UrlEncodeString", text + "  op @UrlEncodeString\n" + toText, 12},
      {"RemoveMarkupTags", text + "  op @RemoveMarkupTags\n" + toText, 12},
      {"GetStringLength", text + "  op @GetStringLength\n" + toInt, 12},
      // A character the text does not hold: the search reads all of it.
      {"FindCharInString", text + "  int 122\n  int 0\n  op @FindCharInString\n" + toInt, 12},
      // Characters past the end: the walk reads all of it, to keep nothing.
      {"GetSubstring", text + "  int 2147483600\n  int 2147483647\n  op @GetSubstring\n" + toText, 12},
      {"GetEditDistance", text + text + "  op @GetEditDistance\n" + toInt, 5},
  };
  for (const auto& c : cases) {
    for (const bool large : {false, true}) {
      Machine machine;
      machine.Load(Repeated(large ? c.largeDoublings : 0, c.body));
      // Ordinary texts stay well inside the budget.
      EXPECT_EQ(machine.Run(2), large ? ScriptStatus::LimitExceeded : ScriptStatus::Continue)
          << c.what << (large ? " on the large text" : " on a short text");
    }
  }
}

}  // namespace
}  // namespace hlx::test
