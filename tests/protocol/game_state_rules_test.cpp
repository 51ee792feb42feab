#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/SocialLists.h"
#include "tests/protocol/GameStateTestSupport.h"
#include "tests/protocol/PayloadBuilder.h"

namespace hlx {
namespace {

using test::GameStateFixture;
using B = test::PayloadBuilder;

using test::kFailed;
using test::kHandled;
using test::kRetry;

std::string SlotsOf(GameStateFixture& f, int32_t id, int32_t flag) {
  std::string out;
  for (auto& [item, amount] : f.containers.At(id, flag).slots) out += std::to_string(item) + "x" + std::to_string(amount) + " ";
  return out;
}

TEST(ItemContainerPackets, FullUpdatesReplaceSlotUpdatesEditAndDeletesKeepTheOtherFlag) {
  GameStateFixture f;
  std::vector<uint8_t> many = B().U16(3).U8(0).U16(28);
  for (int i = 0; i < 28; ++i) many.insert(many.end(), {0, static_cast<uint8_t>(i + 2), 1});
  ASSERT_EQ(f.Run(98, many), kHandled);
  ASSERT_EQ(f.containers.At(3, 0).slots.size(), 28u);
  // Count 5: slots 5 and above are gone (no definition size for id 3).
  ASSERT_EQ(f.Run(98, B().U16(3).U8(0).U16(5).U16(1).U8(1).U16(1).U8(1).U16(1).U8(1).U16(1).U8(1).U16(1).U8(1)), kHandled);
  EXPECT_EQ(SlotsOf(f, 3, 0), "0x1 0x1 0x1 0x1 0x1 ");
  // Count 0 leaves the container present and empty.
  ASSERT_EQ(f.Run(98, B().U16(3).U8(0).U16(0)), kHandled);
  EXPECT_TRUE(f.containers.Exists(3, 0));
  EXPECT_EQ(SlotsOf(f, 3, 0), "");

  // Slot variables: a slot keeps only the entries of the latest write; an
  // entry with item 0 empties the slot and its variables.
  ASSERT_EQ(f.Run(72, B().U16(6).U8(2).U8(1).U16(4).U8(2).U8(2).U16(1).U32(10).U16(2).U32(20)), kHandled);
  ASSERT_EQ(f.Run(72, B().U16(6).U8(2).U8(1).U16(4).U8(2).U8(1).U16(3).U32(30)), kHandled);
  EXPECT_EQ(f.containers.At(6, 0).variables.at(1), (std::map<int32_t, int32_t>{{3, 30}}));
  ASSERT_EQ(f.Run(72, B().U16(6).U8(2).U8(1).U16(0)), kHandled);
  EXPECT_EQ(SlotsOf(f, 6, 0), "-1x0 -1x0 ");
  EXPECT_TRUE(f.containers.At(6, 0).variables.at(1).empty());

  // The same id with the other flag is another container.
  ASSERT_EQ(f.Run(98, B().U16(6).U8(1).U16(1).U16(2).U8(1)), kHandled);
  ASSERT_EQ(f.Run(20, B().U8(0).U16(6)), kHandled);
  EXPECT_FALSE(f.containers.Exists(6, 0));
  EXPECT_EQ(SlotsOf(f, 6, 1), "1x1 ");
  // A delete of an id the store does not hold still marks the id.
  const uint32_t before = f.State().marks.counts[ChangeMarks::kContainerRing];
  ASSERT_EQ(f.Run(20, B().U8(0).U16(999)), kHandled);
  EXPECT_EQ(f.State().marks.counts[ChangeMarks::kContainerRing], before + 1);
  EXPECT_EQ(f.State().marks.rings[ChangeMarks::kContainerRing][before & 63], 999);
  // The 65th push overwrites the oldest ring entry.
  for (uint32_t i = 0; i < 65; ++i) ASSERT_EQ(f.Run(20, B().U8(0).U16(1000 + i)), kHandled);
  const auto& ring = f.State().marks.rings[ChangeMarks::kContainerRing];
  EXPECT_EQ(ring[(before + 1) & 63], 1064);
  EXPECT_EQ(ring[(before + 2) & 63], 1001);
}

TEST(ItemContainerPackets, SlotIndicesGrowTheContainerOnlyUpToTheSmartRange) {
  GameStateFixture f;
  // The largest slot a smart index can name: 32767.
  ASSERT_EQ(f.Run(72, B().U16(1).U8(0).Raw({0xFF, 0xFF}).U16(2).U8(1)), kHandled);
  EXPECT_EQ(f.containers.At(1, 0).slots.size(), 32768u);
  EXPECT_EQ(f.containers.At(1, 0).slots.back(), std::make_pair(1, 1));
  // Without an item container target nothing is applied, but the payload is still checked.
  f.State().containers = nullptr;
  EXPECT_EQ(f.Run(98, B().U16(1).U8(0).U16(1).U16(2)), kFailed);
  EXPECT_EQ(f.Run(98, B().U16(1).U8(0).U16(1).U16(2).U8(1)), kHandled);
}

TEST(VariablePackets, ByteFormsAndBitFieldsFollowTheirRules) {
  struct Case {
    int32_t opcode;
    std::vector<uint8_t> payload;
    int32_t kind;  // 0 player variable, 1 registry entry
    int32_t id;
    int32_t expected;
  };
  const Case cases[] = {
      {67, B().U16(4).U8(0xFF), 1, 4, 1},
      {67, B().U16(4).U8(0x80), 1, 4, -128},
      {67, B().U16(4).U8(0x00), 1, 4, 0},
      {46, B().U8(0).U8(0x83).U8(0x80), 1, 7, 0},    // minus 128: 0
      {46, B().U8(0).U8(0x83).U8(0x7F), 1, 7, 0},    // -1 does not fit: bits unchanged
      {24, B().U8(0x80).U16(1), 0, 5, 0},
      {24, B().U8(0x7F).U16(1), 0, 5, 16},
      {126, B().U8(4).U8(0).Raw({1, 0, 0, 0}), 0, 8, 0},   // bits 20..10: refused
      {126, B().U8(5).U8(0).Raw({1, 0, 0, 0}), 0, 9, 0},   // bits 0..32: refused
      {126, B().U8(2).U8(0).Raw({0xFF, 0xFF, 0xFF, 0xFF}), 0, 6, -1},  // a 32-bit field takes every 32-bit value
      {113, B().U8(0x80).U8(0).U8(0x8D), 0, 13, -128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opcode);
    GameStateFixture f;
    ASSERT_EQ(f.Run(c.opcode, c.payload), kHandled);
    if (c.kind == 0) {
      EXPECT_EQ(TypedValueAsInt(f.variables.player.GetValue(*f.definitions.variables[{0, c.id}])), c.expected);
    } else {
      const ComponentPropertyEntry* entry = f.State().properties.Find(1, c.id);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->valid, 1);
      EXPECT_EQ(f.State().properties.ImmediateCount(), 1u);
      EXPECT_EQ(entry->values[0].intValue, c.expected);
      EXPECT_EQ(f.State().properties.changeCount, 1);
    }
  }
}

TEST(VariablePackets, ABitWriteKeepsTheOtherBitsAndSeedsFromTheClientVariables) {
  GameStateFixture f;
  TypedValue seed;
  seed.SetInt(0x0F);
  f.variables.player.SetValue(*f.definitions.variables[{0, 5}], seed);
  f.variables.client.SetValue(*f.definitions.variables[{0, 5}], seed);
  ASSERT_EQ(f.Run(24, B().U8(128 - 3).U16(1)), kHandled);  // 3 into bits 4-5 of 0x0F
  EXPECT_EQ(TypedValueAsInt(f.variables.player.GetValue(*f.definitions.variables[{0, 5}])), 0x3F);
  ASSERT_EQ(f.Run(24, B().U8(128 - 4).U16(1)), kHandled);  // 4 does not fit
  EXPECT_EQ(TypedValueAsInt(f.variables.player.GetValue(*f.definitions.variables[{0, 5}])), 0x3F);
  ASSERT_EQ(f.Run(46, B().U8(0).U8(0x81).U8(128 + 3)), kHandled);
  EXPECT_EQ(f.State().properties.Find(1, 5)->values[0].intValue, 0x3F);
}

TEST(VariablePackets, UnknownDefinitionsChangeNothingAndDomainFourKeepsEveryType) {
  GameStateFixture f;
  f.definitions.ready = false;
  const std::string before = test::Dump(f);
  for (auto [opcode, payload] : std::vector<std::pair<int32_t, std::vector<uint8_t>>>{
           {125, B().U32(7).U16(3)}, {19, B().U16(12).Raw({0, 0, 5, 0})}, {59, B().U8(0x81).U8(0).U32(0)}}) {
    EXPECT_EQ(f.Run(opcode, payload), kHandled);
  }
  EXPECT_EQ(f.Run(70, B().U16(3).U32(1)), kFailed);  // a typed value cannot be read without its definition
  EXPECT_EQ(test::Dump(f), before);

  f.definitions.ready = true;
  ASSERT_EQ(f.Run(70, B().U16(3).U32(-5)), kHandled);
  VariableDomain* first = f.State().domain4.get();
  ASSERT_EQ(f.Run(70, B().U16(101).U64(1ull << 40)), kHandled);
  ASSERT_EQ(f.Run(70, B().U16(111).Str("text")), kHandled);
  EXPECT_EQ(f.State().domain4.get(), first);  // created once, then kept
  EXPECT_NE(test::Dump(f).find("D4:3 3=-5 101=1099511627776L 111='text'"), std::string::npos);
  ASSERT_EQ(f.Run(52, {}), kHandled);
  EXPECT_EQ(f.State().domain4->Size(), 0u);
  // A string of zero characters stores an empty string.
  ASSERT_EQ(f.Run(57, B().U8(0x8A).U8(0).Str("")), kHandled);
  ASSERT_NE(f.State().properties.Find(2, 10), nullptr);
  EXPECT_TRUE(f.State().properties.Find(2, 10)->values[0].isString);
  EXPECT_TRUE(f.State().properties.Find(2, 10)->values[0].text.empty());
}

TEST(SkillPackets, ExperienceIsCappedAndTheLevelLimited) {
  GameStateFixture f;
  ASSERT_EQ(f.Run(41, B().U8(128).U32(3000000000u).U8(255)), kHandled);  // tenths: 2e9, level from 2e8
  EXPECT_EQ(f.State().skills.entries[1].experience, 2000000000u);
  EXPECT_EQ(f.State().skills.entries[1].level, 4);
  ASSERT_EQ(f.Run(41, B().U8(128).U32(100).U8(256 - 2)), kHandled);  // threshold reached at equality
  EXPECT_EQ(f.State().skills.entries[2].level, 5);                   // 1 + 10 thresholds... limited to 5
  // Skill 7 is beyond the definitions: the table grows, the values are
  // kept and, with no thresholds, the level is the first level.
  ASSERT_EQ(f.Run(41, B().U8(128 + 9).U32(250000000).U8(256 - 7)), kHandled);
  ASSERT_GE(f.State().skills.entries.size(), 8u);
  EXPECT_EQ(f.State().skills.entries[7].experience, 200000000u);
  EXPECT_EQ(f.State().skills.entries[7].level, 1);
  EXPECT_EQ(f.State().skills.entries[7].levelByte, 9);
  for (int i = 0; i < 65; ++i) ASSERT_EQ(f.Run(41, B().U8(128).U32(0).U8(0)), kHandled);
  EXPECT_EQ(f.State().marks.counts[ChangeMarks::kSkillRing], 68u);
}

TEST(ChatPackets, RepeatsIgnoresFiltersAndPendingPhrases) {
  GameStateFixture f;
  ASSERT_EQ(f.Run(88, B().U8(0).Str("Eve").Str("").Str("")), kHandled);
  ASSERT_EQ(f.Run(88, B().U8(0).Str("#raw").Str("").Str("")), kHandled);
  auto personal = [](const char* name, uint32_t h, uint32_t l, int icon) {
    return B().U8(0).Str(name).Uid(h, l).U8(static_cast<uint32_t>(icon)).Huff("x");
  };
  EXPECT_EQ(f.Run(80, personal("Bob", 0x0001, 1, 0)), kHandled);
  EXPECT_EQ(f.Run(80, personal("Bob", 0x0101, 1, 0)), kHandled);  // only the low byte of h counts: a repeat
  EXPECT_EQ(f.Run(80, personal(" eve ", 0, 2, 0)), kHandled);      // ignored (canonical name)
  EXPECT_EQ(f.Run(80, personal("Eve", 0, 3, 2)), kHandled);        // icon 2: no ignore check
  EXPECT_EQ(f.Run(80, personal("#RAW", 0, 4, 0)), kHandled);       // '#' names compare as written: kept
  EXPECT_EQ(f.Run(80, personal("#raw", 0, 11, 0)), kHandled);      // the identical text: ignored
  EXPECT_EQ(f.Run(80, personal("Bob", 0, 5, 9)), kFailed);         // no icon 9
  f.client.localPlayer = std::make_unique<LocalPlayer>(f.client.players);
  f.client.localPlayer->blockFlag = true;
  EXPECT_EQ(f.Run(80, personal("Bob", 0, 6, 0)), kHandled);  // blocked
  f.client.localPlayer->blockExemptFlag = true;
  EXPECT_EQ(f.Run(80, personal("Bob", 0, 7, 0)), kHandled);
  f.State().chatFilter = true;
  EXPECT_EQ(f.Run(94, B().U8(0).Str("Bob").Uid(0, 8).U8(0).U16(1)), kHandled);  // quick chat ignores the filter
  // A phrase not loaded yet: retried, nothing recorded, then accepted.
  const std::vector<uint8_t> pending = B().Str("Q").U16(9);
  EXPECT_EQ(f.Run(110, pending), kRetry);
  const std::vector<uint8_t> quick = B().U8(0).Str("Bob").Uid(0, 10).U8(0).U16(9);
  EXPECT_EQ(f.Run(94, quick), kRetry);
  f.definitions.phrase9Loaded = true;
  EXPECT_EQ(f.Run(94, quick), kHandled);
  const ChatHistory& chat = f.State().chat;
  std::vector<std::string> lines;
  for (int32_t n = 0; n < chat.nextNumber; ++n) {
    const ChatMessage* m = chat.Find(n);
    lines.push_back(std::to_string(m->type) + ":" + test::Text(m->nameA) + ":" + test::Text(m->text));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"3:Bob:x", "7:<img=1>Eve:x", "3:#RAW:x", "3:Bob:x", "18:Bob:phrase 1", "18:Bob:phrase 9"}));

  // Without Huffman tables a free-text line waits.
  HuffmanCodec empty;
  f.State().huffman = &empty;
  EXPECT_EQ(f.Run(9, B().Str("Q").Huff("x")), kRetry);
  // A table that is there but refused never builds: consumed, not shown,
  // and the connection goes on. One not loaded yet still waits.
  struct Source final : HuffmanSource {
    bool FetchLengths(std::vector<uint8_t>& out) override {
      if (!available) return false;
      out = lengths;
      return true;
    }
    bool available = false;
    std::vector<uint8_t> lengths;
  };
  const int32_t before = chat.nextNumber;
  for (const std::vector<uint8_t>& refusedTable :
       {std::vector<uint8_t>(300, 8), std::vector<uint8_t>(256, 0), std::vector<uint8_t>{1, 1, 1}}) {
    Source source;
    HuffmanCodec codec(&source);
    f.State().huffman = &codec;
    EXPECT_EQ(f.Run(9, B().Str("Q").Huff("x")), kRetry) << "not loaded yet";
    EXPECT_FALSE(codec.Refused());
    source.available = true;
    source.lengths = refusedTable;
    EXPECT_EQ(f.Run(9, B().Str("Q").Huff("x")), kHandled) << refusedTable.size();
    EXPECT_TRUE(codec.Refused());
  }
  EXPECT_EQ(chat.nextNumber, before) << "nothing shown";
  // Without a codec or definitions wired in, lines are consumed unshown.
  const int32_t shown = chat.nextNumber;
  f.State().huffman = nullptr;
  f.State().definitions = nullptr;
  EXPECT_EQ(f.Run(9, B().Str("Q").Huff("x")), kHandled);
  EXPECT_EQ(f.Run(110, B().Str("Q").U16(1)), kHandled);
  EXPECT_EQ(chat.nextNumber, shown);
}

