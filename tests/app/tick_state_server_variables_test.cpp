// The server variable domain: client writes shown at once, server writes
// shown after the pending window with one change event, bit variables.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app/client/ServerVariableDomain.h"

namespace hlx {
namespace {

// Drives a ServerVariableDomain with a hand-set clock and checks which values are shown, which ids
// Commit reports and how many entries stay pending. The fixture holds the time, the set of defined
// ids and two definitions, and the domain reads the time through a callback. A test writes with
// Set, SetServerValue or SetBits, moves the time on with CommitAll, then reads back with Get or
// GetBits. The clock at the moment of a write therefore decides when its window ends.
class Definitions final : public ServerVariableDefinitions {
 public:
  bool Defines(int32_t id) const override { return ids.count(id) != 0; }
  std::set<int32_t> ids;
};

TypedValue Int(int32_t v) {
  TypedValue value;
  value.SetInt(v);
  return value;
}

// -999 stands for an empty value or one of another type; no test here stores it, so it cannot pass
// for the default of -1.
int32_t IntOf(const TypedValue& value) {
  const int32_t* v = value.Get<int32_t>();
  return v != nullptr ? *v : -999;
}

class ServerVariablesTest : public ::testing::Test {
 protected:
  // The domain is given the address of `known`, a member declared after it; that works here
  // because the constructor body runs once all members exist.
  ServerVariablesTest() {
    known.ids = {1, 2, 3};
    domain.SetDefinitions(&known);
    plain.id = 1;
    plain.defaultValue = Int(-1);
    other.id = 2;
    other.defaultValue = Int(0);
  }
  // Every id Commit answers at `at`, until it answers -1.
  std::vector<int32_t> CommitAll(int64_t at) {
    // The clock follows the commit time, so a later write in the same test counts its window from
    // `at` and not from 1000.
    now = at;
    std::vector<int32_t> ids;
    for (int32_t id = domain.Commit(at); id != -1; id = domain.Commit(at)) ids.push_back(id);
    return ids;
  }

