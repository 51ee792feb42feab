/*
 * Drives a group's incremental updates end to end: message 151 installs a group at update number
 * 7, then message 174 carries a list of operations against it. The helpers build the payload
 * bytes, and the tests read the result from the fixture's state or from its text dump. The order
 * matters, because an update applies only when its number equals the group's current one, and
 * applying it raises that number by one. A message that applies changes the group in operation
 * order, while one that fails to parse leaves the state as it was.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/protocol/GameStateTestSupport.h"
#include "tests/protocol/PayloadBuilder.h"

namespace hlx {
namespace {

using test::GameStateFixture;
using B = test::PayloadBuilder;
using test::kFailed;
using test::kHandled;

// A member record with name, no skills and no variables.
std::vector<uint8_t> MemberRecord(const char* name, int rank) {
  // The second byte after the name is the skill count, so no skill values follow it here. The rank
  // travels as one byte: 200 is sent as 0xC8.
  return B().Str(name).U8(0).U8(0).U16(0).U16(0).U8(static_cast<uint32_t>(rank)).U8(0).U8(0);
}

// Installs a group at update number 7 whose members have these ranks.
void InstallGroup(GameStateFixture& f, const std::vector<int>& ranks) {
  // ASSERT_EQ can only be used in a function returning void, which is why this helper returns
  // nothing.
  B group;
  // The U32 is the update number the first 174 message must match. The last U16 is the member
  // count and must agree with the number of records appended below.
  group.U8(0).U8(4).U32(7).U64(0).Str("G").U16(0).U32(0).U64(0).U16(static_cast<uint32_t>(ranks.size()));
  for (size_t i = 0; i < ranks.size(); ++i) {
    const std::vector<uint8_t> m = MemberRecord(("m" + std::to_string(i)).c_str(), ranks[i]);
    group.bytes.insert(group.bytes.end(), m.begin(), m.end());
  }
  group.U16(0).U16(0);
  ASSERT_EQ(f.Run(151, group), kHandled);
}

// The group update message: an ignored 64-bit value, the update number, the
// operations and the 0 that ends them.
std::vector<uint8_t> Update(int32_t number, const std::vector<uint8_t>& operations, bool terminated = true) {
  // A negative number keeps its bit pattern, so -1 goes out as 0xFFFFFFFF.
  std::vector<uint8_t> out = B().U64(0).U32(static_cast<uint32_t>(number));
  out.insert(out.end(), operations.begin(), operations.end());
  if (terminated) out.push_back(0);
  return out;
}

// The group's line of the state dump (the dump's change marks record every
// message that arrives, applied or not).
std::string GroupText(GameStateFixture& f) {
  const std::string dump = test::Dump(f);
  const size_t at = dump.find("\nPG:");
  // The search for the line's end starts one past the match, since the match itself begins with a
  // newline and would otherwise give an empty result. That leading newline stays in the returned
  // text.
  return dump.substr(at, dump.find('\n', at + 1) - at);
}

// Operation 1 adds a member. Marker 255 announces that a full record follows; with another marker
// nothing follows and the member is empty.
std::vector<uint8_t> AddMember(const char* name, int rank) {
  std::vector<uint8_t> out = B().U8(1).U8(255);
  const std::vector<uint8_t> m = MemberRecord(name, rank);
  out.insert(out.end(), m.begin(), m.end());
  return out;
}

// Joins operations without adding an end marker, so Update still writes a single 0 after the last
// one.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(GroupUpdateOperations, AddingMembersAndNamesRecountsTheFirstHighestRank) {
  struct Case {
    const char* name;
    std::vector<int> ranks;
    std::vector<uint8_t> operations;
    // Index into the members, or -1 when the group has none.
    int16_t top;
    size_t members;
    size_t names;
  } cases[] = {
      {"a name on a group without members", {}, B().U8(3).U8(255).Str("n"), -1, 0, 1},
      {"a name with another marker is empty", {}, B().U8(3).U8(0), -1, 0, 1},
      {"the first member", {}, AddMember("a", 2), 0, 1, 0},
      {"an equal greatest rank keeps the first", {5, 5}, AddMember("c", 5), 0, 3, 0},
      {"a later equal rank after a lower one", {1, 4}, AddMember("c", 4), 1, 3, 0},
      {"a strictly greater rank takes over", {3}, AddMember("b", 9), 1, 2, 0},
      {"ranks compare unsigned", {127}, AddMember("b", 200), 1, 2, 0},
      {"a member with another marker is empty (rank 0)", {}, B().U8(1).U8(7), 0, 1, 0},
      // A rank change waits for the next recount, which a name brings.
      {"a rank set then a name", {5, 5}, Concat({B().U8(5).U16(1).U8(9), B().U8(3).U8(255).Str("n")}), 1, 2, 1},
      {"a rank set alone", {5, 5}, B().U8(5).U16(1).U8(9), 0, 2, 0},
  };
  for (const Case& c : cases) {
    // A new fixture per case puts the update number back to 7 and drops the members and names of
    // the previous case.
    GameStateFixture f;
    InstallGroup(f, c.ranks);
    ASSERT_EQ(f.Run(174, Update(7, c.operations)), kHandled) << c.name;
    const PlayerGroup& g = *f.State().playerGroup;
    EXPECT_EQ(g.topRankIndex, c.top) << c.name;
    EXPECT_EQ(g.members.size(), c.members) << c.name;
    EXPECT_EQ(g.names.size(), c.names) << c.name;
    // The number advances once per message, not per operation: the case with a rank change and a
    // name also ends at 8.
    EXPECT_EQ(g.sequence, 8) << c.name;
  }
}

// Operation 12 carries a 16-bit id and a 32-bit value, but the id 0xFFFF has no value after it.
// The name operation placed right behind it lands only if the reader consumes nothing more.
TEST(GroupUpdateOperations, SetVariableWithoutIdChangesNothing) {
  GameStateFixture f;
  InstallGroup(f, {1});
  ASSERT_EQ(f.Run(174, Update(7, B().U8(12).U16(5).U32(11))), kHandled);
  ASSERT_NE(f.State().playerGroup->variables.Find(5), nullptr);
  EXPECT_EQ(TypedValueAsInt(*f.State().playerGroup->variables.Find(5)), 11);
  const std::string before = GroupText(f);
  // 0xFFFF alone, then a name: the name still lands, no variable changes.
  ASSERT_EQ(f.Run(174, Update(8, B().U8(12).U16(0xFFFF).U8(3).U8(255).Str("n"))), kHandled);
  const PlayerGroup& g = *f.State().playerGroup;
  EXPECT_EQ(g.variables.Size(), 1u);
  EXPECT_EQ(TypedValueAsInt(*g.variables.Find(5)), 11);
  EXPECT_EQ(g.names.size(), 1u);
  EXPECT_EQ(g.sequence, 9);
  // Shows that the group's line does react to an applied message, which the equality checks on
  // GroupText in other tests depend on.
  EXPECT_NE(GroupText(f), before);
}

// Operation 13 writes a value into a bit range of a base variable. For bits 4-5, value 2 becomes 2
// << 4 = 32, and 3 over 0x0F gives 0x30 | 0x0F = 0x3F. The value 4 exceeds the range's maximum of
// 3, so no bits change, yet an absent variable is still created as 0.
TEST(GroupUpdateOperations, SetBitsWritesTheBaseVariableWhetherOrNotTheValueFits) {
  struct Case {
    const char* name;
    uint32_t bitId;
    int32_t base;                 // the base variable's id
    std::optional<int32_t> start; // the group's value before, none when absent
    int32_t value;
    std::optional<int32_t> after; // none: the variable stays absent
  } cases[] = {
      {"bits 4-5 on an absent variable", 1, 5, std::nullopt, 2, 32},
      {"above the range: created unchanged", 1, 5, std::nullopt, 4, 0},
      {"negative: left as it was", 1, 5, 0x31, -1, 0x31},
      {"in range over other bits", 1, 5, 0x0F, 3, 0x3F},
      {"1-bit range takes 1", 6, 10, std::nullopt, 1, 8},
      {"1-bit range takes 0", 6, 10, 0xFF, 0, 0xF7},
      {"1-bit range refuses 2", 6, 10, 0, 2, 0},
      {"1-bit range refuses -1", 6, 10, std::nullopt, -1, 0},
      {"32-bit range takes the largest positive", 2, 6, 7, 0x7FFFFFFF, 0x7FFFFFFF},
      {"32-bit range takes a negative", 2, 6, 7, -1, -1},
      {"no field (0xFFFF)", 0xFFFF, 5, std::nullopt, 0, std::nullopt},
      {"a field without definition", 77, 5, std::nullopt, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    GameStateFixture f;
    f.definitions.AddVarBit(6, 10, 3, 3);  // bit 3 of variable 10
    InstallGroup(f, {});
    B ops;
    // The starting value is set in the same message, ahead of the bit operation, so the case uses
    // up only update number 7.
    if (c.start) ops.U8(12).U16(static_cast<uint32_t>(c.base)).U32(static_cast<uint32_t>(*c.start));
    ops.U8(13).U16(c.bitId);
    if (c.bitId != 0xFFFF) ops.U32(static_cast<uint32_t>(c.value));
    ASSERT_EQ(f.Run(174, Update(7, ops)), kHandled) << c.name;
    const PlayerGroup& g = *f.State().playerGroup;
    const TypedValue* stored = g.variables.Find(c.base);
    ASSERT_EQ(stored != nullptr, c.after.has_value()) << c.name;
    if (stored != nullptr) {
      ASSERT_NE(stored->Get<int32_t>(), nullptr) << c.name << ": stored as an integer";
      EXPECT_EQ(*stored->Get<int32_t>(), *c.after) << c.name;
    }
    // The size check also catches a write that lands on a variable other than the base one.
    EXPECT_EQ(g.variables.Size(), c.after ? 1u : 0u) << c.name;
  }
}

TEST(GroupUpdateOperations, OnlyTheExpectedUpdateNumberApplies) {
  GameStateFixture f;
  InstallGroup(f, {2});
  // On the group's single member of rank 2, these give one name, variable 5 equal to 3 << 4 =
  // 0x30, and a second member whose rank 9 moves the top index to 1.
  const std::vector<uint8_t> ops = Concat({B().U8(3).U8(255).Str("x"), B().U8(13).U16(1).U32(3), AddMember("b", 9)});
  const std::string start = GroupText(f);
  // An older, a later and a negative number are each answered as handled, although the group stays
  // unchanged.
  for (int32_t number : {6, 8, -1}) {
    ASSERT_EQ(f.Run(174, Update(number, ops)), kHandled) << number;
    EXPECT_EQ(GroupText(f), start) << number;
  }
  ASSERT_EQ(f.Run(174, Update(7, ops)), kHandled);
  const PlayerGroup& g = *f.State().playerGroup;
  EXPECT_EQ(g.sequence, 8);
  EXPECT_EQ(g.names.size(), 1u);
  EXPECT_EQ(g.members.size(), 2u);
  EXPECT_EQ(g.topRankIndex, 1);
  EXPECT_EQ(TypedValueAsInt(*g.variables.Find(5)), 0x30);
  const std::string applied = GroupText(f);
  // The group now expects 8, so the repeated 7 is ignored; applying it would add a second name and
  // a third member.
  ASSERT_EQ(f.Run(174, Update(7, ops)), kHandled);  // the same message again
  EXPECT_EQ(GroupText(f), applied);
}

TEST(GroupUpdateOperations, ACutOrCorruptMessageIsRefusedWhole) {
  // A valid operation placed ahead of the bad one in the cases below. If operations took effect as
  // they were read, this name would remain after the failure and show in the dump.
  const std::vector<uint8_t> name = B().U8(3).U8(255).Str("x");
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
  } cases[] = {
      {"header cut short", B().U64(0).U16(7)},
      {"no end of list", Update(7, name, false)},
      {"bit value cut short", Update(7, Concat({name, B().U8(13).U16(1).U16(0)}), false)},
      {"variable value cut short", Update(7, Concat({name, B().U8(12).U16(5).U16(0)}), false)},
      {"variable without definition", Update(7, Concat({name, B().U8(12).U16(500).U32(1)}))},
      {"member name without end", Update(7, Concat({name, B().U8(1).U8(255).U8('a').U8('b')}), false)},
      {"member skills beyond the bytes", Update(7, Concat({name, B().U8(1).U8(255).Str("m").U8(0).U8(5).U32(1)}))},
      {"member variables beyond the bytes", Update(7, Concat({name, B().U8(1).U8(255).Str("m").U8(0).U8(0).U16(60000).U16(5)}))},
      {"record update of a missing member", Update(7, Concat({name, B().U8(11).U16(4).U8(0).U8(0).U16(0).U16(0).U8(0).U8(0).U8(0)}))},
      {"removal of a missing name", Update(7, Concat({name, B().U8(4).U16(1)}))},
      {"removal of a missing member", Update(7, Concat({name, B().U8(2).U16(1)}))},
      {"rank of a missing member", Update(7, Concat({name, B().U8(5).U16(1).U8(3)}))},
  };
  for (const Case& c : cases) {
    GameStateFixture f;
    // With one member, index 0 is the only valid one, so the member operations naming index 1 or 4
    // must fail. The leading name likewise takes name index 0, leaving 1 missing.
    InstallGroup(f, {4});
    const std::string before = test::Dump(f);
    EXPECT_EQ(f.Run(174, c.payload), kFailed) << c.name;
    // Compares the whole dump rather than the group's line, so a refused message may not even
    // leave a change mark.
    EXPECT_EQ(test::Dump(f), before) << c.name;
    EXPECT_EQ(f.State().playerGroup->sequence, 7) << c.name;
  }
}

// A member record carrying more skills than the definitions describe is
// taken whole: the extra skills keep their experience.
TEST(GroupUpdateOperations, AMemberWithSkillsBeyondTheDefinitionsIsAdded) {
  GameStateFixture f;
  InstallGroup(f, {4});
  B add;
  add.U8(1).U8(255).Str("m9").U8(0).U8(6);
  // Experience runs from 100 to 600, so the sixth skill, at index 5, holds 600.
  for (uint32_t i = 1; i <= 6; ++i) add.U32(100 * i);
  add.U16(0).U16(0).U8(2).U8(0).U8(0);
  ASSERT_EQ(f.Run(174, Update(7, add.bytes)), kHandled);
  const auto& members = f.State().playerGroup->members;
  ASSERT_EQ(members.size(), 2u);
  const PlayerGroupMember* added = nullptr;
  for (const auto& member : members) {
    // The installed member has no skills, so the count of 6 singles out the added one wherever it
    // is stored.
    if (member.skills.size() == 6) added = &member;
  }
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->skills[5].experience, 600u);
  EXPECT_EQ(added->skills[5].level, 0) << "no definition to derive a level from";
  // The rank follows the skills and variable counts, so reading 2 here shows that all six skill
  // values were consumed.
  EXPECT_EQ(added->rank, 2);
}

}  // namespace
}  // namespace hlx