TEST(ChatHistory, EachTypeKeepsAHundredMessagesAndRelinksTheNeighbours) {
  ChangeMarks marks;
  ChatHistory history(marks);
  String name("n");
  int32_t added = 0;
  history.onAdded = [&](const ChatMessage&) { ++added; };
  for (int i = 0; i < 101; ++i) {
    history.AddPlainMessage(1, 0, name, name, name, name, nullptr);
    history.AddPlainMessage(2, 0, name, name, name, name, nullptr);
  }
  EXPECT_EQ(added, 202);
  EXPECT_EQ(history.MessagesOfType(1).size(), 100u);
  EXPECT_EQ(history.MessagesOfType(2).size(), 100u);
  EXPECT_EQ(history.Find(0), nullptr);  // type 1's oldest
  EXPECT_EQ(history.Find(1), nullptr);  // type 2's oldest
  ASSERT_NE(history.Find(2), nullptr);
  EXPECT_EQ(history.Find(2)->previousNumber, -1);
  EXPECT_EQ(history.Find(2)->nextNumber, 3);
  EXPECT_EQ(history.MessagesOfType(1).front(), 200);

  MessageUidRing ring;
  for (uint32_t i = 0; i < 101; ++i) ring.Record(i);
  EXPECT_FALSE(ring.Contains(0));  // the 101st overwrote the oldest
  EXPECT_TRUE(ring.Contains(1));
  EXPECT_TRUE(ring.Contains(100));
}

