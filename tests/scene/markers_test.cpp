// Destination, hint and path markers.
#include <gtest/gtest.h>

#include <vector>

#include "scene/markers/DestinationMarker.h"
#include "scene/markers/HintMarker.h"
#include "scene/markers/PathMarker.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/SceneDrawPass.h"
#include "tests/support/RenderItemFiling.h"

namespace hlx {
namespace {

class MarkerWorld : public SceneOwner {
 public:
  MarkerWorld() { root = TransformNode::Create(16); }
  ~MarkerWorld() override { TransformNode::Destroy(root); }
  int32_t GetTileFlags(int32_t, int32_t x, int32_t) override { return x == bridgeTileX ? SceneNode::kBridgeFlag : 0; }
  uint32_t GetLoadFlags() override { return 0; }
  // Each level stands levelStep above the one below.
  SceneStatus GetGroundHeight(float& h, int32_t level, float x, float) override {
    if (!loaded || x >= unloadedFromX) return SceneStatus::Pending;
    h = ground + levelStep * static_cast<float>(level);
    return SceneStatus::Done;
  }
  bool HasCurrentWorld() override { return true; }
  TransformNode* RootTransform() override { return root; }
  uint64_t FrameTimeNs() override { return 0; }
  int32_t TickLengthMs() override { return 20; }
  int32_t OccupiedHintIcons() override { return 0; }  // no hint slots here
  // No roofs, hidden decorations, square lighting or ground values here.
  const RoofMask* GetRoofMask() override { return nullptr; }
  bool GroundDecorationHidden() override { return false; }
  const hlx::HighlightView* GetHighlightView() override { return nullptr; }
  const AmbientTransition* GetAmbientAt(float, float) override { return nullptr; }
  WorldMap* GetGroundMap() override { return nullptr; }
  TransformNode* root;
  bool loaded = true;
  float ground = 100.0f;
  float unloadedFromX = 1e30f;
  int32_t bridgeTileX = -1;
  float levelStep = 0.0f;
};

class BoxNode : public SceneNode {
 public:
  BoxNode(int32_t kind, float tilesX, float tilesZ, float height)
      : SceneNode(TransformNode::Create(4), SharedRef<SceneOwner>(), kind, 0) {
    ownsTransform = true;
    transform->localBounds = Aabb(Vector3{0, 0, 0}, Vector3{tilesX * 512, height, tilesZ * 512});
  }
};

TEST(DestinationMarkerTest, FadesAndLeavesTheListInOrder) {
  SharedRef<SceneOwner> map = MakeShared<MarkerWorld>();
  DestinationMarkerList list;
  list.spriteId = 5;
  DestinationRecord record;
  MarkDestinationTile(list, record, map, 10 * 512 + 256, 20 * 512 + 256, 0, 1000);
  EXPECT_EQ(record.x, 5376);
  ASSERT_EQ(list.markers.size(), 1u);
  DestinationMarker* first = list.markers[0].get();
  EXPECT_TRUE(first->showSprite);
  EXPECT_FLOAT_EQ(first->GetPosition().y, 125.0f);
  EXPECT_FLOAT_EQ(first->fade.key.ValueAt(1050), 0.5f);
  EXPECT_FLOAT_EQ(first->fade.key.ValueAt(1100), 1.0f);
  MarkDestinationTile(list, record, map, 512, 512, 0, 1100);
  DestinationMarker* second = list.markers[1].get();
  EXPECT_FLOAT_EQ(first->fade.key.ValueAt(1200), 0.5f);
  EXPECT_FLOAT_EQ(second->fade.key.ValueAt(1200), 1.0f);
  MarkDestinationTile(list, record, map, 1024, 1024, 0, 1250);  // does not restart the first fade
  EXPECT_FLOAT_EQ(first->fade.key.ValueAt(1250), 0.25f);
  list.RemoveFaded(1299);
  EXPECT_EQ(list.markers.size(), 3u);
  list.RemoveFaded(1300);
  ASSERT_EQ(list.markers.size(), 2u);
  EXPECT_EQ(list.markers[0].get(), second);
  // Nothing to show, or no map: no marker, the destination is still written.
  DestinationMarkerList empty;
  MarkDestinationTile(empty, record, map, 7, 9, 0, 0);
  EXPECT_EQ(record.x, 7);
  EXPECT_TRUE(empty.markers.empty());
}

TEST(DestinationMarkerTest, TiedHeightScaleTintAndBob) {
  SharedRef<SceneOwner> map = MakeShared<MarkerWorld>();
  DestinationMarker m(map, 0, 0);
  SharedRef<SceneNode> high = MakeShared<BoxNode>(3, 1, 3, 200);
  high->SetPosition(Vector3{0, 300, 0});
  m.target = high;
  m.PlaceAt(0, 0, 0);
  EXPECT_TRUE(m.tied);
  EXPECT_FLOAT_EQ(m.GetPosition().y, 325.0f);
  struct Case {
    float a, b, scale;
  };
  for (const Case& c : {Case{1, 3, 1.25f}, Case{2, 2, 2.0f}, Case{0.5f, 0.5f, 1.0f}}) {
    m.target = MakeShared<BoxNode>(1, c.a, c.b, 10);
    EXPECT_FLOAT_EQ(m.ComputeModelScale(), c.scale);
  }
  EXPECT_FLOAT_EQ(m.Tint()[0], 240.0f / 255.0f);
  EXPECT_FLOAT_EQ(m.Tint()[2], 0.0f);
  m.target.Reset();
  EXPECT_FLOAT_EQ(m.Tint()[2], 133.0f / 255.0f);
  // The bob: up to 8 pixels above rest, scale within 0.9..1.0.
  int32_t highest = 1 << 30, lowest = -(1 << 30);
  for (uint64_t t = 0; t < 3000; t += 5) {
    const auto q = m.SpriteFor(t, 0, 0, 0, 0, 200, 200, 100, 0);
    ASSERT_TRUE(q.visible);
    EXPECT_GE(q.width, 90);
    EXPECT_LE(q.width, 100);
    highest = std::min(highest, q.top);
    lowest = std::max(lowest, q.top);
  }
  EXPECT_EQ(lowest - highest, 8);
  EXPECT_FALSE(m.SpriteFor(0, 1.5f, 0, 0, 0, 200, 200, 10, 10).visible);
}

// A marker made once the list's model template is built shows its own copy:
// tinted by the clicked entity's kind, placed on the ground (upright where
// the ground map cannot tilt it), scaled by the entity's footprint, and
// drawn with the fade of the frame only in the frame's own view. A template
// still building gives markers that show only their sprite.
TEST(DestinationMarkerTest, MarkersCopyTheBuiltTemplateAndDrawItWithTheirFade) {
  SharedRef<SceneOwner> map = MakeShared<MarkerWorld>();
  DestinationMarkerList list;
  list.spriteId = 5;
  list.modelId = 1;
  DestinationRecord record;
  MarkDestinationTile(list, record, map, 512, 512, 0, 0);
  ASSERT_EQ(list.markers.size(), 1u);
  EXPECT_FALSE(list.markers[0]->HasModel()) << "no template built yet";
  list.modelTemplate = MakePooledModel();
  list.modelTemplate->bounds = Aabb(Vector3{-64, 0, -64}, Vector3{64, 128, 64});
  list.modelTemplate->buildStage = 4;

  SharedRef<SceneNode> crate = MakeShared<BoxNode>(1, 2, 2, 50);
  crate->SetPosition(Vector3{2048, 100, 1024});  // standing on the ground
  MarkDestinationEntity(list, record, map, crate, 0, -1, 1000);
  ASSERT_EQ(list.markers.size(), 2u);
  DestinationMarker& m = *list.markers[1];
  ASSERT_TRUE(m.HasModel());
  EXPECT_NE(m.model.get(), list.modelTemplate.get());
  EXPECT_EQ(m.model->buildStage, 4);
  const float gold[4] = {240.0f / 255.0f, 200.0f / 255.0f, 0.0f, 1.0f};  // kind 1
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(m.model->drawFields.tint[i], gold[i]);
  // Placed on the ground (100) raised by 25; from its first step on it
  // follows the 2 x 2 tile entity: scale 2.
  EXPECT_FLOAT_EQ(m.placement.m[13], 125.0f);
  m.Follow(map, 1050);
  EXPECT_FLOAT_EQ(m.modelScale, 2.0f);
  EXPECT_FLOAT_EQ(m.placement.m[0], 2.0f);
  EXPECT_FLOAT_EQ(m.placement.m[12], 2048.0f);
  EXPECT_FLOAT_EQ(m.placement.m[14], 1024.0f);
  EXPECT_FLOAT_EQ(m.modelFade, 0.5f);
  // Only the frame's own view draws it (a pass without lists files nothing).
  SceneDrawPass pass;
  EXPECT_FALSE(test::FileRenderItem(m, pass));
  pass.flags = SceneDrawPass::kFrameView;
  EXPECT_FALSE(test::FileRenderItem(m, pass));
  // A new look drops the template: later markers show only the sprite.
  list.modelTemplate.Reset();
  MarkDestinationTile(list, record, map, 512, 512, 0, 2000);
  EXPECT_FALSE(list.markers.back()->HasModel());
}

// A node with a table index, as an NPC's target is matched by it.
class IndexedNode : public BoxNode {
 public:
  IndexedNode(int32_t kind, int32_t index) : BoxNode(kind, 1, 1, 10), index_(index) {}
  int32_t GetIndex() override { return index_; }

