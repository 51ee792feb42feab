// The running client's ground: the scene's ground map is the client
// world's, answering the built squares' heights through the scene owner;
// and the map files' locations in its world frames. (The location entities
// shared by blocks and cells are shown over the test world's square in
// location_wiring_test.)
#include <algorithm>
#include <cmath>
#include <set>

#include "app/init/world/EntityWiring.h"
#include "protocol/ProtocolClient.h"
#include "scene/locations/SpawnedLocation.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/world/WorldWiring.h"
#include "scene/ground/Contour.h"
#include "scene/actors/HighlightStyleTable.h"
#include "settings/GraphicsSettings.h"
#include "lighting/scene/Scene.h"
#include "model/node/TransformNode.h"
#include "renderer/views/SceneView.h"
#include "scene/locations/LocationBatch.h"
#include "world/mapsquare/SceneBuildRequest.h"
#include "world/update/LocationModelSets.h"
#include "world/update/MapSquareNode.h"
#include "tests/app/InWorldClient.h"
#include "world/update/World.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

// Each standalone location of the blocks of the squares near the player,
// until the visit answers true (then true).
template <typename Visit>
bool AnyNearStandalone(World& world, Visit&& visit) {
  for (const NearSquare& near : world.NearSquares()) {
    const MapCell& cell = world.Cells().GetCell(near.x, near.y);
    if (!cell.node) continue;
    for (const SharedRef<LocationBlock>& block : cell.node->blocks) {
      if (!block) continue;
      for (const SharedRef<LocationEntity>& e : block->standaloneEntities) {
        if (e && visit(*e)) return true;
      }
    }
  }
  return false;
}

TEST_F(HostCensus, LocationsTheSceneGroundMapIsTheClientWorlds) {
  ASSERT_NE(Members().world, nullptr);
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World& world = *Members().world->Get();
  ASSERT_NE(Members().entities, nullptr);
  SharedRef<ClientSceneOwner> owner = Members().entities->world;
  ASSERT_TRUE(owner);
  SceneOwner& scene = *owner;
  EXPECT_NE(dynamic_cast<ClientSceneOwner*>(&scene), nullptr);
  ASSERT_EQ(scene.GetGroundMap(), &world.GroundMap());
  // A built square near the local player answers its real height through the scene.
  bool known = false;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        for (const NearSquare& near : world.NearSquares()) {
          int32_t h = 0;
          const int32_t x = near.x * World::kSquareUnits + 16384, z = near.y * World::kSquareUnits + 16384;
          if (world.GroundMap().GetGroundHeight(h, 0, x, z, 0, 0) != SceneStatus::Done) continue;
          float sceneHeight = 0.0f;
          known = scene.GetGroundHeight(sceneHeight, 0, static_cast<float>(x), static_cast<float>(z)) ==
                      SceneStatus::Done &&
                  sceneHeight == static_cast<float>(h);
          if (known) return true;
        }
        return false;
      },
      120))
      << "no square of the world got its ground";
  EXPECT_TRUE(known);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// Whether `t` hangs (through any chain of parents) under `root`.
bool HangsUnder(const TransformNode* t, const TransformNode* root) {
  for (const TransformNode* p = t; p != nullptr; p = p->Parent()) {
    if (p == root) return true;
  }
  return false;
}

