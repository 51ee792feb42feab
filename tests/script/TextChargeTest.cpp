// Texts cost instructions by their length: a script that builds large texts
// runs out of its budget in proportion to the bytes it copies.
#include <gtest/gtest.h>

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
      {300, ScriptStatus::LimitExceeded},  // enough for the instructions, not for the megabyte
      {5000, ScriptStatus::Continue},
  };
  for (const auto& c : cases) {
    Machine machine;
    machine.Load(kDoubling);
    EXPECT_EQ(machine.Run(1, c.limit), c.status) << "limit " << c.limit;
  }
}

}  // namespace
}  // namespace hlx::test