 private:
  int32_t index_;
};

TEST(DestinationMarkerTest, AServersDestinationKeepsTheMarkerThatAlreadyMarksIt) {
  SharedRef<SceneOwner> map = MakeShared<MarkerWorld>();
  auto* world = static_cast<MarkerWorld*>(map.get());
  DestinationMarkerList list;
  list.spriteId = 5;
  ServerDestination d;
  d.x = 10 * 512;
  d.z = 20 * 512;
  // A ground position: a marker at the tile's centre.
  MarkServerDestination(list, map, 0, d, 1000);
  ASSERT_EQ(list.markers.size(), 1u);
  DestinationMarker* first = list.markers[0].get();
  EXPECT_FLOAT_EQ(first->GetPosition().x, 10 * 512 + 256.0f);
  EXPECT_FLOAT_EQ(first->GetPosition().z, 20 * 512 + 256.0f);
  // Again, with its height still on the ground: it stays.
  world->ground = 100.0f + 1000.0f;
  MarkServerDestination(list, map, 0, d, 1100);
  ASSERT_EQ(list.markers.size(), 1u);
  EXPECT_EQ(first->fade.fadingOut, 0);
  // The ground moved more than 1049 away from the marker: a new one replaces it.
  world->ground = 100.0f + 2000.0f;
  MarkServerDestination(list, map, 0, d, 1200);
  ASSERT_EQ(list.markers.size(), 2u);
  EXPECT_NE(first->fade.fadingOut, 0);
  DestinationMarker* second = list.markers[1].get();
  EXPECT_FLOAT_EQ(second->GetPosition().y, 2125.0f);
  // An NPC target (class 3) matches a marker tied to that NPC by its id,
  // wherever the marker stands; another NPC's id does not.
  second->target = MakeShared<IndexedNode>(1, 0x1234);
  ServerDestination npc = d;
  npc.x = 40 * 512;
  npc.targetClass = 3;
  npc.targetId = 0x51234;  // 16 bits of it count
  MarkServerDestination(list, map, 0, npc, 1300);
  ASSERT_EQ(list.markers.size(), 2u);
  EXPECT_EQ(second->fade.fadingOut, 0);
  npc.targetId = 0x1235;
  MarkServerDestination(list, map, 0, npc, 1400);
  ASSERT_EQ(list.markers.size(), 3u);
  EXPECT_NE(second->fade.fadingOut, 0);
  // No destination: every marker fades, none is placed.
  ServerDestination none;
  MarkServerDestination(list, map, 0, none, 1500);
  EXPECT_EQ(list.markers.size(), 3u);
  for (const auto& m : list.markers) EXPECT_NE(m->fade.fadingOut, 0);
  // Markers turned off: nothing is placed.
  list.enabled = false;
  MarkServerDestination(list, map, 0, d, 1600);
  EXPECT_EQ(list.markers.size(), 3u);
}

TEST(HintMarkerTest, RangeBlinkAndArrowDistance) {
  EXPECT_TRUE(HintIconInRange(10, 5120LL * 5120));
  EXPECT_FALSE(HintIconInRange(10, 5120LL * 5120 + 1));
  EXPECT_TRUE(HintIconInRange(200, 102400LL * 102400));  // no overflow past 90 tiles
  EXPECT_TRUE(HintArrowInRange(-1, 1e18));
  int shown = 0;
  for (uint32_t t = 0; t < 50; ++t) shown += HintBlinkShown(1, 1000, t, 50) ? 1 : 0;
  EXPECT_EQ(shown, 25);
  EXPECT_TRUE(HintBlinkShown(1, 1000, 24, 50));
  EXPECT_FALSE(HintBlinkShown(1, 1000, 25, 50));
  EXPECT_TRUE(HintBlinkShown(10, 1000, 25, 50));
  EXPECT_TRUE(HintBlinkShown(1, 0, 25, 50));
  EXPECT_TRUE(HintBlinkShown(1, 1000000, 1, 50));  // period below two ticks: steady
  EXPECT_FALSE(HintBlinkShown(2, 0, 10, 50));

  SharedRef<SceneOwner> map = MakeShared<MarkerWorld>();
  HintSlots slots;
  HintRequest r;
  r.slot = 3;
  r.targetKind = 2;
  r.x = 5000;
  r.z = 0;
  r.height = 10;
  r.range = 10;
  r.arrowModelId = 77;
  TransformNode* player = TransformNode::Create(4);
  ASSERT_TRUE(slots.Apply(r, map, map->RootTransform(), player, 0));
  EXPECT_EQ(r.slot, -1);
  HintIcon& icon = *slots.icons[3];
  EXPECT_FALSE(icon.ShownAt(Vector3{0, 0, 0}, 0, 50));  // not placed yet
  EXPECT_FALSE(icon.TryPlace());                        // the placing call draws nothing
  EXPECT_TRUE(icon.hintPlaced);
  EXPECT_FLOAT_EQ(icon.GetPosition().y, 110.0f);
  EXPECT_TRUE(icon.ShownAt(Vector3{0, 0, 0}, 0, 50));
  EXPECT_FALSE(icon.ShownAt(Vector3{-200, 0, 0}, 0, 50));
  HintArrowModel& arrow = *slots.arrows[3];
  EXPECT_TRUE(arrow.ShownAt(Vector3{0, 0, 0}, nullptr));
  EXPECT_FALSE(arrow.ShownAt(Vector3{-200, 0, 0}, nullptr));
  HintRequest npc;
  npc.slot = 3;
  npc.targetKind = 1;
  slots.Apply(npc, map, map->RootTransform(), player, 0);
  EXPECT_EQ(slots.arrows[3], nullptr);
  HintArrowModel near(map, npc, 0);
  BoxNode target(1, 1, 1, 1);
  target.SetPosition(Vector3{599, 0, 0});
  EXPECT_FALSE(near.ShownAt(Vector3{0, 0, 0}, &target));
  target.SetPosition(Vector3{600, 0, 0});
  EXPECT_TRUE(near.ShownAt(Vector3{0, 0, 0}, &target));
  EXPECT_FALSE(near.ShownAt(Vector3{0, 0, 0}, nullptr));
  HintRequest bad;
  bad.slot = 8;
  EXPECT_FALSE(slots.Apply(bad, map, nullptr, nullptr, 0));
  slots.Clear();
  TransformNode::Destroy(player);
}

// A built arrow's frame step puts the node's world transform into its
// model, lists the model for the animation step and takes whether it shows;
// the world's views then file it at the node's place, except the flagged
// and definition-only passes and while the player is out of range.
TEST(HintMarkerTest, ABuiltArrowIsFiledAtThePlayersPlaceWhileInRange) {
  SharedRef<SceneOwner> map = MakeShared<MarkerWorld>();
  HintSlots slots;
  HintRequest r;
  r.slot = 2;
  r.targetKind = 2;
  r.x = 5000;
  r.range = 10;
  r.arrowModelId = 1;
  TransformNode* player = TransformNode::Create(4);
  TransformNode::AddChild(map->RootTransform(), player);
  ASSERT_TRUE(slots.Apply(r, map, map->RootTransform(), player, 0));
  HintArrowModel& arrow = *slots.arrows[2];
  AnimatedModelList animated;
  arrow.UpdateForFrame(nullptr, &animated);
  EXPECT_FALSE(arrow.IsDrawable()) << "no model yet";
  EXPECT_FALSE(arrow.shown);
  arrow.model = MakePooledModel();
  arrow.model->bounds = Aabb(Vector3{-64, 0, -64}, Vector3{64, 128, 64});
  arrow.model->buildStage = 4;
  EXPECT_TRUE(arrow.IsDrawable());
  struct Case {
    const char* what;
    float playerX;
    uint32_t passFlags;
    bool filed;
  };
  const Case cases[] = {
      {"the frame's view, in range", 0.0f, SceneDrawPass::kFrameView, true},
      {"another view of the world", 0.0f, 0u, true},
      {"a flagged pass", 0.0f, 1u, false},
      {"a definition-only pass", 0.0f, SceneDrawPass::kDefinitionPassesOnly, false},
      {"out of range", -200.0f, SceneDrawPass::kFrameView, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player->position[0] = c.playerX;
    SceneNode::MarkMoved(player);
    AnimatedModelList listed;
    arrow.UpdateForFrame(nullptr, &listed);
    EXPECT_EQ(listed.Size(), 1u);
    EXPECT_FLOAT_EQ(arrow.model->matrices[0].m[12], c.playerX);
    RenderItemQuery query;
    query.passFlags = c.passFlags;
    const uint32_t before = arrow.itemsFiled;
    ASSERT_EQ(arrow.FillRenderItem(query), c.filed);
    EXPECT_EQ(arrow.itemsFiled, before + (c.filed ? 1u : 0u));
    if (c.filed) { EXPECT_FLOAT_EQ(arrow.renderItem.parts[0].world.m[12], c.playerX); }
  }
  // Released, the arrow drops its model and leaves the player.
  arrow.ReleaseRenderResources();
  EXPECT_FALSE(arrow.HasModel());
  EXPECT_EQ(arrow.transform->Parent(), nullptr);
  slots.Clear();
  TransformNode::Detach(player);
  TransformNode::Destroy(player);
}

// The sprites hang over their anchors: the destination sprite 300 above the
// marker, an NPC or player icon over the head of its target, a position
// icon at its own point.
TEST(HintMarkerTest, SpritesHangOverTheirAnchors) {
  SharedRef<SceneOwner> map = MakeShared<MarkerWorld>();
  DestinationMarkerList list;
  list.spriteId = 4;
  DestinationRecord record;
  MarkDestinationTile(list, record, map, 10 * 512 + 256, 20 * 512 + 256, 0, 0);
  ASSERT_EQ(list.markers.size(), 1u);
  const Vector3 anchor = list.markers[0]->SpriteAnchor();
  EXPECT_FLOAT_EQ(anchor.y, 100.0f + 25.0f + 300.0f);
  EXPECT_FLOAT_EQ(anchor.x, 10 * 512 + 256);

  BoxNode target(1, 1, 1, 0);
  TransformNode::SetLocalBounds(target.transform, Aabb(Vector3{0, 0, 0}, Vector3{512, 180, 512}));
  target.SetPosition(Vector3{2048, 40, 1024});
  TransformNode* player = TransformNode::Create(4);
  struct Case {
    int32_t kind;
    TransformNode* parent;
    float y;
  };
  const Case cases[] = {{1, target.transform, 40.0f + 180.0f}, {10, target.transform, 40.0f + 180.0f},
                        {2, map->RootTransform(), 100.0f + 10.0f}};
  for (const Case& c : cases) {
    HintSlots slots;
    HintRequest r;
    r.slot = 0;
    r.targetKind = c.kind;
    r.x = 3000;
    r.z = 3000;
    r.height = 10;
    r.range = 10;
    ASSERT_TRUE(slots.Apply(r, map, c.parent, player, 0));
    HintIcon& icon = *slots.icons[0];
    icon.TryPlace();
    EXPECT_FLOAT_EQ(icon.Anchor().y, c.y) << c.kind;
    slots.Clear();
  }
  TransformNode::Destroy(player);
}

// The expansion: diagonal first, then straight; a repeated waypoint adds no
// tile; the steps stop at the limit.
TEST(PathMarkerTest, ExpandsWaypointsTileByTile) {
  struct Case {
    std::vector<PathWaypoint> waypoints;
    size_t limit;
    std::vector<std::pair<int32_t, int32_t>> tiles;
  };
  const Case cases[] = {
      {{{10, 10}, {13, 11}}, 100, {{11, 11}, {12, 11}, {13, 11}}},
      {{{50, 50}, {52, 52}, {52, 50}}, 100, {{51, 51}, {52, 52}, {52, 51}, {52, 50}}},
      {{{50, 50}, {50, 50}, {49, 50}}, 100, {{49, 50}}},
      {{{4, 4}}, 100, {}},
      {{}, 100, {}},
      {{{0, 0}, {5, 0}}, 2, {{1, 0}, {2, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const PathWaypoint& t : ExpandPathTiles(c.waypoints, c.limit)) got.emplace_back(t.tileX, t.tileZ);
    EXPECT_EQ(got, c.tiles) << c.waypoints.size() << " waypoints, limit " << c.limit;
  }
}

TEST(PathMarkerTest, SlotsPlaceRefillAndRemoveMarkersThatShareTheBob) {
  auto world = MakeShared<MarkerWorld>();
  world->unloadedFromX = 12 * 512;
  world->bridgeTileX = 11;
  world->levelStep = 10.0f;
  SharedRef<SceneOwner> map(world);
  PointSetMarkerSlots slots;
  EXPECT_TRUE(slots.Apply(2, 500, {{10, 10}, {13, 11}}, map, 1));
  PointSetMarker& m = *slots.markers[2];
  EXPECT_EQ(m.transform->Parent(), world->root);
  EXPECT_EQ(m.level, 1);
  EXPECT_FALSE(m.IsDrawable());  // the square under the last points is not loaded
  EXPECT_FLOAT_EQ(m.points[0].y, 100.0f + 2 * 10.0f) << "a bridge tile reads the level above";
  EXPECT_FLOAT_EQ(m.points[1].y, -1.0f);
  slots.UpdateForFrame();
  EXPECT_FALSE(m.tilesSpawned) << "no tiles without the model";
  m.model = MakePooledModel();
  m.model->buildStage = 4;
  m.model->meshes.push_back(NewMeshRenderable(m.model.get()));
  const int32_t pooledModels = RenderModelPool::Get().inUse();
  slots.UpdateForFrame();
  EXPECT_TRUE(m.tilesSpawned);
  // Every tile holds its own pooled copy of the model, sharing its geometry.
  EXPECT_EQ(RenderModelPool::Get().inUse(), pooledModels + static_cast<int32_t>(m.points.size()));
  for (auto& p : m.points) {
    ASSERT_TRUE(p.tile && p.tile->model);
    EXPECT_NE(p.tile->model.get(), m.model.get());
    EXPECT_EQ(p.tile->model->buildStage, 4);
    ASSERT_EQ(p.tile->model->meshes.size(), 1u);
    EXPECT_EQ(p.tile->model->meshes[0]->geometry, m.model->meshes[0]->geometry);
  }
  EXPECT_NE(m.points[0].tile->model.get(), m.points[1].tile->model.get());
  world->unloadedFromX = 1e30f;
  slots.UpdateForFrame();
  EXPECT_TRUE(m.IsDrawable());
  EXPECT_FLOAT_EQ(m.points[2].y, 100.0f + 10.0f);
  slots.SetBob(565);  // 25 * sin(565 / 360): near the crest
  slots.UpdateForFrame();
  const float bob = slots.bobOffset;
  EXPECT_GT(bob, 24.0f);
  for (auto& p : m.points) {
    ASSERT_TRUE(p.tile);
    EXPECT_FLOAT_EQ(p.tile->GetPosition().y, p.y + bob);
    EXPECT_EQ(p.tile->transform->Parent(), m.transform);
    EXPECT_TRUE(p.tile->IsDrawable());
  }
  // Each tile files the model at its node in the frame's view only.
  PointSetChild& tile = *m.points[2].tile;
  const struct {
    uint32_t passFlags;
    bool filed;
  } passes[] = {{SceneDrawPass::kFrameView, true}, {0u, false}, {SceneDrawPass::kFrameView | 1u, false},
                {SceneDrawPass::kFrameView | SceneDrawPass::kDefinitionPassesOnly, false}};
  for (const auto& pass : passes) {
    RenderItemQuery query;
    query.passFlags = pass.passFlags;
    ASSERT_EQ(tile.FillRenderItem(query), pass.filed) << pass.passFlags;
    if (!pass.filed) continue;
    EXPECT_EQ(tile.renderItem.parts[0].model, tile.model.get());
    EXPECT_FLOAT_EQ(tile.renderItem.parts[0].world.m[12], 13 * 512 + 256);
    EXPECT_FLOAT_EQ(tile.renderItem.parts[0].world.m[13], 110.0f + bob);
  }
  // A new path refills the same marker; the same model keeps it built.
  EXPECT_TRUE(slots.Apply(2, 500, {{10, 10}, {10, 12}}, map, 1));
  EXPECT_EQ(slots.markers[2].get(), &m);
  EXPECT_EQ(m.points.size(), 2u);
  EXPECT_EQ(RenderModelPool::Get().inUse(), pooledModels) << "the released tiles gave their copies back";
  EXPECT_FALSE(m.tilesSpawned);
  EXPECT_TRUE(m.HasModel());
  EXPECT_TRUE(slots.Apply(2, 501, {{10, 10}, {10, 12}}, map, 1));
  EXPECT_FALSE(m.HasModel()) << "another model is asked for";
  // A path longer than the bound keeps the bound.
  EXPECT_TRUE(slots.Apply(3, 500, {{0, 0}, {20000, 0}}, map, 0));
  EXPECT_EQ(slots.markers[3]->points.size(), PointSetMarker::kMaxPoints);
  slots.Remove(2);
  EXPECT_EQ(slots.markers[2], nullptr);
  slots.Remove(5);  // empty: nothing happens
  EXPECT_EQ(slots.markers[5], nullptr);
  slots.Remove(-1);
  slots.Remove(8);
  EXPECT_FALSE(slots.Apply(8, 1, {}, map, 0));
  slots.Clear();
  EXPECT_EQ(slots.markers[3], nullptr);
  EXPECT_EQ(world->root->ChildCount(), 0) << "the markers' nodes left the map";
}

}  // namespace
}  // namespace hlx