TEST(GameMessagePackets, ConsoleTypesAndTheIgnoreList) {
  GameStateFixture f;
  ASSERT_EQ(f.Run(88, B().U8(0).Str("Eve").Str("").Str("")), kHandled);
  EXPECT_EQ(f.Run(37, B().Smart(96).U32(0).U8(0).Str("four")), kHandled);
  EXPECT_EQ(f.Run(37, B().Smart(98).U32(0).U8(0).Str("typed")), kHandled);
  EXPECT_EQ(f.Run(37, B().Smart(200).U32(0).U8(1).Str("Eve").Str("hi")), kHandled);       // ignored
  EXPECT_EQ(f.Run(37, B().Smart(200).U32(0).U8(3).Str("X").Str("Eve").Str("hi")), kHandled);  // second name ignored
  EXPECT_EQ(f.Run(37, B().Smart(200).U32(0).U8(0).Str("hi")), kHandled);                 // no names: kept
  EXPECT_EQ(f.console.lines, (std::vector<std::string>{"4:four"}));
  EXPECT_EQ(f.console.input, "typed");
  ASSERT_EQ(f.State().chat.nextNumber, 1);
  EXPECT_EQ(f.State().chat.Find(0)->type, 200);
}

TEST(GroupSettingsPackets, DeltasApplyInSequenceAndRanksMoveTheOwner) {
  GameStateFixture f;
  // Version 3 record, time 5, three members (ranks 125, 1, 125).
  ASSERT_EQ(f.Run(83, B().U8(0).U8(3).U8(2).U32(0).U32(5).U16(3).U8(0).Str("G").U8(0).U8(0).U8(0).U8(0).U8(0)
                          .Str("a").U8(125).U32(0).Str("b").U8(1).U32(0).Str("c").U8(125).U32(0).U16(0)),
            kHandled);
  const GroupSettings* g = f.State().groups.settings[1].get();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->timeValue, 5 + 16912800);
  EXPECT_EQ(g->ownerIndex, 0);
  EXPECT_EQ(g->secondRankIndex, 2);
  auto delta = [](uint32_t update, std::vector<uint8_t> ops) {
    std::vector<uint8_t> out = B().U8(0).U64(0).U32(update);
    out.insert(out.end(), ops.begin(), ops.end());
    out.push_back(0);
    return out;
  };
  // Rank 127 for member 1: the owner moves; the former owner keeps 126.
  ASSERT_EQ(f.Run(31, delta(0, B().U8(2).U16(1).U8(127))), kHandled);
  EXPECT_EQ(g->ownerIndex, 1);
  EXPECT_EQ(g->members[1].rank, 126);
  EXPECT_EQ(g->members[0].rank, 126);
  EXPECT_EQ(g->updateNumber, 1u);
  // The same number again: ignored.
  ASSERT_EQ(f.Run(31, delta(0, B().U8(3).U8(255).Str("banned"))), kHandled);
  EXPECT_TRUE(g->bannedNames.empty());
  // A wrong marker discards one operation; type 15 ends the list; indices
  // beyond the lists are ignored; bits 28..31 of a variable.
  ASSERT_EQ(f.Run(31, delta(1, B().U8(3).U8(7).U8(3).U8(255).Str("x").U8(5).U16(9).U8(11).U32(8).U32(0xF).U8(28).U8(31)
                                     .U8(15).U8(3).U8(255).Str("never"))),
            kHandled);
  EXPECT_EQ(g->bannedNames.size(), 1u);
  EXPECT_EQ(g->members.size(), 3u);
  EXPECT_EQ(TypedValueAsInt(g->variables.at(8)), static_cast<int32_t>(0xF0000000u));
  EXPECT_EQ(g->updateNumber, 2u);
  // A one-byte packet empties the slot; the next delta changes nothing.
  ASSERT_EQ(f.Run(83, B().U8(0)), kHandled);
  EXPECT_EQ(f.State().groups.settings[1], nullptr);
  EXPECT_EQ(f.Run(31, delta(2, B().U8(4).U8(1).U8(1).U8(1).U8(1).U8(1))), kHandled);
  // An unknown version leaves an empty record.
  ASSERT_EQ(f.Run(83, B().U8(1).U8(9)), kHandled);
  ASSERT_NE(f.State().groups.settings[0], nullptr);
  EXPECT_TRUE(f.State().groups.settings[0]->members.empty());
  // The group settings as a variable domain: stored value, else the default; bit ranges.
  GroupSettings domain;
  ScriptVariable variable;
  variable.id = 4;
  variable.defaultValue.SetInt(1);
  EXPECT_EQ(TypedValueAsInt(domain.GetValue(variable)), 1);
  auto base = std::make_shared<ScriptVariable>(variable);
  ScriptVarBit bits{0, base, 0, 0};
  EXPECT_EQ(domain.GetBits(bits), 1);
  domain.variables[4].SetInt(0x1234);
  bits = ScriptVarBit{0, base, 8, 15};
  EXPECT_EQ(domain.GetBits(bits), 0x12);
}