// The map files' locations in the running client's world frames: the merged
// batches of the squares' blocks are among the main view's visible nodes
// and submit their finished merged models at their square's corner; the
// locations that stand on their own (the animated one) stand in the scene
// at their place with a finished model of their own.
TEST_F(HostCensus, WorldFramesSubmitTheMapFilesMergedAndStandaloneLocations) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World& world = *Members().world->Get();

  // A merged batch of the test world's square, visible and submitted.
  const LocationBatch* submitted = nullptr;
  auto batchSubmitted = [&] {
    Scene* scene = holder->CurrentSceneView() != nullptr ? holder->CurrentSceneView()->scene : nullptr;
    if (scene == nullptr) return false;
    for (const VisibleEntry& entry : scene->viewState.visible) {
      auto* batch = dynamic_cast<const MergedLocationObject*>(entry.component);
      if (batch == nullptr || !batch->mergedModel || batch->mergedModel->buildStage != 4) continue;
      // The submission placed the model at the node's world transform.
      const float* at = batch->mergedModel->drawFields.position;
      const float cornerX = static_cast<float>(batch->records.empty() ? 0 : (batch->records[0].x >> 6) * 32768);
      const float cornerZ = static_cast<float>(batch->records.empty() ? 0 : (batch->records[0].y >> 6) * 32768);
      if (at[0] != cornerX || at[2] != cornerZ) continue;
      submitted = batch;
      return true;
    }
    return false;
  };
  ASSERT_TRUE(Client().RunUntil(batchSubmitted, 240)) << "no world frame submitted a merged location batch";
  ASSERT_NE(submitted, nullptr);
  EXPECT_FALSE(submitted->records.empty()) << "one record per merged location";
  const uint64_t frames = holder->frameNumber;
  ASSERT_TRUE(Client().RunUntil([&] { return holder->frameNumber > frames + 2; }, 30));
  EXPECT_TRUE(batchSubmitted()) << "the batch keeps submitting frame after frame";

  // The standalone (animated) location of the square stands in the scene.
  Scene* scene = holder->CurrentSceneView()->scene;
  ASSERT_NE(scene, nullptr);
  const LocationEntity* standing = nullptr;
  auto placed = [&] {
    return AnyNearStandalone(world, [&](const LocationEntity& e) {
      if (!e.model.model || e.model.model->buildStage != 4) return false;
      if (e.transform == nullptr || !HangsUnder(e.transform, scene->root)) return false;
      standing = &e;
      return true;
    });
  };
  ASSERT_TRUE(Client().RunUntil(placed, 120)) << "no standalone location stands in the scene with a finished model";
  // The standalone locations stand at the base height the ground sampling
  // gives their footprints on the world's ground map; the one that follows
  // the ground (contour type 2) had the flatness of the ground under it
  // tested, and on the sloped test ground it was fitted to its contour grids.
  WorldLocationWiring* locations = Members().world->Locations();
  ASSERT_NE(locations, nullptr);
  int32_t sampled = 0, contoured = 0;
  AnyNearStandalone(world, [&](const LocationEntity& e) {
    const LocationEntityModel* record = locations->entities.ModelOf(e);
    if (record == nullptr || !record->definition || !e.modelInPlace || e.groundHeight == -1) return false;
    const LocationDefinition& d = *record->definition;
    const ContourFootprint footprint{std::max(1, d.value14), std::max(1, d.value15), d.mode};
    EXPECT_EQ(e.groundHeight, AverageCornerHeight(footprint, world.GroundMap(), e.level, e.x, e.y,
                                                  e.placement.rotation, false))
        << "location " << e.id << " at " << e.x << "," << e.y;
    ++sampled;
    if (d.mode == 2) {
      EXPECT_EQ(e.groundFlat, 0) << "location " << e.id;
      ++contoured;
    }
    return false;
  });
  EXPECT_GE(sampled, 1);
  EXPECT_GE(contoured, 1);
  EXPECT_GE(locations->entities.fittingsMade, 1);
  const float expectX = static_cast<float>(standing->x * 512);
  const float expectZ = static_cast<float>(standing->y * 512);
  EXPECT_GE(standing->transform->position[0], expectX);
  EXPECT_LT(standing->transform->position[0], expectX + 2048.0f);
  EXPECT_GE(standing->transform->position[2], expectZ);
  EXPECT_LT(standing->transform->position[2], expectZ + 2048.0f);
}

// The test world's rocking cube (tools/defgen/mapgen.py): its definition
// names one animation, whose frames (tools/defgen/animgen.py) move the
// vertex group all its vertices are in by 0, 32, 64 and 32 units along x.
constexpr int32_t kRockingCube = 110;
constexpr int32_t kRockingAnimation = 7;
constexpr int32_t kRockingAnimationSlow = 8;  // the same frames, six ticks each

// The x the bones of the model's meshes move their group by (the largest
// across the meshes; none posed: NaN).
float PosedX(const RenderModel& model, const AnimationPlayer* player) {
  float x = std::nanf("");
  for (const MeshHandle& mesh : model.meshes) {
    if (!mesh || mesh->player != player) continue;
    for (const BoneMatrix& bone : mesh->pose.boneMatrices) {
      if (std::isnan(x) || std::fabs(bone.m[9]) > std::fabs(x)) x = bone.m[9];
    }
  }
  return x;
}

