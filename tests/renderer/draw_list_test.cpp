// Drawing a pass's queue: the six sort-key layouts (a table of keys), the
// order a sorted queue draws in, the re-keying of modes 2 and 3 by the
// programs' average depths (once per release of the table), and the batch
// count that decides whether occlusion work is worth doing.
#include <gtest/gtest.h>

#include <vector>

#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "renderer/passes/RenderPass.h"

namespace hlx {
namespace {

// Records write their tag and pass kind here as they draw, so index i in both vectors belongs to
// the same draw. The records hold a reference to the log, and for that reason the tests declare it
// before the table that holds the records.
struct DrawLog {
  std::vector<int> drawn;
  std::vector<uint32_t> kinds;
  int released = 0;
};

// Deletes itself in Release, so it must be created with new and not touched once released. The tag
// is the record's push index, which lets a test compare the draw order with a plain list of
// numbers.
class LoggedRecord : public DrawItem {
 public:
  LoggedRecord(DrawLog& log, int tag, float depth) : log_(log), tag_(tag), depth_(depth) {}
  void Release() override {
    // Counted before the delete, while the log reference can still be read.
    log_.released += 1;
    delete this;
  }
  void Draw(const QueueDrawArguments& arguments) override {
    log_.drawn.push_back(tag_);
    log_.kinds.push_back(arguments.passKind);
  }
  float SortDepth() const override { return depth_; }

