// The world update's loading percentage over what stands in the scene: the
// near squares count one each, and every actor under the scene's root that
// the load flags weigh counts with the share of its model that is ready. A
// model still building keeps the percentage below 100; a built model, or a
// build that failed, lets it reach 100.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scene/actors/Actor.h"
#include "tests/scene/DecodedTestModel.h"
#include "tests/scene/FlatSceneOwner.h"
#include "world/update/World.h"

namespace hlx {
namespace {

// The world the actors stand in: the flat test world, with the load flags
// the test sets and a frame time past the start.
class LoadingSceneOwner : public test::FlatSceneOwner {
 public:
  uint32_t GetLoadFlags() override { return loadFlags; }
  uint64_t FrameTimeNs() override { return 1000000000ull; }

  uint32_t loadFlags = 0;
};

// A model build as the asset pool runs it: pending until the test finishes
// it with a model or completes it with an error.
class ModelBuild : public AssetRequest {
 public:
  ModelBuild() : AssetRequest(kAssetJobModelBuild, 0) {}
  const AssetStatus& Poll(ArchiveSet*, AssetDefinitionContext*) override { return kAssetPending; }
  SharedRef<AssetJob> CreateJob() override { return {}; }
  void FinishWith(const SharedRef<RenderModel>& model) {
    auto built = MakeShared<BuiltModel>();
    built->model = model;
    built->level = model->buildStage;
    result = built;
    error.store(kAssetErrorNone);
    state.store(kAssetStateFinished);
  }
};

// The texture manager's answer for the test's texture ids.
class LoadedTextures : public TextureLoadQuery {
 public:
  bool TextureLoaded(int32_t id) override { return loaded.count(id) != 0; }
  std::set<int32_t> loaded;
};

// A model as its build leaves it once done: decoded, at its last stage.
SharedRef<RenderModel> BuiltTestModel() {
  SharedRef<RenderModel> model = test::DecodedTestModel(1);
  model->buildStage = 4;
  return model;
}

constexpr float kFocus[3] = {5 * 32768.0f + 20000, 0.0f, 5 * 32768.0f + 20000};

struct Rig {
  SharedRef<LoadingSceneOwner> scene = MakeShared<LoadingSceneOwner>();
  std::unique_ptr<World> world;
  Rig() {
    WorldServices services;
    services.sceneOwner = SharedRef<SceneOwner>(scene);
    world = std::make_unique<World>(services, 0, 0, 20, 20, 0, 0);
  }
  int32_t Step() { return world->Update(1, kFocus, world->viewFlags); }
};

// A decoded model whose meshes wait for one texture of the given id.
SharedRef<RenderModel> ModelWaitingFor(LoadedTextures& textures, int32_t textureId) {
  SharedRef<RenderModel> model = BuiltTestModel();
  EXPECT_FALSE(model->meshes.empty());
  auto set = std::make_shared<TextureSet>();
  set->textureManager = &textures;
  MeshTextureBinding binding;
  binding.textureIds[0] = textureId;
  set->bindings.push_back(binding);
  model->textureSets.push_back(set);
  return model;
}

TEST(WorldLoadProgress, WithNothingWeighedTheSquaresAloneGiveTheAnswer) {
  Rig rig;
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(rig.scene), 1);
  npc->AttachToScene(rig.scene->root);
  npc->model.request = SharedRef<AssetRequest>(MakeShared<ModelBuild>());
  // No load flag asks for NPCs: the building model weighs nothing.
  EXPECT_EQ(rig.Step(), 100);
  EXPECT_EQ(rig.world->loadingPercent, 100);
}

// One NPC among the nine near squares: while its model builds it holds the
// percentage at 9 of 10; each way its build can end lets it reach 100.
TEST(WorldLoadProgress, AnActorsModelHoldsThePercentageUntilItsBuildEnds) {
  struct Case {
    std::string name;
    uint32_t flags;
    int32_t actorKind;  // 1: NPC (flag 0x02), 2: player (flag 0x01)
    int32_t ending;     // 0: finished with a model, 1: failed, 2: cancelled
  };
  const std::vector<Case> cases = {
      {"npc built", 0x02, 1, 0},         {"npc failed", 0x02, 1, 1},
      {"npc cancelled", 0x02, 1, 2},     {"player built", 0x01, 2, 0},
      {"player with textures", 0x09, 2, 0}, {"npc with materials", 0x12, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.scene->loadFlags = c.flags;
    SharedRef<Actor> actor;
    if (c.actorKind == 1) {
      actor = SharedRef<Actor>(NpcActor::Create(SharedRef<SceneOwner>(rig.scene), 3));
    } else {
      actor = SharedRef<Actor>(PlayerActor::Create(SharedRef<SceneOwner>(rig.scene), 3));
    }
    ASSERT_TRUE(actor);
    TransformNode::AddChild(rig.scene->root, actor->transform);
    // As a definition's model build leaves the handle: the model being
    // built, not yet at its last stage, beside its request.
    auto build = MakeShared<ModelBuild>();
    actor->model.model = MakePooledModel();
    actor->model.request = SharedRef<AssetRequest>(build);
    actor->model.expectedLevel = 4;

    EXPECT_EQ(actor->GetLoadProgress(), 0.0f);
    EXPECT_EQ(rig.Step(), 90);  // nine squares done, the actor's one share not
    EXPECT_EQ(rig.Step(), 90) << "nothing finishes by itself";

    if (c.ending == 0) {
      build->FinishWith(BuiltTestModel());
      ASSERT_TRUE(actor->model.Poll());
    } else {
      if (c.ending == 1) build->Complete(kAssetErrorFailed);
      if (c.ending == 2) build->Cancel();
      EXPECT_EQ(actor->GetLoadProgress(), 1.0f) << "before the handle takes the end";
      EXPECT_FALSE(actor->model.Poll());
    }
    EXPECT_EQ(actor->GetLoadProgress(), 1.0f);
    EXPECT_EQ(rig.Step(), 100);
    EXPECT_EQ(rig.world->loadingPercent, 100);
    TransformNode::Detach(actor->transform);
  }
}

// A model whose textures are still arriving counts as not ready; once the
// texture manager has them the world is done.
TEST(WorldLoadProgress, TexturesStillArrivingKeepTheActorUnfinished) {
  Rig rig;
  rig.scene->loadFlags = 0x02 | 0x08;
  LoadedTextures textures;
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(rig.scene), 4);
  npc->AttachToScene(rig.scene->root);
  npc->model.model = ModelWaitingFor(textures, 77);

  EXPECT_EQ(npc->GetLoadProgress(), 0.0f);
  EXPECT_EQ(rig.Step(), 90);
  textures.loaded.insert(77);
  EXPECT_EQ(npc->GetLoadProgress(), 1.0f);
  EXPECT_EQ(rig.Step(), 100);
  TransformNode::Detach(npc->transform);
}

// Actors weigh their shares in the sum, whether the handle holds the model
// being built or only its request; an actor with no model to wait for
// counts as done.
TEST(WorldLoadProgress, SharesOfSeveralActorsAddUp) {
  Rig rig;
  rig.scene->loadFlags = 0x01 | 0x02;
  std::vector<SharedRef<Actor>> actors;
  for (int32_t i = 0; i < 3; ++i) actors.push_back(SharedRef<Actor>(NpcActor::Create(SharedRef<SceneOwner>(rig.scene), 10 + i)));
  actors.push_back(SharedRef<Actor>(PlayerActor::Create(SharedRef<SceneOwner>(rig.scene), 5)));
  std::vector<SharedRef<ModelBuild>> builds;
  for (const SharedRef<Actor>& a : actors) TransformNode::AddChild(rig.scene->root, a->transform);
  for (size_t i = 0; i < 2; ++i) {
    builds.push_back(MakeShared<ModelBuild>());
    actors[i]->model.request = SharedRef<AssetRequest>(builds.back());
    actors[i]->model.expectedLevel = 4;
  }
  // 9 squares + 4 actors, two of them building: 11 of 13 done.
  EXPECT_EQ(rig.Step(), 84);
  builds[0]->FinishWith(BuiltTestModel());
  ASSERT_TRUE(actors[0]->model.Poll());
  EXPECT_EQ(rig.Step(), 92);  // 12 of 13
  builds[1]->Complete(kAssetErrorFailed);
  EXPECT_EQ(rig.Step(), 100);
  for (const SharedRef<Actor>& a : actors) TransformNode::Detach(a->transform);
}

}  // namespace
}  // namespace hlx
