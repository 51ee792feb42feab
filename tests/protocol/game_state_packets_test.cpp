/*
 * Runs a table of packets through the decoders and checks the resulting state as text. Each row
 * pairs an opcode and payload with an optional setup and the fragments that the state dump must
 * contain. A row with a payload runs twice on separate fixtures: once whole, then with its last
 * byte removed, when decoding must fail and leave the dump as the setup left it. The payload
 * builders at the top serve both as packets under test and as setup for update packets, so
 * changing one also affects the rows that build on it.
 */
#include <gtest/gtest.h>

#include <functional>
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
using test::kRetry;

// Items are sent one higher than stored, so 5 becomes 4 and 0 becomes the empty slot -1. Amount
// byte 255 announces a 32-bit amount, here 100000, while 254 is still a plain amount. The dump
// numbers a container as id * 2 + flag: 93 * 2 + 0 = 186.
std::vector<uint8_t> FullContainer() {
  // Container 93 (defined size 28), variable blocks, two slots.
  return B().U16(93).U8(2).U16(2).U16(5).U8(255).U32(100000).U8(1).U16(7).U32(9).U16(0).U8(254).U8(0);
}
// Slot byte 1 selects settings index 0. Member B is sent with rank 7, the highest here, and is
// expected as owner with rank 126. The top two bits of a variable's key choose its type: 0 for a
// 32-bit integer, 1 for a 64-bit one, 2 for a string.
std::vector<uint8_t> GroupSettingsV6() {
  return B()
      .U8(1).U8(6).U8(2).U32(4).U32(0).U16(2).U8(1).Str("Grp").U32(9).U8(1).U8(0xFF).U8(2).U8(3).U8(1)
      .Str("A").U8(5).U32(1).U16(2).U8(1)
      .Str("B").U8(7).U32(0).U16(0).U8(0)
      .Str("X")
      .U16(3).U32(5).U32(42).U32((1u << 30) | 6).U64(7).U32((2u << 30) | 7).Str("s");
}
// A nonzero slot byte selects index 0 and zero selects index 1. The member's rank is signed and
// its world unsigned, so 0xFF is expected as -1 and 0x8001 as 32769.
std::vector<uint8_t> GroupChannel(int slotByte, uint64_t update) {
  return B().U8(slotByte).U8(6).U8(3).U64(0).U64(update).Str("GC").U8(1).U8(0xFF).U8(2).U16(1).Str("M").U8(0xFF).U16(0x8001).U8(1);
}
// One grid, 77, with ids 10 and 11 across and 1 and 2 down. Then 10 and 11 each send a signed pin
// byte and their cells; a cell is 0 when absent, or 1 followed by its value.
std::vector<uint8_t> ValueGrids() {
  return B().U8(1).U32(77).U8(2).U32(10).U32(11).U8(2).U32(1).U32(2).U8(0xFF).U8(1).U32(5).U8(0).U8(1).U8(0).U8(1).U32(6);
}
// Two skills are sent for member P, and the dump still lists five, the rest as 0/1. Experience is
// in tenths here, so 100 counts as 10 and the level stays 1.
std::vector<uint8_t> PlayerGroupFull() {
  return B()
      .U8(0).U8(4).U32(7).U64(1).Str("Zone").U16(2).U32(3).U64(4)
      .U16(1).Str("P").U8(3).U8(2).U32(100).U32(0).U16(1).U16(5).U32(8).U16(9).U8(3).U8(1).U8(2)
      .U16(1).Str("nm")
      .U16(1).U16(110).Str("zz");
}

// A fatal assertion returns only from this helper, so after a failed setup the case still runs and
// may report further mismatches.
void Setup(GameStateFixture& f, int32_t opcode, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(f.Run(opcode, bytes), kHandled) << "setup packet " << opcode;
}

// Each expected fragment is searched for on its own in the whole dump, so their order is not
// checked and a short one can match elsewhere.
struct Case {
  const char* name;
  int32_t opcode;
  std::vector<uint8_t> payload;
  std::function<void(GameStateFixture&)> setup;
  std::vector<std::string> expected;
};