 private:
  DrawLog& log_;
  int tag_;
  float depth_;
};

// Gives the abstract members of RenderPass empty bodies so that the base class's own list and
// occlusion code can run alone. The id selects the queues: ListPass(3) draws what was pushed for
// pass 3.
class ListPass : public RenderPass {
 public:
  explicit ListPass(int32_t id) : RenderPass(id, nullptr) {}
  void Execute(SceneRenderer*, PipelineState&, EffectDefineSet*, RenderView&, DrawQueueTable&) override {}
  std::string GetOcclusionName() const override { return "ListOcclusion"; }
};

// Depth is rounded to a whole number and clamped at zero: 100.4 gives 0x64, 100.6 gives 101 and -5
// gives 0. The odd modes store 0xFFFFFFFF minus the depth, so a farther record gets a smaller key.
// Modes 0 and 1 put the program in the low 16 bits, modes 2 and 3 put it at bit 40 above the
// depth, and modes 4 and 5 put the depth on top. A mode past 5 gives key 0.
TEST(SortKeys, SixLayouts) {
  struct Case {
    uint32_t mode;
    uint8_t priority;
    float depth;
    uint16_t program;
    uint64_t key;
  };
  const Case cases[] = {
      {0, 4, 100.4f, 0x1234, 0x0400000064FF1234ull},
      {0, 2, 0.0f, 7, 0x0200000000FF0007ull},
      {1, 4, 100.6f, 0x1234, (4ull << 56) | ((0xFFFFFFFFull - 101) << 24) | 0x1234},
      {1, 1, 0.0f, 9, (1ull << 56) | (0xFFFFFFFFull << 24) | 9},
      {2, 4, 300.0f, 0x00AB, 0x0400AB0000012CFFull},
      {3, 4, 300.0f, 0x00AB, (4ull << 56) | (0xABull << 40) | ((0xFFFFFFFFull - 300) << 8)},
      {3, 2, -5.0f, 1, (2ull << 56) | (1ull << 40) | (0xFFFFFFFFull << 8)},
      {4, 4, 70000.0f, 0x0102, (70000ull << 32) | (4ull << 24) | (0xFFull << 16) | 0x0102},
      {5, 2, 70000.0f, 0x0102, ((0xFFFFFFFFull - 70000) << 32) | (2ull << 24) | 0x0102},
      {6, 4, 10.0f, 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeSortKey(c.mode, c.priority, 0, c.program, c.depth), c.key) << "mode " << c.mode << " depth " << c.depth;
  }
}

// The smallest key draws first. Modes 2 and 3 have their own test below because their keys are
// rewritten before drawing.
TEST(SortKeys, EachLayoutOrdersAQueue) {
  // (priority, depth, program): priority first for modes 0-3, depth first for 4-5.
  struct Record {
    uint8_t priority;
    float depth;
    uint16_t program;
  };
  // Records 0 and 3 differ only in program, which makes the tie-break visible. Record 1 has the
  // lowest priority number and is also the farthest, so modes 1 and 5 expect the same order for
  // different reasons.
  const Record records[] = {{4, 50.0f, 2}, {2, 900.0f, 1}, {4, 10.0f, 1}, {4, 50.0f, 1}};
  struct Case {
    uint32_t mode;
    std::vector<int> order;
  };
  const Case cases[] = {
      {0, {1, 2, 3, 0}},  // priority 2 first; then near to far; the program breaks the tie
      {1, {1, 3, 0, 2}},  // priority 2 first; then far to near
      {4, {2, 3, 0, 1}},  // near to far whatever the priority
      {5, {1, 3, 0, 2}},  // far to near
  };
  for (const Case& c : cases) {
    DrawLog log;
    DrawQueueTable table;
    // Push takes a finished key, so the queue's mode has to match the mode given to MakeSortKey
    // below. Queue takes the pass first and the sub-list second, while Push ends with the sub-list
    // and then the pass.
    table.Queue(3, 0).sortMode = c.mode;
    uint32_t flags = 0;
    for (int i = 0; i < 4; ++i) {
      const Record& r = records[i];
      table.Push(MakeSortKey(c.mode, r.priority, 0, r.program, r.depth), new LoggedRecord(log, i, r.depth), nullptr,
                 &flags, 0, 3);
    }
    ListPass pass(3);
    RenderView view;
    RenderView::Reset(view);
    pass.DrawList(QueueDrawArguments{}, view, table, 1.0f, 0, false);
    EXPECT_EQ(log.drawn, c.order) << "mode " << c.mode;
    // The arguments passed in were default-made, so the kind comes from the pass.
    EXPECT_EQ(log.kinds, std::vector<uint32_t>(4, 3u)) << "records draw with the pass's id";
    EXPECT_EQ(flags & kDrawExecutedFlag, kDrawExecutedFlag) << "drawing marks the drawable";
    table.ReleaseAll();
    EXPECT_EQ(log.released, 4) << "the release hands every record back";
  }
}

// Programs 3 and 7 are used below, so ids are issued until at least 8 exist.
TEST(DrawList, ProgramsOrderedByAverageDepth) {
  while (DrawProgramIdCount() < 8) NextDrawProgramId();
  for (uint32_t mode : {2u, 3u}) {
    DrawLog log;
    DrawQueueTable table;
    table.Queue(2, 1).sortMode = mode;
    // Program 7: depths 39.0 and 41.4 (average 40.2); program 3: 12.0 and 13.2 (12.6).
    const struct {
      uint16_t program;
      float depth;
    } records[] = {{7, 39.0f}, {3, 12.0f}, {7, 41.4f}, {3, 13.2f}};
    for (int i = 0; i < 4; ++i) {
      table.Push(MakeSortKey(mode, 4, 0, records[i].program, records[i].depth),
                 new LoggedRecord(log, i, records[i].depth), nullptr, nullptr, 1, 2);
    }
    ListPass pass(2);
    // Replaces the program id in bits 40 to 55 with that program's rounded average depth, so whole
    // programs sort by distance while their records stay together.
    pass.PrepareSubList(table, 1);
    for (const DrawQueueEntry& entry : table.Queue(2, 1).entries) {
      const uint64_t group = (entry.key >> 40) & 0xFFFF;
      // The key no longer names the program, so the depth tells them apart: program 3 ends at 13.2
      // and program 7 starts at 39.0.
      const bool seven = entry.record->SortDepth() > 30.0f;
      if (mode == 2) {
        // 40.2 rounds to 40 and 12.6 to 13. Mode 3 subtracts these from 0xFFFF, which makes the
        // farther program's value the smaller one.
        EXPECT_EQ(group, seven ? 40u : 13u);
      } else {
        EXPECT_EQ(group, seven ? 0xFFFFu - 40u : 0xFFFFu - 13u);
      }
      EXPECT_EQ(entry.key >> 56, 4u) << "the priority stays";
    }
    RenderView view;
    RenderView::Reset(view);
    pass.DrawList(QueueDrawArguments{}, view, table, 1.0f, 1, false);
    if (mode == 2) {
      EXPECT_EQ(log.drawn, (std::vector<int>{1, 3, 0, 2})) << "program 3 (nearer) first";
    } else {
      EXPECT_EQ(log.drawn, (std::vector<int>{2, 0, 3, 1})) << "program 7 (farther) first, far to near inside";
    }
    // A second draw before the next release does not re-key.
    const uint64_t first = table.Queue(2, 1).entries[0].key;
    pass.DrawList(QueueDrawArguments{}, view, table, 1.0f, 1, false);
    EXPECT_EQ(table.Queue(2, 1).entries[0].key, first);
    // Drawing leaves the records in the queue until ReleaseAll, so two draws of four records log
    // eight.
    EXPECT_EQ(log.drawn.size(), 8u);
    table.ReleaseAll();
    EXPECT_EQ(table.Queue(2, 1).firstWord, 0u) << "a released table is re-keyed again";
  }
}

// An average of zero must still replace the program id 5: it becomes 0 in mode 2 and 0xFFFF in
// mode 3. In mode 0 those bits are the upper half of the depth, so the key must stay untouched.
TEST(DrawList, DepthZeroProgramsAndOtherModes) {
  while (DrawProgramIdCount() < 8) NextDrawProgramId();
  DrawLog log;
  DrawQueueTable table;
  table.Queue(1, 0).sortMode = 2;
  table.Queue(1, 1).sortMode = 3;
  table.Queue(1, 2).sortMode = 0;
  table.Push(MakeSortKey(2, 4, 0, 5, 0.0f), new LoggedRecord(log, 0, 0.0f), nullptr, nullptr, 0, 1);
  table.Push(MakeSortKey(3, 4, 0, 5, 0.0f), new LoggedRecord(log, 1, 0.0f), nullptr, nullptr, 1, 1);
  const uint64_t plain = MakeSortKey(0, 4, 0, 5, 20.0f);
  table.Push(plain, new LoggedRecord(log, 2, 20.0f), nullptr, nullptr, 2, 1);
  ListPass pass(1);
  pass.PrepareSubList(table, 0);
  pass.PrepareSubList(table, 1);
  pass.PrepareSubList(table, 2);
  EXPECT_EQ((table.Queue(1, 0).entries[0].key >> 40) & 0xFFFF, 0u);
  EXPECT_EQ((table.Queue(1, 1).entries[0].key >> 40) & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(table.Queue(1, 2).entries[0].key, plain) << "mode 0 keeps its keys";
  // An empty queue draws nothing; a queue outside the table is ignored.
  RenderView view;
  RenderView::Reset(view);
  pass.DrawList(QueueDrawArguments{}, view, table, 1.0f, 5, false);
  pass.DrawList(QueueDrawArguments{}, view, table, 1.0f, 10, false);
  // The three filled queues were only prepared, which draws nothing.
  EXPECT_TRUE(log.drawn.empty());
}

TEST(DrawList, BatchCountDecidesEnoughBatches) {
  DrawLog log;
  DrawQueueTable table;
  ListPass pass(3);
  pass.minimumBatchCount = 200;
  RenderView view;
  RenderView::Reset(view);
  // Spread over ten sub-lists, no queue holds more than 20 records, so only a total across the
  // sub-lists can come near 200. At 199 it is one short, and the next push reaches the minimum
  // exactly, which is enough.
  for (int i = 0; i < 199; ++i) {
    table.Push(0, new LoggedRecord(log, i, 1.0f), nullptr, nullptr, static_cast<uint32_t>(i % 10), 3);
  }
  pass.UpdateOcclusion(view, table);
  EXPECT_EQ(pass.hasEnoughBatches, 0);
  EXPECT_FALSE(pass.IsActive());
  table.Push(0, new LoggedRecord(log, 199, 1.0f), nullptr, nullptr, 0, 3);
  pass.UpdateOcclusion(view, table);
  EXPECT_EQ(pass.hasEnoughBatches, 1);
  pass.minimumBatchCount = 0;
  table.ReleaseAll();
  pass.UpdateOcclusion(view, table);
  EXPECT_EQ(pass.hasEnoughBatches, 1) << "a minimum of 0 keeps it with empty queues";
}

// One texel holds two values, each made of a coarse and a fine byte and subtracted from 1. The
// BGRA order swaps bytes 0 and 2, the coarse ones, while the fine bytes 20 and 40 keep their
// places. The first value is therefore about 0.9603 from RGBA and 0.8816 from BGRA.
TEST(OcclusionDecode, ByteOrders) {
  const uint8_t texel[4] = {10, 20, 30, 40};
  float rgba[2];
  float bgra[2];
  OcclusionReadback::DecodeRgba(texel, 1, rgba);
  OcclusionReadback::DecodeBgra(texel, 1, bgra);
  EXPECT_FLOAT_EQ(rgba[0], 1.0f - (10 * 0.003937008f + 20 * 1.5439247e-5f));
  EXPECT_FLOAT_EQ(rgba[1], 1.0f - (30 * 0.003937008f + 40 * 1.5439247e-5f));
  EXPECT_FLOAT_EQ(bgra[0], 1.0f - (30 * 0.003937008f + 20 * 1.5439247e-5f));
  EXPECT_FLOAT_EQ(bgra[1], 1.0f - (10 * 0.003937008f + 40 * 1.5439247e-5f));
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

TEST(RenderPassState, SwitchingAndStatisticsWithoutReadbackSupport) {
  // No render device: read-back is not supported, so switching on makes no
  // target and the pass draws without occlusion.
  ListPass pass(8);
  EXPECT_EQ(pass.enabled, 0);
  EXPECT_EQ(pass.hasEnoughBatches, 1);
  EXPECT_EQ(pass.readback.depthMinimum, 3.402823466e38f);
  pass.SetEnabled(true);
  // The switch records the request even though no target could be made; IsActive still answers
  // false below.
  EXPECT_EQ(pass.enabled, 1);
  EXPECT_EQ(pass.readbackTarget, nullptr);
  pass.SetEnabled(true);  // already on: nothing
  EXPECT_EQ(pass.enabled, 1);
  EXPECT_FALSE(pass.IsActive());
  pass.SetEnabled(false);
  pass.SetEnabled(false);
  EXPECT_EQ(pass.enabled, 0);
  // Every 17th Prepare turns the counters into averages (counter / 16).
  DrawQueueTable table;
  RenderView view;
  RenderView::Reset(view);
  // The division drops the remainder: 48 / 16 is 3, 33 / 16 is 2 and 15 / 16 is 0.
  pass.readback.culler.tested = 48;
  pass.readback.culler.rasterised = 33;
  pass.readback.culler.visible = 15;
  // Sixteen calls only advance the frame counter, and the averages stay at zero until the next
  // one.
  for (int i = 0; i < 16; ++i) pass.Prepare(nullptr, nullptr, view, table);
  EXPECT_EQ(pass.readback.testAverages[0].load(), 0u);
  pass.Prepare(nullptr, nullptr, view, table);
  EXPECT_EQ(pass.readback.testAverages[0].load(), 3u);
  EXPECT_EQ(pass.readback.testAverages[1].load(), 2u);
  EXPECT_EQ(pass.readback.testAverages[2].load(), 0u);
  // Counters and frame count start again from zero, so the next averages cover only new frames.
  EXPECT_EQ(pass.readback.culler.tested.load(), 0);
  EXPECT_EQ(pass.readback.frameCounter, 0u);
}

}  // namespace
}  // namespace hlx