TEST(GroupChannelPackets, DeltasApplyInReverseAndNeedSlotOne) {
  GameStateFixture f;
  auto channel = [](int slotByte, uint64_t update) {
    return B().U8(slotByte).U8(2).U64(0).U64(update).Str("C").U8(0).U8(0).U8(0).U16(1).Str("M").U8(1).U16(1);
  };
  ASSERT_EQ(f.Run(85, channel(0, 3)), kHandled);  // slot 2 only
  auto delta = [](int slotByte, uint64_t update, std::vector<uint8_t> ops) {
    std::vector<uint8_t> out = B().U8(slotByte).U64(0).U64(update);
    out.insert(out.end(), ops.begin(), ops.end());
    out.push_back(0);
    return out;
  };
  const std::vector<uint8_t> removeFirst = B().U8(3).U16(0).U8(0).U8(255);
  ASSERT_EQ(f.Run(86, delta(0, 3, removeFirst)), kHandled);
  EXPECT_EQ(f.State().groups.channels[1]->members.size(), 1u);  // slot 1 has no channel: nothing applied
  int replaced = 0;
  f.State().groups.onSlot1ChannelReplaced = [&] { ++replaced; };
  ASSERT_EQ(f.Run(85, channel(1, 7)), kHandled);
  EXPECT_EQ(replaced, 1);
  // Add then remove index 0 in the packet: the removal applies first.
  std::vector<uint8_t> ops = B().U8(1).U8(255).Str("N").U16(2).U8(0).U64(0);
  ops.insert(ops.end(), removeFirst.begin(), removeFirst.end());
  ASSERT_EQ(f.Run(86, delta(1, 7, ops)), kHandled);
  const GroupChannel& c = *f.State().groups.channels[0];
  ASSERT_EQ(c.members.size(), 1u);
  EXPECT_EQ(test::Text(c.members[0].name), "N");
  ASSERT_EQ(f.Run(86, delta(1, 7, B().U8(3).U16(0).U8(0).U8(255))), kHandled);  // stale
  EXPECT_EQ(c.members.size(), 1u);
  ASSERT_EQ(f.Run(86, delta(1, 8, B().U8(2).U8(3).U16(0).U8(0).U8(255))), kHandled);  // type 2 ends the list
  EXPECT_EQ(c.members.size(), 1u);
  EXPECT_EQ(c.updateNumber, 9u);
  EXPECT_EQ(f.Run(85, B().U8(1).U8(3)), kFailed);  // flags bit 0 set: not the format
  ASSERT_EQ(f.Run(85, B().U8(1)), kHandled);
  EXPECT_EQ(f.State().groups.channels[0], nullptr);
  EXPECT_EQ(replaced, 1);
}

