// The particle loader's emitter definitions handed to the emitter definition
// table: an opcode stream as the archive stores it, decoded by the loader
// and prepared by the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "anim/EmitterDefinitionFeed.h"

namespace hlx {
namespace {

// Two groups of files in memory: group 1 the emitters, group 2 the effectors.
class MemoryParticleSource final : public ParticleDefinitionSource {
 public:
  GroupState GroupExists(int32_t group) override { return files.count(group) ? GroupState::Done : GroupState::Pending; }
  uint32_t FileSlotCount(int32_t group) override { return static_cast<uint32_t>(files[group].size()); }
  bool FetchFile(int32_t group, uint32_t file, std::vector<uint8_t>& out) override {
    out = files[group][file];
    return !out.empty();
  }
  std::map<int32_t, std::vector<std::vector<uint8_t>>> files;
};

void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v >> 16));
  Put16(b, static_cast<uint16_t>(v));
}

TEST(EmitterDefinitionFeed, LoadedEmittersArePreparedInTheTable) {
  std::vector<uint8_t> e;
  e.push_back(7);  // lifetime 25 .. 50 ticks
  Put16(e, 50);
  Put16(e, 25);
  e.push_back(8);  // emission 128 .. 256
  Put16(e, 128);
  Put16(e, 256);
  e.push_back(3);  // speed 0 .. 131072 (25 per second)
  Put32(e, 0);
  Put32(e, 131072);
  e.push_back(22);  // speed middle key
  Put32(e, 262144);
  e.push_back(6);  // colours
  Put32(e, 0xFF102030u);
  Put32(e, 0x80405060u);
  e.push_back(12);  // paramD
  e.push_back(5);
  e.push_back(36);  // flagC on
  e.push_back(10);  // first id list
  e.push_back(2);
  Put16(e, 4);
  Put16(e, 9);
  e.push_back(0);
  MemoryParticleSource source;
  source.files[1] = {e, {0}};  // the second emitter keeps the loader's defaults
  source.files[2] = {{0}};
  ParticleDefinitionLoader loader(&source, 1, 2);
  ASSERT_TRUE(loader.Load());

  std::vector<EmitterDefinitionRecord> records;
  EmitterDefinitionTable table;
  FeedEmitterDefinitions(loader, records, table);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].lifetimeTicks[0], 25) << "ordered by the loader";
  EXPECT_EQ(records[0].colourFirstArgb, 0xFF102030u);
  EXPECT_EQ(records[0].idList1, (std::vector<int32_t>{4, 9}));
  ASSERT_EQ(table.runtimeCount, 2u);
  const EmitterDefinition* d = table.Find(0);
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(d->lifetimeMin, 0.5f);
  EXPECT_FLOAT_EQ(d->lifetimeMax, 1.0f);
  EXPECT_FLOAT_EQ(d->emissionRateMin, 100.0f);
  EXPECT_FLOAT_EQ(d->emissionRateMax, 200.0f);
  EXPECT_FLOAT_EQ(d->speedMax, 25.0f);
  EXPECT_FLOAT_EQ(d->speedMiddle, 50.0f);
  EXPECT_EQ(d->paramD, 5);
  EXPECT_TRUE(d->flagC);
  EXPECT_EQ(d->idList1, (std::vector<int32_t>{4, 9}));
  const EmitterDefinition* defaults = table.Find(1);
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->index, 1);
  EXPECT_EQ(defaults->speedMiddle, kNoMiddleKey);
  EXPECT_EQ(defaults->paramC, -2);
  EXPECT_EQ(table.Find(2), nullptr);
}

}  // namespace
}  // namespace hlx
