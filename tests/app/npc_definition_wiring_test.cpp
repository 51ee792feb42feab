// NPCs take their character definitions in the running client: the values
// the actor applies, the variant a player variable selects, a changed
// definition id, a definition still loading, and the model of the main
// list built on the real asset workers and shared by every NPC of one
// definition. Definitions are decoded from opcode streams as the cache
// holds them; model files are written in the model format.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "app/init/definitions/NpcDefinitionWiring.h"
#include "assets/pool/AssetWorkerPool.h"
#include "cache/CacheTokens.h"
#include "core/buffer/ByteBuffer.h"
#include "definitions/types/ContentProviders.h"
#include "model/node/TransformNode.h"
#include "scene/actors/MovementAnimationChoice.h"
#include "tests/model/ModelFileWriter.h"
#include "tests/scene/FlatSceneOwner.h"

namespace hlx {
namespace {

using NpcFlatWorld = test::FlatSceneOwner;

// Opcode-stream writers (big-endian).
struct NpcStream {
  std::vector<uint8_t> bytes;
  NpcStream& Byte(int v) {
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  NpcStream& U16(int v) { return Byte(v >> 8).Byte(v & 0xFF); }
  NpcStream& Text(const char* s) {
    for (const char* c = s; *c != 0; ++c) Byte(*c);
    return Byte(0);
  }
  NpcStream& Smart32(int v) { return U16(v); }  // below 32768: two bytes
};

class TableNpcDefinitions final : public NpcDefinitionLookup {
 public:
  DefinitionKindKey key{9, 7};
  CharacterDefinitionProvider provider{CachePolicy::kNone, nullptr, nullptr, &key, 0, true};
  std::map<int32_t, SharedRef<CharacterDefinition>> table;
  std::vector<int32_t> loading;

  void Add(int32_t id, const std::vector<uint8_t>& stream) {
    DefinitionRef<Definition> d = provider.MakeDefinition(id);
    ByteBuffer buffer;
    buffer.Resize(stream.size());
    std::memcpy(buffer.Data(), stream.data(), stream.size());
    buffer.SetPosition(0);
    ASSERT_TRUE(IsDone(d->Decode(buffer))) << id;
    d->PostDecode();
    table[id] = StaticRefCast<CharacterDefinition>(d);
  }
  SharedRef<CharacterDefinition> Find(int32_t id, bool& pending) override {
    pending = false;
    for (int32_t l : loading) {
      if (l == id) {
        pending = true;
        return {};
      }
    }
    auto it = table.find(id);
    return it != table.end() ? it->second : SharedRef<CharacterDefinition>{};
  }
};

class TableModelFiles final : public ModelFileSource {
 public:
  std::map<int32_t, std::vector<uint8_t>> files;
  State Exists(int32_t id) override { return files.count(id) != 0 ? State::Done : State::Pending; }
  bool Fetch(int32_t id, std::vector<uint8_t>& out) override {
    auto it = files.find(id);
    if (it == files.end()) return false;
    out = it->second;
    return true;
  }
};

class NpcVariables final : public PlayerStateReader {
 public:
  std::map<int32_t, int32_t> variables;
  int32_t StatLevel(int32_t) override { return 0; }
  int32_t VariableValue(int32_t id) override { return variables[id]; }
  int32_t VarBitValue(int32_t) override { return 0; }
  bool AnyThresholdMet(int32_t) override { return false; }
};

std::vector<uint8_t> NpcModelFile(uint16_t faces) {
  test::ModelFileWriter writer;
  writer.meshes = {test::SimpleMesh(faces)};
  return writer.Bytes();
}

// A guard: name, size 2, turn value 1025, set 77, highlight category 3,
// sounds (idle 40, second six 41, other 42, first six 43; distances 6 and
// 2; volume 200), a box, two models.
std::vector<uint8_t> GuardStream() {
  NpcStream s;
  s.Byte(1).Byte(2).Smart32(500).Smart32(501);
  s.Byte(2).Text("Guard");
  s.Byte(12).Byte(2);
  s.Byte(103).U16(1025);
  s.Byte(127).U16(77);
  s.Byte(184).Byte(3);
  s.Byte(134).U16(40).U16(41).U16(42).U16(43).Byte(6);
  s.Byte(168).Byte(2);
  s.Byte(140).Byte(200);
  s.Byte(179).Byte(0x41).Byte(0x40).Byte(0x42).Byte(0x44).Byte(0x48).Byte(0x50);
  s.Byte(0);
  return s.bytes;
}

struct NpcWiringFixture {
  NpcWiringFixture() {
    models.files[500] = NpcModelFile(2);
    models.files[501] = NpcModelFile(3);
    models.files[600] = NpcModelFile(4);
  }
  SharedRef<NpcActor> MakeNpc(int32_t index, int32_t definitionId) {
    SharedRef<NpcActor> npc = NpcActor::Create(SharedRef<SceneOwner>(world), index);
    npc->SetDefinitionId(definitionId);
    return npc;
  }
  // Steps the NPC until its model is built (the asset workers finish it).
  bool StepUntilModel(NpcActor& npc) {
    for (int64_t i = 0; i < 20000000; ++i) {
      pool.Update();
      definitions.Step(npc);
      if (npc.model.model && !npc.model.request) return true;
      std::this_thread::yield();
    }
    return false;
  }