TEST(ValueGridPackets, LimitsSlotsAndRowCompaction) {
  GameStateFixture f;
  ValueGridSet& set = f.State().valueGrids;
  // Six grids, one a repeated id: five stay.
  std::vector<uint8_t> six = B().U8(6);
  for (uint32_t id : {1u, 2u, 2u, 3u, 4u, 5u}) {
    std::vector<uint8_t> t = B().U32(id).U8(0).U8(0);
    six.insert(six.end(), t.begin(), t.end());
  }
  ASSERT_EQ(f.Run(164, six), kHandled);
  EXPECT_EQ(set.grids.size(), 5u);
  EXPECT_EQ(f.Run(165, B().U8(128).Raw({0, 0, 0, 9})), kHandled);  // a sixth: refused
  EXPECT_EQ(set.grids.size(), 5u);
  ASSERT_EQ(f.Run(185, B().U8(128 - 4)), kHandled);
  ASSERT_EQ(f.Run(165, B().U8(128).Raw({0, 0, 9, 0})), kHandled);  // front
  EXPECT_EQ(set.grids.front().id, 9);
  EXPECT_EQ(f.Run(185, B().U8(128 - 7)), kFailed);  // no table 7

  // Columns: eight at most, ids distinct, move in place.
  for (uint32_t key = 0; key < 9; ++key) ASSERT_EQ(f.Run(189, B().U32(key).U8(0xFF).U8(128)), kHandled);
  EXPECT_EQ(set.grids[0].columnIds.size(), 8u);
  ASSERT_EQ(f.Run(189, B().U32(3).U8(0).U8(128)), kHandled);
  EXPECT_EQ(set.grids[0].columnIds.size(), 8u);
  ASSERT_EQ(f.Run(171, B().U8(128).U8(256 - 2).U8(256 - 2)), kHandled);
  EXPECT_EQ(set.grids[0].columnIds[2], 2);
  EXPECT_EQ(f.Run(133, B().U8(256 - 8).U8(0)), kFailed);  // row 8 does not exist

  // Rows A free, B with slot 1, C free.
  for (uint32_t id : {0xA, 0xB, 0xC}) ASSERT_EQ(f.Run(190, B().U32(id).U8(256 - 1).U8(127)), kHandled);
  ASSERT_EQ(f.Run(184, B().U8(128 + 1).U8(128 + 1).U8(1)), kHandled);
  auto ids = [&] {
    std::string out;
    for (int32_t id : set.grids[1].rowIds) out += std::to_string(id) + " ";
    return out;
  };
  ASSERT_EQ(f.Run(190, B().U32(0xF).U8(256 - 1).U8(128)), kHandled);  // X at the front: B moves back to 1
  EXPECT_EQ(ids(), "15 11 10 12 ");
  ASSERT_EQ(f.Run(158, B().U8(128).U8(128 + 1)), kHandled);  // remove X: free columns close up
  EXPECT_EQ(ids(), "10 11 12 ");
  ASSERT_EQ(f.Run(158, B().U8(128).U8(128 + 1)), kHandled);  // remove A: C moves to 0, B stays at 1
  EXPECT_EQ(ids(), "12 11 ");
  EXPECT_EQ(f.Run(190, B().U32(0xD).U8(256 - 1).U8(5)), kFailed);   // position bytes 0..126 are not the format
  EXPECT_EQ(f.Run(190, B().U32(0xD).U8(256 - 1).U8(140)), kFailed); // position beyond the columns
  ASSERT_EQ(f.Run(166, B().U8(256 - 1).U8(128 - 1).U8(128)), kHandled);
  EXPECT_EQ(ids(), "11 12 ");
  EXPECT_EQ(set.grids[1].rowSlots[0], 0);  // re-pinned where it stands
  // A cell write naming a missing column writes nothing at all.
  ASSERT_EQ(f.Run(189, B().U32(1).U8(0xFF).U8(128 - 1)), kHandled);
  EXPECT_EQ(f.Run(162, B().U8(1).U8(0).U8(0).U32(1).U8(5).U8(0).U32(2).U8(0xFF).U8(0xFF).U8(0xFF)), kFailed);
  EXPECT_EQ(set.grids[1].cells[0][0], ValueGrid::kNoValue);
  // An empty list replaces every table.
  ASSERT_EQ(f.Run(164, B().U8(0)), kHandled);
  EXPECT_TRUE(set.grids.empty());
}

