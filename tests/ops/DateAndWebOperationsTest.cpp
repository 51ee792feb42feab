/*
 * Runs the date and web operations by name on a small script machine and checks the text, pages
 * and stacks they leave. The fixture pins the process to UTC, registers the operations in the
 * machine's own table and records opened paths in a vector. Tear-down undoes the process-wide
 * parts, so later tests are unaffected.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ops/DateAndWebOperations.h"
#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

class DateAndWebOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTz = tz != nullptr;
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (hadTz) oldTz = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    RegisterDateAndWebOperations(const_cast<ScriptOpcodeTable&>(ops.Table()));
    BindWebPageOpener([this](const std::string& path) { opened.push_back(path); });
  }
  void TearDown() override {
    // The bound lambda captures this fixture, so it must be unbound before the fixture is
    // destroyed.
    BindWebPageOpener(nullptr);
    if (hadTz) {
      setenv("TZ", oldTz.c_str(), 1);
    } else {
      // A variable that was absent is removed, since an empty TZ is not the same as none.
      unsetenv("TZ");
    }
    tzset();
  }
  std::string Text(const char* op, int32_t value, int32_t language) {
    ops.context.displayLanguage = language;
    EXPECT_EQ(ops.Run(op, {value}), ScriptStatus::Continue);
    const std::vector<std::string> out = ops.Strings();
    // The placeholder makes a wrong result count fail the comparison instead of indexing an empty
    // vector.
    return out.size() == 1 ? out[0] : "<none>";
  }

  OpsMachine ops;
  std::vector<std::string> opened;
  bool hadTz = false;
  std::string oldTz;
};

// Day numbers count days from 27 February 2002, while date-times count minutes from the 1970
// epoch: 90 gives 01:30. Language 3 switches to the all-numeric form.
TEST_F(DateAndWebOperationsTest, DatesFollowTheDisplayLanguage) {
  struct Case {
    const char* op;
    int32_t value;
    int32_t language;
    const char* text;
  } cases[] = {
      {"FormatDayNumber", 0, 0, "27-Feb-2002"},
      {"FormatDayNumber", 0, 3, "27/02/02"},
      {"FormatDateTime", 0, 0, "01-Jan-1970 00:00"},
      {"FormatDateTime", 0, 3, "01/01/70 00:00"},
      {"FormatDayNumber", 1, 2, "28-Feb-2002"},
      {"FormatDateTime", 90, 0, "01-Jan-1970 01:30"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.op, c.value, c.language), c.text) << c.op << " " << c.value;
  // Far dates are computed in 64 bits.
  EXPECT_EQ(Text("FormatDateTime", 2147483647, 0), "23-Jan-6053 02:07");
}

TEST_F(DateAndWebOperationsTest, WebPagesAndInertOperations) {
  ASSERT_EQ(ops.Run("OpenWebPage", {0}, {"/account"}), ScriptStatus::Continue);
  EXPECT_EQ(opened, std::vector<std::string>{"/account"});
  EXPECT_TRUE(ops.Strings().empty());
  ASSERT_EQ(ops.Run("NoEffectServiceUrl", {}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("DiscardTwoIntsAndText", {1, 2}, {"x"}), ScriptStatus::Continue);
  EXPECT_TRUE(ops.Ints().empty());
  EXPECT_TRUE(ops.Strings().empty());
}

}  // namespace
}  // namespace hlx::test