  SharedRef<NpcFlatWorld> world = MakeShared<NpcFlatWorld>();
  AssetWorkerPool pool{nullptr, nullptr, 2};
  TableNpcDefinitions lookup;
  TableModelFiles models;
  NpcVariables variables;
  ClientNpcDefinitions definitions{&lookup, &variables, [this] { return &pool; }, [this] { return &models; }};
};

TEST(NpcDefinitionWiring, TheDefinitionsValuesAsTheActorAppliesThem) {
  TableNpcDefinitions lookup;
  lookup.Add(7, GuardStream());
  bool pending = true;
  const NpcDefinitionView v = NpcViewOf(*lookup.Find(7, pending));
  EXPECT_EQ(v.name, "Guard");
  EXPECT_EQ(v.size, 2);
  EXPECT_EQ(v.turnValue, 1025);
  EXPECT_EQ(v.animationSetId, 77);
  EXPECT_EQ(v.secondaryId, 77);
  EXPECT_EQ(v.highlight.category, 3);
  EXPECT_TRUE(v.sounds.hasSounds);
  EXPECT_EQ(v.sounds.idleSound, 40);
  EXPECT_EQ(v.sounds.secondSixSound, 41);
  EXPECT_EQ(v.sounds.otherSound, 42);
  EXPECT_EQ(v.sounds.firstSixSound, 43);
  EXPECT_EQ(v.sounds.secondDistance, 6);
  EXPECT_EQ(v.sounds.firstDistance, 2);
  EXPECT_EQ(v.sounds.volume, 200);
  // The box of the opcode's example: (1, -8, 2) to (4, 0, 16).
  ASSERT_TRUE(v.hasFixedBounds);
  EXPECT_EQ(v.fixedBounds.min.x, 1.0f);
  EXPECT_EQ(v.fixedBounds.min.y, -8.0f);
  EXPECT_EQ(v.fixedBounds.max.z, 16.0f);
  // An empty definition: one tile, the default turn rate, curved steps, no sounds.
  lookup.Add(8, {0});
  const NpcDefinitionView e = NpcViewOf(*lookup.Find(8, pending));
  EXPECT_EQ(e.size, 1);
  EXPECT_EQ(e.turnValue, 32);
  EXPECT_TRUE(e.curvedSteps);
  EXPECT_EQ(e.highlight.category, 9);
  EXPECT_FALSE(e.sounds.hasSounds);
  EXPECT_FALSE(e.hasFixedBounds);
  // Opcode 93 clears the smooth movement: the NPC steps tile by tile.
  lookup.Add(9, {93, 0});
  EXPECT_FALSE(NpcViewOf(*lookup.Find(9, pending)).curvedSteps);
}

TEST(NpcDefinitionWiring, AnNpcTakesItsDefinitionAndItsModelFromTheWorkers) {
  NpcWiringFixture f;
  f.lookup.Add(7, GuardStream());
  f.lookup.loading = {7};
  SharedRef<NpcActor> npc = f.MakeNpc(5, 7);
  SharedRef<NpcActor> twin = f.MakeNpc(6, 7);
  npc->SetPosition(Vector3{1280.0f, 0.0f, 1280.0f});

  // Still loading: nothing is applied and nothing drawn.
  f.definitions.Step(*npc);
  EXPECT_FALSE(npc->hasDefinition);
  EXPECT_EQ(npc->ComputeStateByte(0, {}), 0xFFFF);

  f.lookup.loading.clear();
  ASSERT_TRUE(f.StepUntilModel(*npc));
  EXPECT_TRUE(npc->hasDefinition);
  EXPECT_EQ(npc->name, "Guard");
  EXPECT_EQ(npc->size, 2);
  // Size 2 moves the NPC by half a tile so its corner stays.
  EXPECT_EQ(npc->GetPosition().x, 1536.0f);
  EXPECT_FLOAT_EQ(npc->facing.turnRate, NpcActor::TurnRateFromValue(1025));
  EXPECT_EQ(npc->animationSetId, 77);
  EXPECT_EQ(npc->highlightDefinition.category, 3);
  EXPECT_EQ(npc->soundDefinition.idleSound, 40);
  EXPECT_EQ(npc->model.model->buildStage, 4);
  EXPECT_EQ(f.definitions.applied, 1);
  // Applied once: later steps keep the definition and the model.
  RenderModel* shown = npc->model.model.get();
  f.definitions.Step(*npc);
  EXPECT_EQ(f.definitions.applied, 1);
  EXPECT_EQ(npc->model.model.get(), shown);
  // It draws an instance of its own of the built model, over its geometry.
  const RenderModel* built = shown->instanceOf.get();
  ASSERT_NE(built, nullptr) << "the NPC draws the definition's built model object itself";
  const auto instanceOf = [](const NpcActor& n) { return n.model.model ? n.model.model->instanceOf.get() : nullptr; };

  // Another NPC of the definition has an instance of the built model at once.
  f.definitions.Step(*twin);
  EXPECT_EQ(instanceOf(*twin), built);
  EXPECT_NE(twin->model.model.get(), shown) << "each NPC draws an instance of its own";
  EXPECT_EQ(f.definitions.mainModels.PendingCount(), 0u);

  // The server's name stands over the definition's; an empty one gives it back.
  npc->updates.displayName = "Captain";
  f.definitions.Step(*npc);
  EXPECT_EQ(npc->name, "Captain");
  npc->updates.displayName.clear();
  f.definitions.Step(*npc);
  EXPECT_EQ(npc->name, "Guard");

  // The server replaces the NPC's models: its own model is built; the twin keeps the shared one.
  auto custom = std::make_shared<ActorModelCustomisation>();
  custom->serial = 77;
  custom->models = {600};
  npc->updates.customisations[0] = custom;
  ASSERT_TRUE(f.StepUntilModel(*npc));
  EXPECT_NE(instanceOf(*npc), built);
  EXPECT_EQ(instanceOf(*twin), built);
  // Its removal brings the definition's model back from the cache.
  npc->updates.customisations[0].reset();
  f.definitions.Step(*npc);
  EXPECT_EQ(instanceOf(*npc), built);

  // The fixed box of the definition stands for the model's bounds.
  npc->UpdateBounds(true);
  EXPECT_EQ(npc->boundsDirty, 0);
  EXPECT_EQ(npc->transform->localBounds.min.y, -8.0f);
}

TEST(NpcDefinitionWiring, AChangedIdOrVariableBringsTheOtherDefinition) {
  NpcWiringFixture f;
  f.lookup.Add(7, GuardStream());
  NpcStream other;
  other.Byte(1).Byte(1).Smart32(600).Byte(2).Text("Chicken").Byte(0);
  f.lookup.Add(11, other.bytes);
  // Definition 20 chooses by variable 300: 0 -> 7, 1 -> 11, any other -> -1 (none).
  NpcStream chooser;
  chooser.Byte(106).U16(65535).U16(300).Byte(1).U16(7).U16(11).Byte(0);
  f.lookup.Add(20, chooser.bytes);

  SharedRef<NpcActor> npc = f.MakeNpc(3, 20);
  ASSERT_TRUE(f.StepUntilModel(*npc));
  EXPECT_EQ(npc->name, "Guard");
  EXPECT_EQ(f.definitions.VariantOf(*npc)->Id(), 7);
  EXPECT_EQ(f.definitions.DefinitionOf(*npc)->Id(), 20);

  f.variables.variables[300] = 1;
  ASSERT_TRUE(f.StepUntilModel(*npc));
  EXPECT_EQ(npc->name, "Chicken");
  EXPECT_EQ(npc->size, 1);
  EXPECT_EQ(f.definitions.VariantOf(*npc)->Id(), 11);

  // A value past the list selects the last entry, -1: the NPC shows nothing.
  f.variables.variables[300] = 5;
  f.definitions.Step(*npc);
  EXPECT_FALSE(npc->hasDefinition);
  EXPECT_FALSE(npc->model.model);

  // The server gives the NPC another definition: the old one goes, the new one applies.
  npc->SetDefinitionId(7);
  EXPECT_FALSE(npc->hasDefinition);
  ASSERT_TRUE(f.StepUntilModel(*npc));
  EXPECT_EQ(npc->name, "Guard");
  EXPECT_EQ(f.definitions.DefinitionOf(*npc)->Id(), 7);

  // A new NPC at the same index does not inherit the old record.
  f.definitions.Prune([](int32_t, const NpcActor*) { return false; });
  EXPECT_EQ(f.definitions.DefinitionOf(*npc), nullptr);
}

TEST(NpcDefinitionWiring, NoWorkersOrModelFilesYetLeaveTheNpcWithoutAModel) {
  NpcWiringFixture f;
  NpcStream s;
  s.Byte(1).Byte(1).Smart32(999).Byte(0);  // a model the cache has not got yet
  f.lookup.Add(12, s.bytes);
  SharedRef<NpcActor> npc = f.MakeNpc(1, 12);
  for (int i = 0; i < 3; ++i) {
    f.pool.Update();
    f.definitions.Step(*npc);
  }
  EXPECT_TRUE(npc->hasDefinition);
  EXPECT_FALSE(npc->model.model);
  EXPECT_EQ(f.definitions.mainModels.PendingCount(), 0u);
  // The file arrives: the model follows.
  f.models.files[999] = NpcModelFile(2);
  ASSERT_TRUE(f.StepUntilModel(*npc));
}

TEST(NpcDefinitionWiring, MovementSoundGroupsComeFromTheAnimationSet) {
  MovementAnimationSet set;
  set.normalForward = 10;
  set.normalTurnB = 15;
  set.fastForward = 20;
  set.fastTurnB = 25;
  const auto groups = NpcSoundSequences(set);
  ASSERT_EQ(groups.size(), 12u);
  EXPECT_EQ(groups[0], 10);
  EXPECT_EQ(groups[5], 15);
  EXPECT_EQ(groups[6], 20);
  EXPECT_EQ(groups[11], 25);
  NpcSoundDefinition d;
  d.idleSound = 1;
  d.firstSixSound = 2;
  d.secondSixSound = 3;
  d.otherSound = 4;
  EXPECT_EQ(ChooseNpcSound(d, groups, 15), 2);
  EXPECT_EQ(ChooseNpcSound(d, groups, 20), 3);
  EXPECT_EQ(ChooseNpcSound(d, groups, 99), 4);
  EXPECT_EQ(ChooseNpcSound(d, groups, -1), 1);
}

}  // namespace
}  // namespace hlx
