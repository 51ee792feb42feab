// The frame's draw lists: the six sort-key layouts (a table of keys), the
// order a sorted sub-list draws in, the re-keying of kinds 2 and 3 by the
// programs' average depths, records handed back on reset, and the pass
// stamps.
#include <gtest/gtest.h>

#include <vector>

#include "render/passes/DrawListTable.h"
#include "render/passes/RenderPass.h"
#include "render/views/RenderView.h"

namespace hlx {
namespace {

struct DrawLog {
  std::vector<int> drawn;
  int released = 0;
};

class LoggedRecord : public SceneDrawRecord {
 public:
  LoggedRecord(DrawLog& log, int tag, float recordDepth) : log_(log), tag_(tag) { depth = recordDepth; }
  void Release() override {
    log_.released += 1;
    delete this;
  }
  void Draw(SceneRenderer*, PipelineState&, RenderView&, int32_t passId, EffectDefineSet*) override {
    log_.drawn.push_back(tag_);
  }

 private:
  DrawLog& log_;
  int tag_;
};

class ListPass : public RenderPass {
 public:
  explicit ListPass(int32_t id) : RenderPass(id, nullptr) {}
  void Execute(SceneRenderer*, PipelineState&, EffectDefineSet*, RenderView&, DrawListTable&) override {}
  std::string GetOcclusionName() const override { return "ListOcclusion"; }
};

TEST(SortKeys, SixLayouts) {
  struct Case {
    int32_t kind;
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
      {-1, 4, 10.0f, 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComposeSortKey(c.kind, c.priority, c.depth, c.program), c.key)
        << "kind " << c.kind << " depth " << c.depth;
  }
}

TEST(SortKeys, EachLayoutOrdersADrawList) {
  // Three records per kind: (priority, depth, program). The expected order
  // follows each layout: priority first for 0-3, depth first for 4-5.
  struct Record {
    uint8_t priority;
    float depth;
    uint16_t program;
  };
  const Record records[] = {{4, 50.0f, 2}, {2, 900.0f, 1}, {4, 10.0f, 1}, {4, 50.0f, 1}};
  struct Case {
    int32_t kind;
    std::vector<int> order;
  };
  const Case cases[] = {
      {0, {1, 2, 3, 0}},  // priority 2 first; then near to far; program breaks the tie
      {1, {1, 3, 0, 2}},  // priority 2 first; then far to near
      {4, {2, 3, 0, 1}},  // near to far whatever the priority
      {5, {1, 3, 0, 2}},  // far to near
  };
  for (const Case& c : cases) {
    DrawLog log;
    DrawListTable table;
    table.SetSortKind(3, 0, c.kind);
    DrawListOwner owner;
    for (int i = 0; i < 4; ++i) {
      const Record& r = records[i];
      table.Add(ComposeSortKey(c.kind, r.priority, r.depth, r.program),
                DrawRecordHandle(new LoggedRecord(log, i, r.depth)), &owner, 0, 3);
    }
    ListPass pass(3);
    RenderView view;
    RenderView::Reset(view);
    PipelineState state;
    pass.DrawList(nullptr, state, nullptr, view, table, 1.0f, 0, false);
    EXPECT_EQ(log.drawn, c.order) << "kind " << c.kind;
    EXPECT_EQ(owner.flags & 8u, 8u) << "drawing marks the owner";
    table.Reset();
    EXPECT_EQ(log.released, 4) << "reset hands every record back";
    EXPECT_EQ(table.CountForPass(3), 0u);
  }
}

TEST(DrawList, ProgramsOrderedByAverageDepth) {
  while (ProgramSortIdCount() < 8) NextProgramSortId();
  for (int32_t kind : {2, 3}) {
    DrawLog log;
    DrawListTable table;
    table.SetSortKind(2, 1, kind);
    DrawListOwner owner;
    // Program 7: depths 39.0 and 41.4 (average 40.2); program 3: 12.0 and 13.2 (12.6).
    const struct {
      uint16_t program;
      float depth;
    } records[] = {{7, 39.0f}, {3, 12.0f}, {7, 41.4f}, {3, 13.2f}};
    for (int i = 0; i < 4; ++i) {
      table.Add(ComposeSortKey(kind, 4, records[i].depth, records[i].program),
                DrawRecordHandle(new LoggedRecord(log, i, records[i].depth)), &owner, 1, 2);
    }
    ListPass pass(2);
    pass.PrepareSubList(table, 1);
    const DrawSubList* list = table.SubList(2, 1);
    EXPECT_EQ(list->prepared, 1);
    for (const DrawListEntry& entry : list->entries) {
      const uint64_t group = (entry.key >> 40) & 0xFFFF;
      const bool seven = entry.record->depth > 30.0f;
      if (kind == 2) {
        EXPECT_EQ(group, seven ? 40u : 13u);
      } else {
        EXPECT_EQ(group, seven ? 0xFFFFu - 40u : 0xFFFFu - 13u);
      }
      EXPECT_EQ(entry.key >> 56, 4u) << "the priority stays";
    }
    RenderView view;
    RenderView::Reset(view);
    PipelineState state;
    pass.DrawList(nullptr, state, nullptr, view, table, 1.0f, 1, false);
    if (kind == 2) {
      EXPECT_EQ(log.drawn, (std::vector<int>{1, 3, 0, 2})) << "program 3 (nearer) first";
    } else {
      EXPECT_EQ(log.drawn, (std::vector<int>{2, 0, 3, 1})) << "program 7 (farther) first, far to near inside";
    }
    // A second draw before the next reset does not re-key.
    const uint64_t first = table.SubList(2, 1)->entries[0].key;
    pass.DrawList(nullptr, state, nullptr, view, table, 1.0f, 1, false);
    EXPECT_EQ(table.SubList(2, 1)->entries[0].key, first);
    EXPECT_EQ(log.drawn.size(), 8u);
  }
}

TEST(DrawList, DepthZeroProgramsAndOutOfTableAdds) {
  while (ProgramSortIdCount() < 8) NextProgramSortId();
  DrawLog log;
  DrawListTable table;
  table.SetSortKind(1, 0, 2);
  table.SetSortKind(1, 1, 3);
  DrawListOwner owner;
  table.Add(ComposeSortKey(2, 4, 0.0f, 5), DrawRecordHandle(new LoggedRecord(log, 0, 0.0f)), &owner, 0, 1);
  table.Add(ComposeSortKey(3, 4, 0.0f, 5), DrawRecordHandle(new LoggedRecord(log, 1, 0.0f)), &owner, 1, 1);
  ListPass pass(1);
  pass.PrepareSubList(table, 0);
  pass.PrepareSubList(table, 1);
  EXPECT_EQ((table.SubList(1, 0)->entries[0].key >> 40) & 0xFFFF, 0u);
  EXPECT_EQ((table.SubList(1, 1)->entries[0].key >> 40) & 0xFFFF, 0xFFFFu);
  // Outside the table the record goes straight back.
  table.Add(1, DrawRecordHandle(new LoggedRecord(log, 2, 1.0f)), &owner, 10, 1);
  table.Add(1, DrawRecordHandle(new LoggedRecord(log, 3, 1.0f)), &owner, 0, 9);
  EXPECT_EQ(log.released, 2);
  // An empty sub-list draws nothing.
  RenderView view;
  RenderView::Reset(view);
  PipelineState state;
  pass.DrawList(nullptr, state, nullptr, view, table, 1.0f, 5, false);
  EXPECT_TRUE(log.drawn.empty());
}

TEST(DrawList, PassStampsFollowTheFrame) {
  DrawLog log;
  DrawListTable table;
  DrawListOwner stale, current, ahead;
  stale.passStamps[8] = 90;    // below F - 1
  current.passStamps[8] = 99;  // F - 1: becomes F
  ahead.passStamps[8] = 140;   // beyond F: unchanged
  table.Add(0, DrawRecordHandle(new LoggedRecord(log, 0, 1.0f)), &stale, 0, 8);
  table.Add(0, DrawRecordHandle(new LoggedRecord(log, 1, 1.0f)), &current, 4, 8);
  table.Add(0, DrawRecordHandle(new LoggedRecord(log, 2, 1.0f)), &ahead, 9, 8);
  gSceneFrameNumber = 100;
  ListPass pass(8);
  // Inactive (no read-back target): every stamp moves 30 frames ahead.
  pass.UpdatePassStamps(8, table);
  EXPECT_EQ(stale.passStamps[8], 130u);
  EXPECT_EQ(current.passStamps[8], 130u);
  EXPECT_EQ(ahead.passStamps[8], 130u);
}

TEST(DrawList, BatchCountDecidesEnoughBatches) {
  DrawLog log;
  DrawListTable table;
  DrawListOwner owner;
  ListPass pass(3);
  pass.minimumBatchCount = 200;
  RenderView view;
  RenderView::Reset(view);
  for (int i = 0; i < 199; ++i) {
    table.Add(0, DrawRecordHandle(new LoggedRecord(log, i, 1.0f)), &owner, static_cast<uint32_t>(i % 10), 3);
  }
  pass.UpdateOcclusion(view, table);
  EXPECT_EQ(pass.hasEnoughBatches, 0);
  EXPECT_FALSE(pass.IsActive());
  table.Add(0, DrawRecordHandle(new LoggedRecord(log, 199, 1.0f)), &owner, 0, 3);
  pass.UpdateOcclusion(view, table);
  EXPECT_EQ(pass.hasEnoughBatches, 1);
  pass.minimumBatchCount = 0;
  table.Reset();
  pass.UpdateOcclusion(view, table);
  EXPECT_EQ(pass.hasEnoughBatches, 1) << "a minimum of 0 keeps it with empty lists";
}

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