TEST(SocialNames, NamesCompareByCanonicalFormOrAsWrittenWithAHash) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"#Admin", "#admin", false},      // a leading '#' compares as written
      {"#Admin", "#Admin", true},
      {"#Admin", "Admin", false},
      {"Some Name", "some_name", true},  // separators and case fold away
      {"Some Name", "Other", false},
      {"  ", "  ", false},               // an empty canonical form matches nothing
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamesEqual(String(c.a), String(c.b), 1), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(NamesEqual(String(c.b), String(c.a), 1), c.equal) << c.b << " / " << c.a;
  }
}

TEST(SocialListPackets, RenamesStatusChangesAndSorting) {
  GameStateFixture f;
  auto friendEntry = [](int kind, const char* name, const char* previous, int world, int flags) {
    B b;
    b.U8(static_cast<uint32_t>(kind)).Str(name).Str(previous).U16(static_cast<uint32_t>(world)).U8(0).U8(static_cast<uint32_t>(flags));
    if (world != 0) b.Str("w").U8(1).U32(0);
    b.Str("");
    return b.bytes;
  };
  auto send = [&](std::vector<std::vector<uint8_t>> entries) {
    std::vector<uint8_t> payload;
    for (auto& e : entries) payload.insert(payload.end(), e.begin(), e.end());
    return f.Run(119, payload);
  };
  f.State().currentWorld = 7;
  ASSERT_EQ(send({friendEntry(0, "Off", "", 0, 2), friendEntry(0, "On", "", 5, 0), friendEntry(0, "Here", "", 7, 0),
                  friendEntry(0, "Flag", "", 5, 2)}),
            kHandled);
  auto names = [&] {
    std::string out;
    for (const FriendEntry& e : f.State().social.friends) out += test::Text(e.name) + " ";
    return out;
  };
  EXPECT_EQ(names(), "Here Flag On Off ");
  // A log-out and a log-in again cancel each other; a move is a log-in.
  ASSERT_EQ(send({friendEntry(0, "On", "", 0, 0)}), kHandled);
  ASSERT_EQ(send({friendEntry(0, "On", "", 5, 0)}), kHandled);
  EXPECT_TRUE(f.State().social.statusChanges.empty());
  ASSERT_EQ(send({friendEntry(0, "On", "", 6, 0)}), kHandled);
  ASSERT_EQ(f.State().social.statusChanges.size(), 1u);
  EXPECT_EQ(f.State().social.statusChanges[0].world, 6);
  // A rename through the previous name keeps the other fields.
  ASSERT_EQ(send({friendEntry(0, "Newname", "off", 0, 0)}), kHandled);
  EXPECT_EQ(names(), "Here Flag On Newname ");
  EXPECT_TRUE(f.State().social.friends.back().flagBit1);
  // Kind 1 with a name that matches nothing is a new friend.
  ASSERT_EQ(send({friendEntry(1, "Fresh", "Gone", 0, 0)}), kHandled);
  EXPECT_EQ(f.State().social.friends.size(), 5u);
  EXPECT_TRUE(f.State().social.IsFriendOrSelf(String("fresh"), &f.State().social.friends[0].name, 0));
  EXPECT_FALSE(f.State().social.IsFriendOrSelf(String("  "), &f.State().social.friends[0].name, 0));
  // Ignores: bit 0 tries the previous name first.
  ASSERT_EQ(f.Run(88, B().U8(0).Str("Eve").Str("").Str("")), kHandled);
  ASSERT_EQ(f.Run(88, B().U8(1).Str("Eva").Str("eve").Str("x")), kHandled);
  ASSERT_EQ(f.State().social.ignores.size(), 1u);
  EXPECT_EQ(test::Text(f.State().social.ignores[0].name), "Eva");
  ASSERT_EQ(f.Run(88, B().U8(0).Str("Ivy").Str("eva").Str("")), kHandled);  // bit 0 clear: current name only
  EXPECT_EQ(f.State().social.ignores.size(), 2u);
  // Leaving the login screen empties both lists.
  f.decoders.OnStateChange(10, 20);
  EXPECT_TRUE(f.State().social.friends.empty());
  EXPECT_TRUE(f.State().social.ignores.empty());
}

