// The graphic effect definitions as the world's projectiles and spot
// effects use them: a projectile passes its start gate once its definition,
// its model (built on the real asset workers) and its sequence are there;
// a model the archive lacks cancels the gate; a spot effect's host answers
// its definition, model and sequence. Definitions are decoded from opcode
// streams; model files are written in the model format.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "app/init/models/EffectWiring.h"
#include "app/init/models/SequenceAssetWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/WorldWiring.h"
#include "assets/pool/AssetWorkerPool.h"
#include "cache/CacheTokens.h"
#include "core/buffer/ByteBuffer.h"
#include "definitions/types/ContentProviders.h"
#include "model/node/TransformNode.h"
#include "protocol/ProtocolClient.h"
#include "scene/actors/ActorAnimation.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"
#include "tests/model/ModelFileWriter.h"
#include "tests/scene/FlatSceneOwner.h"
#include "tests/world/SequenceTestData.h"

namespace hlx {
namespace {

using EffectFlatWorld = test::FlatSceneOwner;

class TableEffects final : public EffectDefinitionLookup {
 public:
  DefinitionKindKey key{13, 8};
  GraphicEffectProvider provider{CachePolicy::kNone, nullptr, nullptr, &key, 0};
  std::map<int32_t, SharedRef<GraphicEffectDefinition>> table;
  bool ready = true;

  void Add(int32_t id, const std::vector<uint8_t>& stream) {
    DefinitionRef<Definition> d = provider.MakeDefinition(id);
    ByteBuffer buffer;
    buffer.Resize(stream.size());
    std::memcpy(buffer.Data(), stream.data(), stream.size());
    buffer.SetPosition(0);
    ASSERT_TRUE(IsDone(d->Decode(buffer))) << id;
    table[id] = StaticRefCast<GraphicEffectDefinition>(d);
  }
  bool Ready() override { return ready; }
  SharedRef<GraphicEffectDefinition> Find(int32_t id, bool& failed) override {
    auto it = table.find(id);
    failed = it == table.end();
    return failed ? SharedRef<GraphicEffectDefinition>{} : it->second;
  }
};

class EffectModelFiles final : public ModelFileSource {
 public:
  std::map<int32_t, std::vector<uint8_t>> files;
  State Exists(int32_t id) override { return files.count(id) != 0 ? State::Done : State::Failed; }
  bool Fetch(int32_t id, std::vector<uint8_t>& out) override {
    auto it = files.find(id);
    if (it == files.end()) return false;
    out = it->second;
    return true;
  }
};

// Sequences that are "loaded" once listed.
class ListedSequences final : public SequenceSource {
 public:
  std::map<int32_t, std::shared_ptr<AnimationSequence>> loaded;
  std::shared_ptr<const AnimationSequence> GetSequence(int32_t id) override {
    auto it = loaded.find(id);
    return it != loaded.end() ? it->second : nullptr;
  }
};

std::vector<uint8_t> EffectModelFile() {
  test::ModelFileWriter writer;
  writer.meshes = {test::SimpleMesh(2)};
  return writer.Bytes();
}

// Opcode 1 (model, smart32 as two bytes), opcode 2 (sequence), then the end.
std::vector<uint8_t> EffectStream(int32_t model, int32_t sequence) {
  std::vector<uint8_t> s = {1, static_cast<uint8_t>(model >> 8), static_cast<uint8_t>(model & 0xFF)};
  if (sequence != -1) {
    s.insert(s.end(), {2, static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence & 0xFF)});
  }
  s.push_back(0);
  return s;
}

struct EffectFixture {
  EffectFixture() {
    models.files[900] = EffectModelFile();
    lookup.Add(40, EffectStream(900, -1));   // static
    lookup.Add(41, EffectStream(900, 300));  // animated by sequence 300
    lookup.Add(42, EffectStream(901, -1));   // a model the archive lacks
  }
  template <typename Done>
  bool PumpUntil(Done done) {
    for (int64_t i = 0; i < 20000000; ++i) {
      pool.Update();
      if (done()) return true;
      std::this_thread::yield();
    }
    return false;
  }
  SharedRef<ProjectileNode> Projectile(int32_t graphic) {
    ProjectileLaunch launch;
    launch.graphicId = graphic;
    ProjectileNode* made = list.Add(launch, SharedRef<SceneOwner>(world));
    return made != nullptr ? list.entries.back() : SharedRef<ProjectileNode>{};
  }