std::vector<Case> Cases() {
  auto none = [](GameStateFixture&) {};
  auto withZone = [](GameStateFixture& f) { Setup(f, 151, PlayerGroupFull()); };
  auto withTables = [](GameStateFixture& f) { Setup(f, 164, ValueGrids()); };
  // Many payload bytes are shifted or reordered on the wire. 0x8A means 10 (minus 128), and 0x7F
  // in "domain-0 bits small" means 128 - 127 = 1, which lands in bits 4-5 as 16. Integers may have
  // their bytes swapped: 2, 1, 4, 3 is 0x01020304, or 16909060. In "skill update" 250000000 is
  // capped at 200000000; the tenths form keeps it and takes the level from 25000000.
  return {
      {"container full", 98, FullContainer(), none,
       {"C186[4x100000 -1x254 -1x0 ", "|7=9,;;", "MK0,0,0,0,1,0,"}},
      {"container slots", 72, B().U16(5).U8(1).Raw({0x80, 0x05}).U16(3).U8(2).U8(1).U16(0), none,
       {"C11[-1x0 -1x0 -1x0 -1x0 -1x0 2x2 |]"}},
      {"container delete", 20, B().U8(1).U16(4),
       [](GameStateFixture& f) {
         // Both flags of id 4 exist before the delete. Removing flag 1 must leave container 8 (4 *
         // 2 + 0) as the last one listed.
         Setup(f, 98, B().U16(4).U8(0).U16(0));
         Setup(f, 98, B().U16(4).U8(1).U16(0));
       },
       {"C8[|]\nP", "MK0,0,0,0,3,0,"}},
      {"domain-2 int", 125, B().U32(7).U16(3), none, {"R11 1:1/3=71"}},
      {"domain-2 int small", 67, B().U16(4).U8(0xFF), none, {"1/4=11"}},
      {"domain-2 string", 57, B().U8(0x8A).U8(0).Str("hi"), none, {"2/10='hi'1"}},
      {"domain-2 string short", 71, B().Str("yo").U8(0x8B).U8(0), none, {"2/11='yo'1"}},
      {"domain-2 bits", 59, B().U8(0x81).U8(0).Raw({0, 3, 0, 0}), none, {"1/5=481"}},
      {"domain-2 bits small", 46, B().U8(0).U8(0x83).U8(0x92), none, {"1/7=46081"}},
      {"domain-0 int", 19, B().U16(12).Raw({0, 0, 5, 0}), none, {"p12=5", "MK1,"}},
      {"domain-0 int small", 113, B().U8(0xFE).U8(0).U8(0x8D), none, {"p13=-2"}},
      {"domain-0 bits 0..31", 126, B().U8(2).U8(0).Raw({0xFF, 0xFF, 0xFF, 0x7F}), none, {"p6=2147483647"}},
      {"domain-0 bits small", 24, B().U8(0x7F).U16(1), none, {"p5=16"}},
      {"domain-4 reset", 52, {}, none, {"D4:0"}},
      {"domain-0 reset", 75, {}, [](GameStateFixture& f) { Setup(f, 19, B().U16(12).Raw({0, 0, 5, 0})); },
       {"P0 ", "MK66,"}},
      {"domain-4 typed", 70, B().U16(105).U64(0x100000002ull), none, {"D4:1 105=4294967298L", "MK0,0,0,1,"}},
      {"skill update", 41, B().U8(0x85).U32(250000000).U8(0), none, {"SK0:200000000/5/5 0/0/0"}},
      {"skill update tenths", 41, B().U8(0x85).U32(250000000).U8(255), none, {"SK0:0/0/0 250000000/3/5 "}},
      {"skill table value", 13, B().U8(9), none, {"SK9:"}},
      {"chat modes 1 and 3", 120, B().U8(0).U8(255), none, {"M0,0,1 "}},
      {"chat mode 2", 74, B().U8(7), none, {"M0,7,0 "}},
      {"friends loading", 107, {}, none, {"F1:", "MK0,0,0,0,0,0,0,1,"}},
      {"friends update", 119,
       B().U8(0).Str("Ann").Str("").U16(5).U8(3).U8(3).Str("W5").U8(9).U32(77).Str("x")
           .U8(0).Str("Bob").Str("").U16(0).U8(0).U8(0).Str(""),
       none, {"F2:Bob()w0r0b-100v0 Ann()w5W5r3b911v77x "}},
      {"ignore update", 88, B().U8(2).Str("Eve").Str("").Str("e"), none, {"I:Eve()e1 "}},
      {"chat channel", 16,
       B().Str("Own").U8(0).Str("Chan").U8(0xFF).U8(2)
           .Str("Zed").U8(0).U16(1).U8(0).Str("W1")
           .Str("amy").U8(1).Str("alt").U16(0x8001).U8(0x80).Str("W2"),
       none, {"CHChan/Own -1 -1:amyw32769r-128W2 Zedw1r0W1 "}},
      {"chat channel member", 103, B().Str("Bob").U8(0).U16(3).U8(2).Str("W3"),
       [](GameStateFixture& f) { Setup(f, 16, B().Str("Own").U8(0).Str("Chan").U8(0).U8(1).Str("Zed").U8(0).U16(1).U8(0).Str("W1")); },
       {":Bobw3r2W3 Zedw1r0W1 "}},
      {"group settings", 83, GroupSettingsV6(), none,
       {"G0:4Grp t0 s9 o1-1231 own1/-1 [Ar5b1v21 Br126b0v00 ] ban[X ] {5=42 6=7L 7='s' }"}},
      {"group settings delta", 31, B().U8(1).U64(0).U32(4).U8(1).U8(255).Str("C").U8(2).U16(0).U8(127).U8(0),
       [](GameStateFixture& f) { Setup(f, 83, GroupSettingsV6()); },
       {"G0:5Grp", "own0/-1 [Ar126b1v21 Br126b0v00 Cr0b0v00 ]"}},
      {"group channel", 85, GroupChannel(0, 10), none, {"GC1:10GC 1-12 [Mr-1w32769v01 ]"}},
      {"group channel delta", 86,
       B().U8(1).U64(0).U64(10).U8(1).U8(255).Str("N").U16(2).U8(3).U64(4).U8(3).U16(0).U8(0).U8(255).U8(0),
       [](GameStateFixture& f) { Setup(f, 85, GroupChannel(1, 10)); },
       {"GC0:11GC 1-12 [Nr3w2v40 ]"}},
      {"value grids", 164, ValueGrids(), none, {"KT:77{rows 1 2 cols 10@-1(5,_,) 11@1(_,6,)} "}},
      {"keyed table add", 165, B().U8(127).Raw({2, 1, 4, 3}), withTables, {"KT:77{", "} 16909060{rows cols} "}},
      {"keyed table remove", 185, B().U8(128), withTables, {"KT:\n"}},
      {"keyed row insert", 189, B().U32(3).U8(0xFF).U8(128), withTables, {"{rows 1 2 3 cols 10@-1(5,_,_,) 11@1(_,6,_,)}"}},
      {"keyed row delete", 133, B().U8(255).U8(0), withTables, {"{rows 1 cols 10@-1(5,) 11@1(_,)}"}},
      {"keyed row move", 171, B().U8(128).U8(0).U8(255), withTables, {"{rows 2 1 cols 10@-1(_,5,) 11@1(6,_,)}"}},
      {"keyed cells", 162, B().U8(0).U8(1).U8(1).U32(9).U8(0xFF).U8(0xFF).U8(0xFF), withTables, {"11@1(_,9,)"}},
      {"keyed cell clear", 149, B().U8(128).U8(0).U8(0), withTables, {"10@-1(_,_,)"}},
      {"keyed column pin", 184, B().U8(128).U8(128).U8(1), withTables, {"10@0(5,_,)"}},
      {"keyed column insert", 190, B().U32(12).U8(0).U8(128), withTables, {"cols 12@-1(_,_,) 11@1(_,6,) 10@-1(5,_,)}"}},
      {"keyed column remove", 158, B().U8(128).U8(128), withTables, {"cols 11@1(_,6,)}"}},
      {"keyed column move", 166, B().U8(0).U8(128).U8(127), withTables, {"cols 11@0(_,6,) 10@-1(5,_,)}"}},
      {"player group", 151, PlayerGroupFull(), none,
       {"PG:Zone seq7 top0 f0 1/2/3/4 vars{110='zz' } names[nm ] members[P r3 s1 x2 p19 f1 sk100/1,0/1,0/1,0/1,0/1, rv{5=8 } mv{}; ]"}},
      {"player group update", 174,
       B().U64(0).U32(7).U8(3).U8(255).Str("n2").U8(9).U8(8).U16(0).U8(1).U8(12).U16(5).U32(11).U8(0), withZone,
       {"seq8", "vars{5=11 110='zz' } names[nm n2 ]", "P r3 s1 x2"}},
      {"zone variables", 177, B().U16(0).U8(1).U16(5).U32(3), withZone, {"mv{5=3 }"}},
      {"console command", 152, B().Str("tele 0,50,50,10,10"), none, {"CON0010"}},
      {"zone chat", 173, B().Str("Sam").Uid(1, 2).U8(1).U8(1).Huff("hi<b>"), withZone,
       {"CHAT1:0t22f0[<img=0>Sam|<img=0>Sam|Sam|Zone|-1|hi<lt>b<gt>|1]"}},
      {"zone quick chat", 147, B().Str("Sam").Uid(1, 3).U8(0).U8(0).U16(7).U16(1).U16(2), withZone,
       {"0t25f0[Sam|Sam|Sam|Zone|7|phrase 7 1 2|0]"}},
      {"group channel chat", 84, B().U8(1).Str("Sam").Uid(0, 4).U8(0).Huff("yo"),
       [](GameStateFixture& f) { Setup(f, 85, GroupChannel(1, 1)); }, {"0t41f0[Sam|Sam|Sam|GC|-1|yo|0]"}},
      {"group channel quick chat", 89, B().U8(0).Str("Sam").Uid(0, 5).U8(0).U16(1),
       [](GameStateFixture& f) { Setup(f, 85, GroupChannel(0, 1)); }, {"0t45f0[Sam|Sam|Sam|GC|1|phrase 1|0]"}},
      {"group channel notice", 26, B().U8(0).Uid(0, 6).Huff("note"),
       [](GameStateFixture& f) { Setup(f, 85, GroupChannel(0, 1)); }, {"0t46f0[|||GC|-1|note|-1]"}},
      {"personal chat", 80, B().U8(1).Str("A").Str("B").Uid(0, 7).U8(2).Huff("hey"), none,
       {"0t7f0[<img=1>A|<img=1>B|A||-1|hey|2]"}},
      {"personal quick chat", 94, B().U8(0).Str("A").Uid(0, 8).U8(0).U16(3), none, {"0t18f0[A|A|A||3|phrase 3|0]"}},
      {"named channel chat", 21, B().U8(0).Str("A").Str("Ch").Uid(0, 9).U8(0).Huff("x"), none, {"0t9f0[A|A|A|Ch|-1|x|0]"}},
      {"named channel quick chat", 96, B().U8(0).Str("A").Str("Ch").Uid(0, 10).U8(0).U16(4), none,
       {"0t20f0[A|A|A|Ch|4|phrase 4|0]"}},
      {"single-name chat", 9, B().Str("Q").Huff("plain"), none, {"0t6f0[Q|Q|Q||-1|plain|-1]"}},
      {"single-name quick chat", 110, B().Str("Q").U16(2), none, {"0t19f0[Q|Q|Q||2|phrase 2|-1]"}},
      {"game message", 37, B().Smart(5).U32(3).U8(1).Str("A").Str("hello"), none, {"0t5f3[A|A|A||-1|hello|-1]"}},
      {"game message to console", 37, B().Smart(99).U32(0).U8(0).Str("line"), none, {"CON1"}},
  };
}