TEST(ChatChannelPackets, AppendOverwriteLeaveAndOwnRank) {
  GameStateFixture f;
  f.client.localPlayer = std::make_unique<LocalPlayer>(f.client.players);
  f.client.localPlayer->displayName = String("Me");
  int changed = 0;
  f.State().chatChannel.onChanged = [&] { ++changed; };
  const std::vector<uint8_t> update = B().Str("Own").U8(0).Str("C").U8(1).U8(2)
                                         .Str("Me").U8(0).U16(1).U8(4).Str("w")
                                         .Str("Al").U8(0).U16(2).U8(0).Str("w");
  ASSERT_EQ(f.Run(16, update), kHandled);
  ASSERT_EQ(f.Run(16, update), kHandled);
  const ChatChannel& c = f.State().chatChannel;
  EXPECT_EQ(c.members.size(), 4u);  // appended twice
  EXPECT_EQ(c.ownRank, 4);
  EXPECT_EQ(test::Text(c.members[0].name), "Al");
  ASSERT_EQ(f.Run(103, B().Str("Al").U8(0).U16(9).U8(3).Str("nine")), kHandled);  // overwrites both
  EXPECT_EQ(c.members[0].world, 9);
  EXPECT_EQ(c.members[1].world, 9);
  ASSERT_EQ(f.Run(103, B().Str("Me").U8(0).U16(2).U8(0x80)), kHandled);  // no member Me on world 2
  EXPECT_EQ(c.members.size(), 4u);
  ASSERT_EQ(f.Run(103, B().Str("Me").U8(0).U16(1).U8(0x80)), kHandled);  // the first Me on world 1 leaves
  EXPECT_EQ(c.members.size(), 3u);
  EXPECT_EQ(changed, 5);
  ASSERT_EQ(f.Run(16, B().Str("Own").U8(0).Str("C2").U8(3).U8(255)), kHandled);  // header only
  EXPECT_EQ(c.members.size(), 3u);
  EXPECT_EQ(c.kickRank, 3);
  ASSERT_EQ(f.Run(16, {}), kHandled);  // leave
  EXPECT_TRUE(c.members.empty());
  EXPECT_EQ(c.ownRank, -1);
  EXPECT_EQ(changed, 5);
}