  SharedRef<EffectFlatWorld> world = MakeShared<EffectFlatWorld>();
  AssetWorkerPool pool{nullptr, nullptr, 2};
  TableEffects lookup;
  EffectModelFiles models;
  ListedSequences sequences;
  ClientEffects effects{&lookup, [this] { return &pool; }, [this] { return &models; }, &sequences};
  ProjectileList list;
};

TEST(EffectWiring, TheDefinitionsValuesAsAnEffectReadsThem) {
  TableEffects lookup;
  // Model 900, sequence 300, rotation 90 degrees, restart flag, drawing off in flagged views.
  lookup.Add(7, {1, 0x03, 0x84, 2, 0x01, 0x2C, 6, 0, 90, 10, 46, 0});
  bool failed = true;
  const EffectDefinition e = EffectViewOf(*lookup.Find(7, failed));
  EXPECT_FALSE(failed);
  EXPECT_EQ(e.id, 7);
  EXPECT_EQ(e.sequenceId, 300);
  EXPECT_NEAR(e.extraYaw, 1.5707964f, 1e-5f);
  EXPECT_TRUE(e.playFlag);
  EXPECT_FALSE(e.drawInFlaggedViews);
}

TEST(EffectWiring, AProjectileStartsOnceItsModelAndSequenceAreLoaded) {
  EffectFixture f;
  SharedRef<ProjectileNode> still = f.Projectile(40);
  SharedRef<ProjectileNode> animated = f.Projectile(41);
  SharedRef<ProjectileNode> broken = f.Projectile(42);
  SharedRef<ProjectileNode> unknown = f.Projectile(77);

  f.lookup.ready = false;
  EXPECT_EQ(f.effects.Poll(*still, 1), ProjectileStart::Waiting);
  f.lookup.ready = true;

  ProjectileStart s = ProjectileStart::Waiting;
  ASSERT_TRUE(f.PumpUntil([&] { return (s = f.effects.Poll(*still, 2)) != ProjectileStart::Waiting; }));
  EXPECT_EQ(s, ProjectileStart::Ready);
  ASSERT_TRUE(still->model.model);
  EXPECT_EQ(still->model.model->buildStage, 4);
  // Another projectile of the same definition shares the built model at once.
  SharedRef<ProjectileNode> twin = f.Projectile(40);
  EXPECT_EQ(f.effects.Poll(*twin, 3), ProjectileStart::Ready);
  EXPECT_EQ(twin->model.model.get(), still->model.model.get());
  // The animated one has its model, then waits for its sequence.
  ASSERT_TRUE(f.PumpUntil([&] {
    f.effects.Poll(*animated, 3);
    return animated->model.model && !animated->model.request;
  }));
  EXPECT_EQ(f.effects.Poll(*animated, 4), ProjectileStart::Waiting);
  f.sequences.loaded[300] = std::make_shared<AnimationSequence>();
  EXPECT_EQ(f.effects.Poll(*animated, 5), ProjectileStart::Ready);
  // A model the archive lacks cancels the gate: the pass removes it at its end.
  EXPECT_EQ(f.effects.Poll(*broken, 5), ProjectileStart::Failed);
  // An unknown definition never starts either.
  EXPECT_EQ(f.effects.Poll(*unknown, 6), ProjectileStart::Waiting);
}

TEST(EffectWiring, AProjectileWaitsForItsOwnSequenceInstance) {
  EffectFixture f;
  test::TestSequenceSource sequences;
  f.effects.sequenceAssets = &sequences;
  f.lookup.Add(43, EffectStream(900, 3));  // sequence 3 of the world's sequences
  SharedRef<ProjectileNode> animated = f.Projectile(43);
  sequences.ready = false;
  ASSERT_TRUE(f.PumpUntil([&] {
    f.effects.Poll(*animated, 1);
    return animated->model.model && !animated->model.request;
  }));
  EXPECT_EQ(f.effects.Poll(*animated, 2), ProjectileStart::Waiting);  // the definitions are not ready
  EXPECT_EQ(f.effects.WaitingProjectileSequences(), 1u);
  sequences.ready = true;
  ProjectileStart s = ProjectileStart::Waiting;
  ASSERT_TRUE(f.PumpUntil([&] { return (s = f.effects.Poll(*animated, 3)) != ProjectileStart::Waiting; }));
  EXPECT_EQ(s, ProjectileStart::Ready);
  ASSERT_TRUE(sequences.assets[3]);
  EXPECT_EQ(sequences.assets[3]->set->PendingCount() + sequences.assets[3]->set->CachedCount(), 1u);
  EXPECT_EQ(f.effects.WaitingProjectileSequences(), 0u);  // a ready gate lets its instance go

  // A projectile that stops being polled lets its instance go too.
  f.lookup.Add(44, EffectStream(900, 77));  // a sequence the definitions do not have
  SharedRef<ProjectileNode> stuck = f.Projectile(44);
  ASSERT_TRUE(f.PumpUntil([&] {
    f.effects.Poll(*stuck, 4);
    return stuck->model.model && !stuck->model.request;
  }));
  EXPECT_EQ(f.effects.WaitingProjectileSequences(), 1u);
  EXPECT_EQ(f.effects.Poll(*animated, 10), ProjectileStart::Ready);
  EXPECT_EQ(f.effects.WaitingProjectileSequences(), 0u);
  f.pool.Stop();
}

TEST(EffectWiring, ASpotEffectLoadsThroughTheHostAndItsSequenceEndsIt) {
  EffectFixture f;
  f.effects.spotEffects.map = SharedRef<SceneOwner>(f.world);
  SpotEffectPlacement at{2560, 0, 2560, 0.0f, 0};
  std::unique_ptr<TimedObject> made = f.effects.spotEffects.Make(SpotEffectRecord(at, 41, 0, 0), f.world->root);
  ASSERT_TRUE(made);
  auto* spot = dynamic_cast<SpotEffectObject*>(made.get());
  ASSERT_NE(spot, nullptr);
  const SharedRef<AnimatedEffect>& e = spot->Effect();
  uint32_t tick = 1;
  ASSERT_TRUE(f.PumpUntil([&] {
    made->Tick(tick++);
    return e->hasModel;
  }));
  EXPECT_EQ(e->definition.sequenceId, 300);
  EXPECT_FALSE(e->loaded) << "its sequence is not loaded yet";
  auto sequence = std::make_shared<AnimationSequence>();
  sequence->totalLength = 5;
  f.sequences.loaded[300] = sequence;
  made->Tick(tick++);
  EXPECT_TRUE(e->loaded);
  EXPECT_TRUE(e->started);
  EXPECT_FALSE(made->IsFinished());
  for (int i = 0; i < 5; ++i) made->Tick(tick++);
  EXPECT_TRUE(made->IsFinished());

  // A definition whose model the archive lacks finishes the object at once.
  std::unique_ptr<TimedObject> broken = f.effects.spotEffects.Make(SpotEffectRecord(at, 42, 0, 0), f.world->root);
  ASSERT_TRUE(broken);
  broken->Tick(1);
  EXPECT_TRUE(broken->IsFinished());
}

class EffectWiringApp final : public ClientApplication {
 public:
  explicit EffectWiringApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

TEST(EffectWiring, TheClientInitJoinsTheDefinitionsEffectsAndTimedObjects) {
  ManualClock clock;
  EffectWiringApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers && Inside(app).clientMembers->entities && Inside(app).clientMembers->world);
  ClientEntities& entities = *Inside(app).clientMembers->entities;
  ASSERT_TRUE(entities.npcDefinitions);
  ASSERT_TRUE(entities.effects);
  EXPECT_EQ(entities.effects->spotEffects.map.get(), entities.world.get());
  ASSERT_TRUE(entities.sequenceAssets);  // the projectiles' gates wait on sequence instances over it
  EXPECT_EQ(entities.effects->sequenceAssets, static_cast<SequenceAssetSource*>(entities.sequenceAssets.get()));
  EXPECT_FALSE(entities.sequenceAssets->Ready());  // no definitions yet
  ASSERT_TRUE(Inside(app).gameProtocol.protocolClient);
  EntityWorld& packets = Inside(app).gameProtocol.protocolClient->entities;
  EXPECT_EQ(packets.timedObjects, &Inside(app).clientMembers->world->timedObjects);
  EXPECT_EQ(packets.timedObjectFactory, &entities.effects->spotEffects);
  // No definitions yet: an NPC waits without a definition, nothing breaks.
  SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(entities.world), 3);
  npc->SetDefinitionId(4);
  entities.npcDefinitions->Step(*npc);
  EXPECT_FALSE(npc->hasDefinition);
  npc = SharedRef<NpcActor>{};
  app.ReleaseClientMembers();
  EXPECT_EQ(packets.timedObjects, nullptr);
}

}  // namespace
}  // namespace hlx