// A location whose definition names an animation animates in the running
// client: once its model is in place the location entity gets a model set
// of the animation, and the world's ticks step it and pose the entity's
// model with it, so the bones its meshes draw with move frame by frame.
TEST_F(HostCensus, AnAnimatedLocationsModelIsPosedFrameByFrameOnTheWorldTicks) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World& world = *Members().world->Get();
  LocationEntity* rocking = nullptr;
  auto animated = [&] {
    return AnyNearStandalone(world, [&](LocationEntity& e) {
      if (e.id != kRockingCube || !e.modelSet || !e.model.model || e.model.model->buildStage != 4) return false;
      rocking = &e;
      return true;
    });
  };
  ASSERT_TRUE(Client().RunUntil(animated, 240)) << "the rocking cube got no model set";
  auto* set = dynamic_cast<LocationSequenceSet*>(rocking->modelSet.get());
  ASSERT_NE(set, nullptr) << "the world's model sets play the locations' animations";
  EXPECT_EQ(set->Playing(), kRockingAnimation) << "its definition's one animation is its default";

  // The ticks step the sequence through its frames and the model's meshes
  // read the bones of each (the player may blend between two frames, so an
  // x between two frames' may show too).
  std::set<int32_t> frames;
  std::set<int32_t> xs;
  auto posed = [&] {
    const int32_t frame = set->CurrentFrame();
    if (frame >= 0) frames.insert(frame);
    const float x = rocking->model.model ? PosedX(*rocking->model.model, set->Player()) : std::nanf("");
    if (!std::isnan(x)) xs.insert(static_cast<int32_t>(std::lround(x)));
    return frames.size() >= 3 && xs.size() >= 3 && *xs.rbegin() >= 48;
  };
  EXPECT_TRUE(Client().RunUntil(posed, 240)) << "frames seen " << frames.size() << ", x values seen " << xs.size();
  for (int32_t x : xs) EXPECT_TRUE(x >= 0 && x <= 64) << x;

  // The server's animation of the location (a change of the animate kind
  // on its spot, as the zone packets add it) goes to its model set on the
  // next tick.
  LocationPosition at;
  at.level = rocking->level;
  at.x = rocking->x;
  at.y = rocking->y;
  SharedRef<SpawnedLocation> change;
  MakeSpawnedLocation(change, SpawnedLocation::kAnimate, -1, kRockingAnimationSlow, at,
                      LocationShapePlacement{10, rocking->placement.rotation, {}}, 0);
  ASSERT_TRUE(change);
  Inside(App()).gameProtocol.protocolClient->entities.objects.locations.Add(change);
  EXPECT_TRUE(Client().RunUntil(
      [&] {
        return rocking->modelSet && rocking->modelSet->Playing() == kRockingAnimationSlow &&
               rocking->pendingAnimation == -1;
      },
      60))
      << "the server's animation plays";
}

// The test world's location of two animations (7 and 8, of equal weight):
// its definition's weights stay with the placed location, and whenever the
// animation it plays ends it draws again, so over a run of ends it plays
// both. Its sequences loop 255 times: the test steps the location to a
// tick past their loops (as a client held up for a while finds it) and
// on to their end; the world's next tick reports the end.
constexpr int32_t kTwoAnimationLocation = 102;