TEST(PlayerGroupPackets, ReplacementUpdatesAndRefusedIndices) {
  GameStateFixture f;
  auto member = [](const char* name, int rank) {
    return B().Str(name).U8(0).U8(0).U16(0).U16(0).U8(static_cast<uint32_t>(rank)).U8(0).U8(0).bytes;
  };
  B group;
  group.U8(0).U8(4).U32(7).U64(0).Str("G").U16(0).U32(0).U64(0).U16(4);
  for (auto [name, rank] : std::vector<std::pair<const char*, int>>{{"a", 3}, {"b", 7}, {"c", 7}, {"d", 1}}) {
    auto m = member(name, rank);
    group.bytes.insert(group.bytes.end(), m.begin(), m.end());
  }
  group.U16(0).U16(0);
  ASSERT_EQ(f.Run(151, group), kHandled);
  PlayerGroup* g = f.State().playerGroup.get();
  EXPECT_EQ(g->topRankIndex, 1);
  auto update = [](int32_t sequence, std::vector<uint8_t> ops) {
    std::vector<uint8_t> out = B().U64(0).U32(static_cast<uint32_t>(sequence));
    out.insert(out.end(), ops.begin(), ops.end());
    out.push_back(0);
    return out;
  };
  ASSERT_EQ(f.Run(174, update(7, B().U8(2).U16(1))), kHandled);
  EXPECT_EQ(g->topRankIndex, 1);  // the other rank-7 member moved up
  EXPECT_EQ(g->sequence, 8);
  ASSERT_EQ(f.Run(174, update(7, B().U8(2).U16(0))), kHandled);  // stale
  EXPECT_EQ(g->members.size(), 3u);
  EXPECT_EQ(f.Run(174, update(8, B().U8(9).U8(2).U16(3))), kFailed);  // member 3 does not exist: nothing applied
  EXPECT_EQ(g->members[0].status, 0);
  EXPECT_EQ(g->sequence, 8);
  ASSERT_EQ(f.Run(174, update(8, B().U8(9).U8(8).U16(0).U8(1).U8(15).U8(10))), kHandled);  // 15 ends the list
  EXPECT_EQ(g->members[0].status, 1);
  EXPECT_EQ(g->members[1].status, 2);
  ASSERT_EQ(f.Run(174, update(9, {})), kHandled);  // no operations: the number still advances
  EXPECT_EQ(g->sequence, 10);
  // A member record's experience is kept in tenths: 2.1e9 is stored as 2e9
  // and its level comes from 2e8 (thresholds 100, 200, 25e6, 2e8 of skill 0).
  ASSERT_EQ(f.Run(174, update(10, B().U8(11).U16(0).U8(0).U8(1).U32(2100000000u).U16(0).U16(0).U8(0).U8(0).U8(0))), kHandled);
  EXPECT_EQ(g->members[0].skills[0].experience, 2000000000u);
  EXPECT_EQ(g->members[0].skills[0].level, 5);
  EXPECT_EQ(g->members[0].skills[0].baseLevel, 5);
  EXPECT_EQ(g->members[0].status, 1);  // kept by a record update
  // A member record announcing more skills than known is refused.
  EXPECT_EQ(f.Run(174, update(11, B().U8(11).U16(0).U8(0).U8(6))), kFailed);
  // An empty packet removes the group; updates then fail.
  ASSERT_EQ(f.Run(151, {}), kHandled);
  EXPECT_EQ(f.State().playerGroup, nullptr);
  EXPECT_EQ(f.Run(174, update(11, {})), kFailed);
  EXPECT_EQ(f.Run(177, B().U16(0).U8(1)), kFailed);
  // A format above 1 installs an empty group.
  ASSERT_EQ(f.Run(151, B().U8(2)), kHandled);
  EXPECT_EQ(f.State().playerGroup->topRankIndex, -1);
  // A reconnection keeps the group; a login into the world drops it.
  f.decoders.OnStateChange(ClientStates::kConnectionLost, ClientStates::kInGame);
  EXPECT_NE(f.State().playerGroup, nullptr);
  f.decoders.OnStateChange(ClientStates::kLobby, ClientStates::kInGame);
  EXPECT_EQ(f.State().playerGroup, nullptr);
}

TEST(ConsoleCommandPacket, OnlyAllowedCommandsAreKeptForTheConsole) {
  GameStateFixture f;
  EXPECT_EQ(f.Run(152, B().Raw({'t', 'e', 'l', 'e', ' ', 0x80, 0})), kHandled);
  EXPECT_EQ(f.Run(152, B().Str("")), kHandled);
  EXPECT_EQ(f.Run(152, B().Raw({'t', 'e', 'l', 'e', ' ', 0x81, 0xE9, 0})), kHandled);  // 0x81 has no code point
  for (const char* refused : {"setlogin a b", "directlogin x", "otl", "server 1.2.3.4", "cat /etc/passwd", "env"}) {
    EXPECT_EQ(f.Run(152, B().Str(refused)), kHandled);
  }
  ASSERT_EQ(f.State().consoleCommands.size(), 2u);
  EXPECT_EQ(f.State().consoleCommands[0], "tele \xE2\x82\xAC");
  EXPECT_EQ(f.State().consoleCommands[1], "tele \xC3\xA9");
  EXPECT_EQ(f.State().refusedConsoleCommands, 6u);
  EXPECT_TRUE(f.console.executed.empty()) << "kept for the game tick, not run by the decoder";
}

TEST(ConsoleCommandPacket, TheKeptCommandsAreBoundedAndTakenByTheConsole) {
  GameStateFixture f;
  const size_t sent = ConsoleCommandBacklog::kCapacity * 3 + 5;
  for (size_t i = 0; i < sent; ++i) {
    EXPECT_EQ(f.Run(152, B().Str(("tele " + std::to_string(i)).c_str())), kHandled);
  }
  ConsoleCommandBacklog& kept = f.State().consoleCommands;
  ASSERT_EQ(kept.size(), ConsoleCommandBacklog::kCapacity);
  EXPECT_EQ(kept.Dropped(), sent - ConsoleCommandBacklog::kCapacity);
  EXPECT_EQ(kept.front(), "tele " + std::to_string(sent - ConsoleCommandBacklog::kCapacity)) << "the oldest go";
  EXPECT_TRUE(f.console.executed.empty()) << "only the backlog's path reaches the console";
  const std::vector<std::string> taken = kept.Take();
  ASSERT_EQ(taken.size(), ConsoleCommandBacklog::kCapacity);
  EXPECT_EQ(taken.back(), "tele " + std::to_string(sent - 1));
  EXPECT_TRUE(kept.empty());
  EXPECT_EQ(f.Run(152, B().Str("tele 1")), kHandled);
  EXPECT_EQ(kept.size(), 1u);
}

}  // namespace
}  // namespace hlx
