// The option menu's hosts in the running client: the menu host answers the
// client's own state (the scripts' interface rectangle and option-default
// pair, the arrow as the default cursor, the menu indicator, the modifier keys, the sprite archive, the
// selection and the definitions), the model components' sources are the
// client's with its containers, materials, sequences, workers, players and
// particles, and the world option builder's entities and scene view answer
// the actors and ground of the test world.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/client/ClientObject.h"
#include "app/init/world/EntityOverlayWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/GameViewWiring.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/models/ModelSpriteRuntime.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "app/init/models/SequenceAssetWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/input/ClientKeyboardState.h"
#include "app/input/KeyCodes.h"
#include "app/tick/Interface2D.h"
#include "app/tick/TickSubsystems.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "interface/menu/MiniMenu.h"
#include "model/node/TransformNode.h"
#include "protocol/ProtocolClient.h"
#include "renderer/core/SceneRenderer.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

// Checks in the running client that the option menu's host, the model components' sources and the
// world option entities hand back the same objects and values the client itself holds. Each test
// first waits for or asserts the parts it needs, then runs a table of named cases whose lambdas
// capture the test's locals by reference. Expected values are mostly read from the client at the
// moment of the check, so the tests follow its current state. Where a case changes the client, its
// own reset puts the state back before the next row runs.
InterfaceRuntime* RuntimeOf(ClientApplication& app) { return Inside(app).subsystems.interfaces.get(); }

// Gives an empty reference while the client's members, its entities, the protocol client or the
// local player are not there yet, so callers assert the result before using it. The player is
// found by the index the protocol holds, looked up anew on each call.
SharedRef<PlayerActor> LocalPlayerOf(ClientApplication& app) {
  if (!Inside(app).clientMembers || !Inside(app).clientMembers->entities || !Inside(app).gameProtocol.protocolClient ||
      !Inside(app).gameProtocol.protocolClient->localPlayer) {
    return {};
  }
  return Inside(app).clientMembers->entities->players.Find(
      Inside(app).gameProtocol.protocolClient->localPlayer->playerIndex);
}

TEST_F(HostCensus, TheOptionMenusHostAnswersTheClientsOwnState) {
  InterfaceRuntime* runtime = RuntimeOf(App());
  ASSERT_NE(runtime, nullptr);
  MiniMenuHost& host = runtime->Menu().Menu().Host();
  InterfaceManager& manager = runtime->Manager();
  ASSERT_TRUE(Members().clientObject);
  ClientKeyboardState& keyboard = Members().clientObject->keyboard;

  // A row runs as set, holds, reset. Rows that merely compare the host with the client leave set
  // and reset empty.
  struct Case {
    const char* what;
    std::function<void()> set;  // changes the client's state
    std::function<bool()> holds;  // the host answers the change
    std::function<void()> reset;
  };
  const Case cases[] = {
      {"the scripts' interface rectangle admits the clicks",
       [&] {
         // Four different values, so a host that swapped two sides or returned one of them twice
         // would fail the row.
         int32_t* r = runtime->Record().rect;
         r[0] = 4, r[1] = 5, r[2] = 60, r[3] = 70;
       },
       [&] {
         // Starting from 0 makes a host that writes nothing fail, since 4, 5, 60 and 70 are
         // expected.
         int32_t x = 0, y = 0, w = 0, h = 0;
         host.InputRectangle(x, y, w, h);
         return x == 4 && y == 5 && w == 60 && h == 70;
       },
       [&] {
         for (int32_t& side : runtime->Record().rect) side = 0;
       }},
      {"an entity option's default cursor is the option-default pair's second value",
       [&] {
         // The two values differ so that an answer taken from the first of the pair, 11, is told
         // apart from the expected 22.
         manager.optionDefaultPair[0] = 11;
         manager.optionDefaultPair[1] = 22;
       },
       [&] { return host.DefaultOptionCursor() == 22; },
       [&] { manager.optionDefaultPair[0] = manager.optionDefaultPair[1] = 0; }},
      {"an entry's default cursor is the arrow", [] {}, [&] { return host.DefaultCursor() == -1; }, [] {}},
      {"the menu indicator is the client's", [&] { host.SetMenuIndicator(true); },
       [&] { return runtime->Menu().MenuIndicator(); }, [&] { host.SetMenuIndicator(false); }},
      {"alt is bit 2 of the modifier flags", [&] { keyboard.modifiers = kModifierAlt; },
       [&] { return host.ModifierFlag(); }, [&] { keyboard.modifiers = 0; }},
      {"shift and control are not bit 2", [&] { keyboard.modifiers = kModifierShift | kModifierCtrl; },
       [&] { return !host.ModifierFlag(); }, [&] { keyboard.modifiers = 0; }},
      {"the selection is the manager's", [] {},
       [&] {
         // No selection is made here: whatever selection the manager has at this moment must match
         // in these four fields.
         const MenuSelection s = host.Selection();
         return s.active == manager.SelectionActive() && s.targetMask == manager.TargetMask() &&
                s.selectedUid == manager.SelectedUid() && s.cursor == manager.CursorId();
       },
       [] {}},
      {"no drag and no press gesture: clicks are not deferred", [] {},
       [&] { return !manager.DragActive() && !host.ClickDeferred(); }, [] {}},
      {"the language and the tick are the client's", [] {},
       [&] {
         return host.TickCount() == runtime->TickCount() && host.ClientState() == Inside(App()).clientState.Get();
       },
       [] {}},
  };
  // The check is an EXPECT, not an ASSERT, so a failing row still reaches its reset and the rows
  // after it start from restored state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    EXPECT_TRUE(c.holds());
    c.reset();
  }
  EXPECT_FALSE(runtime->Menu().MenuIndicator());
  // The sides start at 1 so that a host leaving them unwritten is caught. The OR below is 0 only
  // when the four are 0; the rectangle set earlier would give 4 | 5 | 60 | 70 = 127.
  int32_t x = 1, y = 1, w = 1, h = 1;
  host.InputRectangle(x, y, w, h);
  EXPECT_EQ(x | y | w | h, 0) << "cleared: every click is admitted again";

  // The sprites are the sprite archive's, as the overlays draw them: the
  // markup image sheet (sprite 1 of the test world) once it is loaded.
  MenuSprite expected;
  // Runs the client until the sprite can be answered, which also fills `expected`. The host is
  // asked afterwards, so a sprite still loading does not count as a mismatch.
  ASSERT_TRUE(Client().RunUntil([&] { return ClientSpriteOf(Inside(App()).rendering, 1, expected); }, 20));
  const SharedRef<MenuSprite> sprite = host.FindSprite(1);
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->texture, expected.texture);
  EXPECT_EQ(sprite->width, expected.width);
  // Equal widths alone would also hold for two empty sprites of width 0.
  EXPECT_GT(sprite->width, 0);
  EXPECT_FALSE(host.FindSprite(-1)) << "no sprite for -1";

  // What the client has no data for answers "none" (said once on the debug output).
  EXPECT_FALSE(host.OpenOnSelect());
  EXPECT_FALSE(host.AlwaysOpen());
  EXPECT_FALSE(host.MarkerSprite());
  EXPECT_EQ(host.IconSprite(0), -1);
  EXPECT_TRUE(host.ItemIcons(0).empty());
  // The test world holds no parameter definitions: no target rule.
  EXPECT_EQ(host.TargetRule(-1), nullptr);
  // A non-negative id is tried too, so the null answer is not just the one given for -1.
  EXPECT_EQ(host.TargetRule(0x7FFF), nullptr);
}

