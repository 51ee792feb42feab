/*
 * Checks the operations that let scripts read server tables, pack coordinates, format base 36
 * numbers and open addresses. The fixture fills the game state's grids and binds a recording
 * opener; the tests then run operations by name and compare the pushed values or the recorded
 * addresses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/ServerTableOperations.h"
#include "protocol/GameState.h"
#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

// Two grids are stored, the empty 70 at position 0 and 71 at position 1. Rows and columns are
// added before the cell and slot are written, since those writes index into them. The opener
// captures this, so the destructor unbinds it before the recorded list is destroyed.
struct ServerTableOps {
  ServerTableOps() {
    RegisterServerTableOperations(const_cast<ScriptOpcodeTable&>(ops.Table()));
    BindUrlOpener([this](const std::string& url) { opened.push_back(url); });
    ValueGrid first(70);
    ValueGrid second(71);
    second.AddRow(500, ValueGrid::kAppendRow);
    second.AddRow(501, ValueGrid::kAppendRow);
    second.AddColumn(9, 0);
    second.AddColumn(8, 1);
    second.cells[1][0] = 42;
    second.rowSlots[1] = 0;
    ops.game.valueGrids.Insert(first, -1);
    ops.game.valueGrids.Insert(second, -1);
  }
  ~ServerTableOps() { BindUrlOpener(nullptr); }
  OpsMachine ops;
  std::vector<std::string> opened;
};

TEST(ServerTableOperationsTest, ReadsTablesListsAndCells) {
  ServerTableOps f;
  // The first operand is a table's position, not its id, except in FindServerTable. Failed
  // searches give -1, failed reads give 0. An unset cell also reads as 0, so the set check is what
  // tells them apart; a row slot of 0 counts as set.
  struct Case {
    const char* op;
    std::vector<int32_t> operands;
    int32_t expected;
  } cases[] = {
      {"GetServerTableCount", {}, 2},
      {"FindServerTable", {71}, 1},
      {"FindServerTable", {72}, -1},
      {"GetServerTableId", {1}, 71},
      {"GetServerTableListASize", {1}, 2},
      {"GetServerTableListAEntry", {1, 1}, 501},
      {"FindInServerTableListA", {1, 501}, 1},
      {"FindInServerTableListA", {1, 9}, -1},
      {"GetServerTableListBSize", {1}, 2},
      {"GetServerTableListBEntry", {1, 1}, 8},
      {"FindInServerTableListB", {1, 8}, 1},
      {"IsServerTableListCSet", {1, 1}, 1},
      {"IsServerTableListCSet", {1, 0}, 0},
      {"GetServerTableCell", {1, 1, 0}, 42},
      {"IsServerTableCellSet", {1, 1, 0}, 1},
      {"GetServerTableCell", {1, 0, 0}, 0},
      {"IsServerTableCellSet", {1, 0, 0}, 0},
      // Positions and indexes outside are never read.
      {"GetServerTableId", {5}, 0},
      {"GetServerTableListAEntry", {1, 40}, 0},
      {"GetServerTableListBEntry", {-1, 0}, 0},
      {"GetServerTableCell", {1, 7, 0}, 0},
      {"IsServerTableCellSet", {1, 1, 99}, 0},
      {"FindInServerTableListB", {9, 8}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(f.ops.Int(c.op, c.operands), c.expected) << c.op;
}

TEST(ServerTableOperationsTest, CoordsBase36AndAddresses) {
  ServerTableOps f;
  EXPECT_EQ(f.ops.Int("PackCoord", {10, 20, 1, 0}), 10 + 20 * 16384 + 268435456);
  // 20000 is 16384 + 3616, so unpacking it would give x 1 and a low part of 3616.
  EXPECT_EQ(f.ops.Int("PackCoord", {20000, 0, 0, 0}), 20000) << "no masking: carries into x";
  EXPECT_EQ(f.ops.Int("PackCoord", {0, 0, 8, 0}), INT32_MIN) << "wraps in 32 bits";
  struct Case {
    int64_t value;
    // -1 formats as empty text, not "-1". INT64_MIN is included because its magnitude does not fit
    // in an int64, so plain negation would overflow.
    const char* text;
  } cases[] = {{35, "Z"}, {36, "10"}, {-36, "-10"}, {0, "0"}, {-1, ""}, {INT64_MIN, "-1Y2P0IJ32E8E8"}};
  for (const Case& c : cases) EXPECT_EQ(FormatBase36(c.value), c.text) << c.value;
  // Run() has no long operands and empties the long stack, so the value is pushed by hand and the
  // operation called straight from the table.
  f.ops.State().longStackSize = 0;
  const int32_t opcode = ScriptOpcodeTable::FindByName("FormatLongBase36");
  ASSERT_GE(opcode, 0);
  f.ops.State().PushLong(-36);
  ASSERT_EQ(f.ops.Table().Get(static_cast<uint16_t>(opcode))(f.ops.context, f.ops.State()), ScriptStatus::Continue);
  EXPECT_EQ(f.ops.Strings(), std::vector<std::string>{"-10"});
  ASSERT_EQ(f.ops.Run("OpenUrl", {0}, {"https://www.example.com/a"}), ScriptStatus::Continue);
  EXPECT_EQ(f.opened, std::vector<std::string>{"https://www.example.com/a"});
  EXPECT_TRUE(f.ops.Ints().empty());
}

}  // namespace
}  // namespace hlx::test