  int64_t now = 1000;
  ServerVariableDomain domain{[this] { return now; }};
  Definitions known;
  ServerVariableDefinition plain, other;
};

TEST_F(ServerVariablesTest, ClientWriteShowsAtOnceAndStays) {
  EXPECT_EQ(IntOf(domain.Get(plain)), -1) << "no shown value: the definition's default";
  domain.cachedValue = 77;
  // Written at 1000, so the window runs 500 ms to 1500: the commit at 1499 leaves it pending and
  // the one at 1500 removes it.
  domain.Set(plain, Int(5));
  EXPECT_EQ(IntOf(domain.Get(plain)), 5);
  EXPECT_EQ(domain.cachedValue, -1);
  EXPECT_EQ(CommitAll(1499), std::vector<int32_t>{});
  EXPECT_EQ(domain.PendingCount(), 1u);
  EXPECT_EQ(CommitAll(1500), std::vector<int32_t>{}) << "the window closes without a change event";
  EXPECT_EQ(domain.PendingCount(), 0u);
  EXPECT_EQ(IntOf(domain.Get(plain)), 5);
}

TEST_F(ServerVariablesTest, ServerWriteDuringAWindowShowsFiveHundredMsLaterOnce) {
  domain.Set(plain, Int(5));           // window until 1500
  now = 1200;
  domain.SetServerValue(plain, Int(9));  // moves the due time to 1700
  domain.SetServerValue(plain, Int(10)); // the value changes, the due time does not
  EXPECT_EQ(IntOf(domain.Get(plain)), 5);
  // 1600 is past the client window's first end of 1500, yet nothing shows: the server write at
  // 1200 made the due time 1200 + 500 = 1700.
  EXPECT_EQ(CommitAll(1600), std::vector<int32_t>{});
  EXPECT_EQ(IntOf(domain.Get(plain)), 5);
  domain.cachedValue = 3;
  EXPECT_EQ(CommitAll(1700), std::vector<int32_t>{1});
  EXPECT_EQ(IntOf(domain.Get(plain)), 10);
  ASSERT_NE(domain.FindShownValue(1), nullptr);
  EXPECT_EQ(IntOf(*domain.FindShownValue(1)), 10);
  // Id 3 is defined but was never written, so the lookup gives null instead of falling back to a
  // default.
  EXPECT_EQ(domain.FindShownValue(3), nullptr);
  EXPECT_EQ(domain.cachedValue, -1);
  EXPECT_EQ(CommitAll(5000), std::vector<int32_t>{}) << "one change event only";
}

TEST_F(ServerVariablesTest, ServerWriteWithNoWindowShowsAtTheNextCommit) {
  domain.SetServerValue(other, Int(4));
  domain.SetServerValue(other, Int(6));  // still due at once
  EXPECT_EQ(IntOf(domain.Get(other)), 0);
  EXPECT_EQ(CommitAll(1000), std::vector<int32_t>{2});
  EXPECT_EQ(IntOf(domain.Get(other)), 6);

  // Ids without a definition wait; the others still commit.
  ServerVariableDefinition unknown;
  unknown.id = 40;
  domain.SetServerValue(unknown, Int(1));
  domain.SetServerValue(plain, Int(8));
  EXPECT_EQ(CommitAll(1020), std::vector<int32_t>{1});
  // The entry left over is id 40, which `known` does not list.
  EXPECT_EQ(domain.PendingCount(), 1u);

  domain.Clear();
  EXPECT_EQ(domain.PendingCount(), 0u);
  EXPECT_EQ(IntOf(domain.Get(plain)), -1);
}

TEST_F(ServerVariablesTest, BitVariables) {
  ServerVariableDefinition bits;
  bits.holder = &other;
  // First case: bits 4 to 7 of 0x12345678 hold 7, the mask is 0xF, and writing 0xA turns the low
  // byte 0x78 into 0xA8. Bit 31 alone reads back as 1, not -1, so the read does not extend the
  // sign.
  struct Case {
    int32_t low, high;
    uint32_t holder;
    int32_t write;
    bool stored;
    uint32_t after;   // holder after SetBits
    int32_t read;     // GetBits after SetBits
  } cases[] = {
      {4, 7, 0x12345678u, 0xA, true, 0x123456A8u, 0xA},
      {4, 7, 0x12345678u, 16, false, 0x12345678u, 7},   // above the mask: bits kept, still written
      {4, 7, 0x12345678u, -1, false, 0x12345678u, 7},
      {0, 31, 0u, 0x7FFFFFFF, true, 0x7FFFFFFFu, 0x7FFFFFFF},  // 32 bits: the full mask
      {0, 31, 0xFFFFFFFFu, -1, false, 0xFFFFFFFFu, -1},
      {31, 31, 0u, 1, true, 0x80000000u, 1},
      {0, 0, 0xFFu, 0, true, 0xFEu, 0},
  };
  for (const Case& c : cases) {
    // Drops the window that the previous case's SetBits left open.
    domain.Clear();
    bits.lowBit = c.low;
    bits.highBit = c.high;
    domain.Set(other, Int(static_cast<int32_t>(c.holder)));
    // Closes the window opened by Set, so the single pending entry counted below can only come
    // from SetBits.
    CommitAll(now + 1000);
    // Starts as the opposite of the expected answer, so a SetBits that never writes the flag fails
    // the check.
    bool stored = !c.stored;
    domain.SetBits(bits, c.write, &stored);
    EXPECT_EQ(stored, c.stored) << c.low << ".." << c.high << " <- " << c.write;
    EXPECT_EQ(static_cast<uint32_t>(IntOf(domain.Get(other))), c.after) << c.low << ".." << c.high;
    EXPECT_EQ(domain.GetBits(bits), c.read) << c.low << ".." << c.high;
    EXPECT_EQ(domain.PendingCount(), 1u) << "the write opens a window";
  }
  EXPECT_EQ(ServerVariableDomain::BitMask(0, 31), 0xFFFFFFFFu);

  // A range with low above high (or beyond bit 31) is refused: nothing read,
  // nothing written.
  const int32_t refused[][2] = {{5, 4}, {-1, 3}, {0, 32}};
  for (const auto& r : refused) {
    domain.Clear();
    bits.lowBit = r[0];
    bits.highBit = r[1];
    domain.Set(other, Int(0x0F0));
    CommitAll(now + 1000);
    bool stored = true;
    domain.SetBits(bits, 1, &stored);
    EXPECT_FALSE(stored);
    EXPECT_EQ(domain.PendingCount(), 0u);
    EXPECT_EQ(IntOf(domain.Get(other)), 0x0F0);
    EXPECT_EQ(domain.GetBits(bits), 0);
    EXPECT_EQ(ServerVariableDomain::BitMask(r[0], r[1]), 0u);
  }
}

}  // namespace
}  // namespace hlx