TEST_F(HostCensus, ModelComponentsReadTheClientsOwnSources) {
  InterfaceRuntime* runtime = RuntimeOf(App());
  ASSERT_NE(runtime, nullptr);
  // The model sprite runtime may still be null at first, so frames are run until it exists and
  // only then is it dereferenced.
  ASSERT_TRUE(Client().RunUntil([&] { return runtime->ModelSpriteRuntimeOrNull() != nullptr; }, 20));
  ModelSpriteRuntime& sprites = *runtime->ModelSpriteRuntimeOrNull();
  ClientModelSources& sources = sprites.Sources();
  // The particle source serves as the sign that the sources have been filled; the rows below
  // compare against the renderer fetched after this wait.
  ASSERT_TRUE(Client().RunUntil([&] { return sources.particles != nullptr; }, 20)) << "no draw with a renderer yet";
  SceneRenderer* renderer = ClientRenderer(App());
  ASSERT_NE(renderer, nullptr);
  TickAssetPool* assets = Inside(App()).subsystems.assets.get();
  ASSERT_NE(assets, nullptr);

  struct Case {
    const char* what;
    std::function<bool()> holds;
  };
  const Case cases[] = {
      {"the item containers are the client's",
       [&] { return sources.containers == Inside(App()).itemContainers.get(); }},
      {"the materials are the client's",
       [&] { return sources.materials == Inside(App()).rendering.materialContext.get(); }},
      {"builds wait only while the materials are still to come",
       [&] {
         // Builds are expected to be allowed with no material context, or with one that is not
         // waiting; a context that is still waiting must hold them back.
         return sources.ModelBuildAllowed() ==
                (!Inside(App()).rendering.materialContext || !Inside(App()).rendering.materialContext->Waiting());
       }},
      {"the sequences are the entities'",
       [&] {
         // The null test comes first so that two missing sources do not pass as equal. The cast
         // brings the entities' pointer to the interface type the sources return.
         return sources.Sequences() != nullptr && sources.Sequences() == static_cast<SequenceAssetSource*>(Members().entities->sequenceAssets.get());
       }},
      {"the workers are the asset pool's",
       [&] { return sources.Workers() != nullptr && sources.Workers() == assets->WorkerPool(); }},
      {"the particles are the scene renderer's", [&] { return sources.Particles() == &renderer->particleContext; }},
      {"the animation clock is the frame clock",
       [&] {
         // The function and the nanosecond value must agree between two reads in one row, so the
         // clock has to stand still within a frame. A tick is 20,000,000 ns, rounded down:
         // 50,000,000 ns is tick 2.
         const ModelComponentSources::ClockFunction clock = sources.AnimationClock();
         return clock != nullptr && clock() == sources.AnimationClockNs() &&
                sources.AnimationTick() == static_cast<int32_t>(sources.AnimationClockNs() / 20000000u);
       }},
      {"the local player is the entity of id -1",
       [&] {
         // Existence is not enough: the entity must also be marked as the local player and carry
         // an appearance.
         const ModelComponentEntity local = sources.FindEntity(-1);
         return local.exists && local.localPlayer && !local.appearance.empty();
       }},
      {"no player stands at index 2047", [&] { return !sources.FindEntity(2047).exists; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.holds());
  }
}

TEST_F(HostCensus, TheWorldOptionsReadTheClientsActorsAndGround) {
  InterfaceRuntime* runtime = RuntimeOf(App());
  ASSERT_NE(runtime, nullptr);
  SharedRef<PlayerActor> player = LocalPlayerOf(App());
  ASSERT_TRUE(player);
  // The world box read below needs a transform that already has bounds, so frames are run until
  // the flag is set.
  ASSERT_TRUE(Client().RunUntil(
      [&] { return player->transform != nullptr && (player->transform->Flags() & TransformNode::kHasBounds) != 0; },
      20));
  ActorMenuEntity entity{SharedRef<Actor>(player)};
  // No frame is run after this point, so the box and the centre the entity reports belong to the
  // same moment.
  const Aabb& box = TransformNode::GetWorldBounds(player->transform);
  // These are output arguments for the rows below, declared ahead of the table because its lambdas
  // capture them by reference.
  Vector3 centre;
  MenuPlayerInfo info;
  MenuNpcInfo npc;
  std::vector<int32_t> items;
  int32_t id = 0, tileX = 0, tileZ = 0;

  struct Case {
    const char* what;
    std::function<bool()> holds;
  };
  const Case cases[] = {
      {"the node is the actor", [&] { return entity.Node().get() == player.get(); }},
      {"the plane is the actor's level", [&] { return entity.Plane() == player->level; }},
      {"stacked is the tile tally's flag", [&] { return entity.Stacked() == (player->drawSuppressed != 0); }},
      {"the bounds centre is the world box's",
       [&] {
         // BoundsCentre runs first and fills `centre`; the comparisons are skipped if it answers
         // false. The expected centre is halfway on each axis, so 100 to 300 gives 200, within
         // 0.001 for float rounding.
         return entity.BoundsCentre(centre) && std::fabs(centre.x - (box.min.x + box.max.x) * 0.5f) < 1e-3f &&
                std::fabs(centre.y - (box.min.y + box.max.y) * 0.5f) < 1e-3f &&
                std::fabs(centre.z - (box.min.z + box.max.z) * 0.5f) < 1e-3f;
       }},
      {"a player has player options", [&] { return entity.PlayerInfo(info) && info.index == player->index; }},
      {"and no NPC, pile or location ones",
       [&] { return !entity.NpcInfo(npc) && !entity.PileItems(items) && entity.Location(id, tileX, tileZ) == nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.holds());
  }

  // The builder's ground is the world's: a height under the player on its
  // level, none outside the loaded squares.
  ClientGameSceneView scene(GameViewParts{
      {Inside(App()).clientMembers, Inside(App()).signInSession, Inside(App()).gameProtocol, Inside(App()).subsystems,
       Inside(App()).clientSettings, Inside(App()).runOptions, Inside(App()).cacheUpdate, Inside(App()).clientState},
      Inside(App()).rendering});
  const Vector3 at = player->GetPosition();
  // A marker value: if the call answered true without writing a height, the 12345 would remain and
  // the check below would fail.
  float height = 12345.0f;
  ASSERT_TRUE(scene.GroundHeight(player->level, at.x, at.z, height));
  EXPECT_TRUE(std::isfinite(height));
  EXPECT_NE(height, 12345.0f);
  EXPECT_FALSE(scene.GroundHeight(player->level, 1.0f, 1.0f, height)) << "square (0, 0) is not loaded";
  const CameraGround* ground = Members().world ? Members().world->Ground() : nullptr;
  ASSERT_NE(ground, nullptr);
  // A tile is 512 units wide and the division drops the remainder, so x = 1700 lies in tile 3.
  const int32_t tx = static_cast<int32_t>(at.x) / 512, tz = static_cast<int32_t>(at.z) / 512;
  // Either answer is accepted for the player's tile as long as the scene view and the world's
  // ground agree.
  EXPECT_EQ(scene.RaisesLevel(tx, tz), ground->IsBridgeTile(tx, tz));
}

}  // namespace
}  // namespace hlx
