// The game tick outlines the locations the picking touched: a location
// batch weighs its records' highlight states by the locations' style entry,
// marks the steady ones and the flashing one in its first flag map (the
// drawing keeps them drawn and puts them into their outline groups) and
// gives the merged model its highlight and flash; a location entity's model
// takes the outline of the entry its definition chooses. With the world's
// switches off everything is cleared.
#include <gtest/gtest.h>

#include <vector>

#include "scene/actors/Actor.h"
#include "scene/actors/HighlightStyleTable.h"
#include "scene/locations/LocationBatch.h"
#include "scene/locations/LocationSubmission.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/RenderItemSlice.h"
#include "tests/scene/TiledSceneOwner.h"

namespace hlx {
namespace {

// A world whose outline view the test switches.
class OutlinedWorld final : public test::TiledSceneOwner {
 public:
  OutlinedWorld() {
    for (bool& s : view.switches) s = true;
    view.deltaSeconds = 0.05f;
  }
  const HighlightView* GetHighlightView() override { return &view; }
  HighlightView view;
};

LocationDefinitionRef Facts(uint8_t suppress = 0) {
  auto d = MakeShared<LocationDefinitionFacts>();
  d->suppressHighlight = suppress;
  return d;
}

TEST(LocationOutline, ABatchMarksItsTouchedRecordsAndOutlinesItsMergedModel) {
  auto world = MakeShared<OutlinedWorld>();
  std::vector<BatchedLocation> records(3);
  for (int32_t i = 0; i < 3; ++i) {
    records[i].key = 10 + i;
    records[i].x = 100 + i;
    records[i].y = 200;
    records[i].hasNode = i < 2 ? 1 : 0;  // the third has no scene object
    records[i].definition = Facts();
  }
  SharedRef<RenderModel> merged = MakePooledModel();
  ASSERT_TRUE(merged);
  merged->buildStage = 4;
  LocationBatch batch(TransformNode::Create(8), SharedRef<SceneOwner>(world), 0, 0, merged, records, false, 0);
  ASSERT_TRUE(batch.records[0].node);
  ASSERT_TRUE(batch.records[1].node);

  // The picking stamps the first record (steady) and starts a flash on the second.
  const uint32_t tick = 40;
  batch.records[0].node->UpdateHighlight(static_cast<int32_t>(tick), true, 250000.0f, 2, 1);
  batch.records[1].node->StartHighlight(static_cast<int32_t>(tick));
  batch.Tick(tick);

  const KeyedFlagEntry* steady = batch.maps[0].Find(10);
  const KeyedFlagEntry* flash = batch.maps[0].Find(11);
  ASSERT_NE(steady, nullptr);
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(steady->flagsB, kHighlightSteadyMark);
  EXPECT_EQ(flash->flagsB, kHighlightPulseMark);
  EXPECT_EQ(batch.maps[0].Find(12), nullptr);
  const HighlightStyle& style = ProcessHighlightStyles().styles[5];
  EXPECT_GT(merged->highlightColour[3], 0.0f);
  EXPECT_FLOAT_EQ(merged->highlightColour[0], style.colour[0]);
  EXPECT_FLOAT_EQ(merged->highlightMode, style.width);
  EXPECT_GT(merged->pulseColour[3], 0.0f);
  EXPECT_GT(merged->pulseStrength, 0.0f);

  // The marked records stay drawn and join the outline groups of their marks.
  RenderItem item;
  batch.BuildRenderItem(ItemPass{LocationPass::kMainView, 4}, item);
  ASSERT_EQ(item.parts.size(), 1u);
  ASSERT_NE(item.parts[0].partFilter, nullptr);
  const std::vector<PartFilterEntry>& filter = *item.parts[0].partFilter;
  ASSERT_EQ(filter.size(), 2u);
  EXPECT_EQ(filter[0].partKey, 10);
  EXPECT_EQ(filter[0].hidden, 0);
  EXPECT_EQ(filter[0].highlightGroups, kHighlightSteadyMark);
  EXPECT_EQ(filter[1].partKey, 11);
  EXPECT_EQ(filter[1].hidden, 0);
  EXPECT_EQ(filter[1].highlightGroups, kHighlightPulseMark);

  // Switches off: the marks stay, the model's highlight and flash go.
  world->view.switches[1] = false;
  batch.Tick(tick + 1);
  EXPECT_EQ(merged->highlightColour[3], 0.0f);
  EXPECT_EQ(merged->pulseColour[3], 0.0f);
}

TEST(LocationOutline, AnEntitysModelTakesTheOutlineItsDefinitionChooses) {
  auto world = MakeShared<OutlinedWorld>();
  LocationShapePlacement placement;
  placement.shape = 10;
  SharedRef<LocationEntity> e = LocationEntity::Create(SharedRef<SceneOwner>(world), 0, 7, placement, 3, 4, 3, 4);
  ASSERT_TRUE(e);
  e->model.model = MakePooledModel();
  ASSERT_TRUE(e->model.model);
  struct Case {
    int32_t interactionType;
    uint8_t suppress;
    bool flash;      // the picking starts a flash (else it only touches the entity)
    bool outlined;
    int32_t entry;   // the style entry whose colour the outline takes
  };
  const Case cases[] = {
      {9, 0, false, true, 5},  // the default type: the locations' entry
      {3, 0, false, true, 3},
      {3, 1, false, false, 3},  // suppressed: no steady outline
      {3, 1, true, true, 3},    // but it still flashes
      {8, 0, false, false, 5},  // type 8: no steady outline
  };
  uint32_t tick = 100;
  for (const Case& c : cases) {
    auto d = MakeShared<LocationDefinitionFacts>();
    d->interactionType = c.interactionType;
    d->suppressHighlight = c.suppress;
    e->currentDefinition = d;
    e->model.model->ClearHighlight();
    e->frameBase = 0.0f;
    e->frameMark = HighlightFade::kIdle;
    tick += 10;
    if (c.flash) {
      e->StartHighlight(static_cast<int32_t>(tick));
    } else {
      e->TouchHighlight(static_cast<int32_t>(tick));
    }
    e->Tick(tick);
    const RenderModel& m = *e->model.model;
    EXPECT_EQ(m.highlightColour[3] > 0.0f, c.outlined) << c.interactionType << " " << int(c.suppress) << " " << c.flash;
    if (c.outlined && !c.flash) {
      EXPECT_FLOAT_EQ(m.highlightColour[1], ProcessHighlightStyles().styles[c.entry].colour[1]) << c.interactionType;
    }
  }
  // The world's switches off: the outline is cleared.
  world->view.switches[0] = false;
  e->currentDefinition = Facts();
  e->TouchHighlight(static_cast<int32_t>(tick));
  e->model.model->highlightColour[3] = 1.0f;
  e->Tick(tick);
  EXPECT_EQ(e->model.model->highlightColour[3], 0.0f);
}

}  // namespace
}  // namespace hlx