TEST(GameStatePackets, EachPacketSetsItsStateAndOneByteShortChangesNothing) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    {
      GameStateFixture f;
      c.setup(f);
      // A failure here ends the whole test, so later rows do not run; the trace names the row that
      // stopped it.
      ASSERT_EQ(f.Run(c.opcode, c.payload), kHandled);
      const std::string dump = test::Dump(f);
      for (const std::string& e : c.expected) EXPECT_NE(dump.find(e), std::string::npos) << "missing: " << e << "\n" << dump;
    }
    // An empty payload has no last byte to drop, and end() - 1 would be invalid.
    if (c.payload.empty()) continue;
    GameStateFixture f;
    c.setup(f);
    // Taken after the setup, so the comparison below shows only what the shortened packet changed.
    const std::string before = test::Dump(f);
    // Dropping just the last byte lets a decoder read nearly everything before it fails. In
    // "container full" the first slot is complete by then, yet it must not be stored. A new row's
    // payload therefore has to end in a byte its format requires, or the shortened packet would be
    // accepted.
    std::vector<uint8_t> cut(c.payload.begin(), c.payload.end() - 1);
    EXPECT_EQ(f.Run(c.opcode, cut), kFailed);
    EXPECT_EQ(test::Dump(f), before);
  }
}

}  // namespace
}  // namespace hlx