TEST_F(HostCensus, ALocationOfSeveralWeightedAnimationsDrawsAgainWhenOneEnds) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World& world = *Members().world->Get();
  LocationEntity* entity = nullptr;
  auto animated = [&] {
    return AnyNearStandalone(world, [&](LocationEntity& e) {
      if (e.id != kTwoAnimationLocation || !e.modelSet || !e.model.model || e.model.model->buildStage != 4) {
        return false;
      }
      entity = &e;
      return true;
    });
  };
  ASSERT_TRUE(Client().RunUntil(animated, 240)) << "the location of two animations got no model set";
  ASSERT_TRUE(entity->currentDefinition);
  const std::vector<LocationDefinition::WeightedId>& kept = entity->currentDefinition->animations;
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].id, 7);
  EXPECT_EQ(kept[1].id, 8);
  EXPECT_EQ(kept[0].weight, 32767u) << "weights 1 and 1 scale to halves of 65535";
  EXPECT_EQ(kept[1].weight, 32767u);
  auto* set = dynamic_cast<LocationSequenceSet*>(entity->modelSet.get());
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->Playing(), entity->definitionAnimation);

  std::set<int32_t> played{set->Playing()};
  for (int32_t end = 0; end < 40 && played.size() < 2; ++end) {
    SCOPED_TRACE("end " + std::to_string(end));
    auto started = [&] {
      set = dynamic_cast<LocationSequenceSet*>(entity->modelSet.get());
      return set != nullptr && set->Set() && set->Set()->state;
    };
    ASSERT_TRUE(Client().RunUntil(started, 60)) << "the animation never started";
    const int32_t ends = entity->animationEnds;
    // Past the longer animation's 255 loops (8: four frames of six ticks).
    const int32_t from = set->Set()->state->currentTick + 20000;
    for (int32_t k = 0; k <= 24 && !entity->modelSet->Idle(); ++k) entity->Tick(static_cast<uint32_t>(from + k));
    ASSERT_TRUE(entity->modelSet->Idle()) << "the held-back tick played its loops to their end";
    ASSERT_TRUE(Client().RunUntil([&] { return entity->animationEnds != ends; }, 60)) << "the animation never ended";
    ASSERT_TRUE(entity->modelSet);
    const int32_t next = entity->modelSet->Playing();
    EXPECT_TRUE(next == 7 || next == 8) << next;
    EXPECT_EQ(next, entity->definitionAnimation);
    played.insert(next);
  }
  EXPECT_EQ(played, (std::set<int32_t>{7, 8})) << "both animations were drawn";
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

// The locations' outline in the running client: the scene owner answers
// its own outline view, and a location the picking starts a flash on
// gets its model's outline from the world's scene tick.
TEST_F(HostCensus, LocationsAFlashStartedOnALocationOutlinesItsModelInTheSceneTick) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  World& world = *Members().world->Get();
  ClientEntities& entities = *Members().entities;
  ASSERT_EQ(entities.world->GetHighlightView(), &entities.world->highlightView);
  GraphicsSettings& settings = *Inside(App()).clientSettings.graphicsSettings;
  const int highlights = settings.Value(GraphicsSettingId::EntityHighlights);
  settings.Set(GraphicsSettingId::EntityHighlights, 1);
  ASSERT_TRUE(Client().RunUntil([&] { return entities.HighlightState() == 1; }, 30))
      << "the world never asked for outlines";
  LocationEntity* location = nullptr;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        return AnyNearStandalone(world, [&](LocationEntity& e) {
          if (!e.model.model || e.hidden != 0 || e.transform == nullptr) return false;
          location = &e;
          return true;
        });
      },
      120))
      << "no standalone location got its model";
  ASSERT_EQ(location->SubmissionWorld(), static_cast<SceneOwner*>(entities.world.get()));
  // The client's own game ticks step the location's highlight state: a
  // flash started by the picking runs and ends (several ticks may pass in
  // one frame of a slow build, so only its end is seen here).
  location->StartHighlight(0);
  ASSERT_TRUE(Client().RunUntil([&] { return location->frameMark == HighlightFade::kIdle; }, 10))
      << "the scene tick never advanced the location's flash (phase " << location->frameMark << ")";
  // One scene tick of the client's world over its scene root, right after a
  // flash starts: the model shows the locations' style entry's outline.
  location->StartHighlight(0);
  world.TickScene(1, 0, entities.world->RootTransform());
  const RenderModel& shown = *location->model.model;
  EXPECT_GT(shown.highlightColour[3], 0.0f) << "the flash did not outline the location's model";
  const HighlightStyle& style = ProcessHighlightStyles().styles[5];
  EXPECT_EQ(shown.highlightMode, style.width * (1.0f + std::max(location->frameMark, 0.0f)));
  settings.Set(GraphicsSettingId::EntityHighlights, highlights);
}

}  // namespace
}  // namespace hlx
