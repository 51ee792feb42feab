// Entities that share one model, found in the window each at its own place:
// the local game's visitor wears the local player's look, so both players
// draw the one model the appearance cache gives that look, and the game
// peer's crowd brings three NPCs of one definition (tools/gamepeer). The pixels that
// change when one of them alone is left out of the world frame lie round
// its own projected place (worked out from the camera's eye, the point it
// looks at and its field of view, tests/app/CameraProjection.h), not round
// the other's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/init/world/EntityWiring.h"
#include "app/init/world/WorldWiring.h"
#include "camera/CameraSystem.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "scene/actors/Actor.h"
#include "tests/app/CameraProjection.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/SquareLight.h"
#include "tests/app/WorldShot.h"
#include "world/update/World.h"

namespace hlx {
namespace {

// A client of its own, in a world whose visitor comes and goes
// (tools/localgame --play visitor: index 12, every 40 ticks).
class HostCensusSharedModels : public HostCensus {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY") == nullptr) return;
    client_ = new test::InWorldClient();
    client_->window = test::kSmallTestWindow;
    started_ = client_->Start(why_, "visitor", true, test::TestWorldMotion::kMoving);
  }
};

constexpr int32_t kVisitorIndex = 12;
// The crowd's NPCs (tools/gamepeer/gamepeer.py, CROWD_NPCS).
constexpr int32_t kCrowdNpcs[] = {0x0110, 0x0111, 0x0112};

// Where the pixels that differ between two shots lie.
struct Changed {
  int32_t count = 0, near = 0;  // all of them, those within the radius
};

Changed ChangedAround(const test::WorldFrameShot& a, const test::WorldFrameShot& b, int32_t cx, int32_t cy, double radius) {
  Changed c;
  for (int32_t y = 0; y < a.height; ++y) {
    for (int32_t x = 0; x < a.width; ++x) {
      int32_t d = 0;
      for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(a.At(x, y, k) - b.At(x, y, k)));
      if (d <= 24) continue;
      ++c.count;
      const double dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy <= radius * radius) ++c.near;
    }
  }
  return c;
}

TEST_F(HostCensusSharedModels, PlayersOfOneLookAndNpcsOfOneDefinitionAreEachDrawnAtTheirOwnPlace) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  CameraSystem* cameras = Members().cameraSystem.get();
  ASSERT_NE(cameras, nullptr);
  cameras->Reset(false);
  PlayerActorTable& players = Members().entities->players;
  const SharedRef<PlayerActor>& local =
      players.Find(Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
  ASSERT_TRUE(local);
  ASSERT_TRUE(Client().ServerSendsScenario("crowd"));
  NpcTable& npcs = Members().entities->npcs;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        for (int32_t index : kCrowdNpcs) {
          if (!npcs.Find(index)) return false;
        }
        return true;
      },
      60))
      << "the crowd never came";
  // The crowd's models built and their textures in: a loaded machine builds
  // them a while after the NPCs come.
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        for (int32_t index : kCrowdNpcs) {
          const SharedRef<NpcActor>& npc = npcs.Find(index);
          RenderModel* m = npc ? npc->model.model.get() : nullptr;
          if (m == nullptr || m->buildStage < 4 || (!m->meshes.empty() && !m->TexturesReady())) return false;
        }
        return true;
      },
      60))
      << "the crowd's models were never built";
  // The light of the squares they stand on settled: the NPCs' yellow-green
  // stands out from the ground by a small margin, which a model drawn in the
  // default light before its square's capture came in does not keep.
  World& lit = *Members().world->Get();
  const auto settledUnder = [&](const Actor& a) {
    return test::SquareLightSettled(lit, static_cast<int32_t>(a.tickPosition[0]) / World::kSquareUnits,
                                    static_cast<int32_t>(a.tickPosition[2]) / World::kSquareUnits);
  };
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        for (int32_t index : kCrowdNpcs) {
          const SharedRef<NpcActor>& npc = npcs.Find(index);
          if (!npc || !settledUnder(*npc)) return false;
        }
        return settledUnder(*local);
      },
      120))
      << "the light of the squares the crowd stands on never settled";
  // The visitor in view, its steps walked: it stands still for a second.
  float lastX = 0.0f, lastZ = 0.0f;
  auto still = std::chrono::steady_clock::now();
  const bool standing = Client().RunUntil(
      [&] {
        const SharedRef<PlayerActor>& visitor = players.Find(kVisitorIndex);
        const auto now = std::chrono::steady_clock::now();
        if (!visitor) {
          still = now;
          return false;
        }
        if (visitor->tickPosition[0] != lastX || visitor->tickPosition[2] != lastZ) {
          lastX = visitor->tickPosition[0];
          lastZ = visitor->tickPosition[2];
          still = now;
        }
        return now - still > std::chrono::milliseconds(1200) && settledUnder(*visitor);
      },
      120);
  ASSERT_TRUE(standing) << "the visitor never stood in view";
  const SharedRef<PlayerActor>& visitor = players.Find(kVisitorIndex);
  ASSERT_TRUE(visitor);
  test::CameraProjection camera;
  ASSERT_TRUE(camera.From(App()));
  struct Placed {
    std::string name;
    Actor* actor;
    int32_t x = 0, y = 0;
    double radius = 0.0;
  };
  std::vector<Placed> placed = {{"the local player", local.get()}, {"the visitor", visitor.get()}};
  for (int32_t index : kCrowdNpcs) {
    const SharedRef<NpcActor>& npc = npcs.Find(index);
    ASSERT_TRUE(npc) << "NPC " << index << " left";
    placed.push_back({"NPC " + std::to_string(index), npc.get()});
  }
  World& world = *Members().world->Get();
  for (Placed& p : placed) {
    const float px = p.actor->tickPosition[0], pz = p.actor->tickPosition[2];
    int32_t ground = 0;
    ASSERT_TRUE(world.GroundHeightAt(p.actor->level, static_cast<int32_t>(px), static_cast<int32_t>(pz), ground));
    ASSERT_TRUE(camera.Window(px, ground + 128.0, pz, p.x, p.y))
        << p.name << " is out of view: at tile " << static_cast<int32_t>(px) / 512 - 50 * 64 << ", "
        << static_cast<int32_t>(pz) / 512 - 50 * 64 << " of square (50, 50), the local player at "
        << static_cast<int32_t>(local->tickPosition[0]) / 512 - 50 * 64 << ", "
        << static_cast<int32_t>(local->tickPosition[2]) / 512 - 50 * 64;
    // A tile round it, as the window shows it there.
    int32_t ex = 0, ey = 0;
    ASSERT_TRUE(camera.Window(px + camera.right[0] * 512.0, ground + 128.0, pz + camera.right[2] * 512.0, ex, ey, 5.0));
    p.radius = std::hypot(ex - p.x, ey - p.y);
  }
  for (size_t i = 0; i < placed.size(); ++i) {
    for (size_t j = i + 1; j < placed.size(); ++j) {
      const double apart = std::hypot(placed[i].x - placed[j].x, placed[i].y - placed[j].y);
      ASSERT_GT(apart, std::max(placed[i].radius, placed[j].radius))
          << placed[i].name << " and " << placed[j].name << " stand too close in the window to tell apart";
    }
  }
  const test::WorldFrameShot both = test::DrawWorldShot(App(), "shared-both");
  ASSERT_FALSE(both.pixels.empty());
  for (Placed& p : placed) {
    const uint8_t suppressed = p.actor->drawSuppressed;
    p.actor->drawSuppressed = 1;
    const test::WorldFrameShot without = test::DrawWorldShot(App(), "shared-without-" + p.name);
    p.actor->drawSuppressed = suppressed;
    ASSERT_EQ(without.pixels.size(), both.pixels.size());
    const Changed c = ChangedAround(both, without, p.x, p.y, p.radius);
    EXPECT_GE(c.count, 40) << p.name << " left out changes nothing: it was not drawn on its own";
    EXPECT_GE(c.near * 10, c.count * 8) << p.name << " left out: of " << c.count << " changed pixels only " << c.near
                                        << " lie round its place (" << p.x << ", " << p.y << ")";
  }
}

// Players of one look and NPCs of one definition each draw an instance of
// their own that shares the built geometry: meshes of their own, each with
// its own pose, posed by the actor's own animation player when it has one,
// so one walking and one standing are not drawn in one pose (with one model
// shared, the last actor to attach its player posed them all, and one that
// let its player go left them all unposed).
TEST_F(HostCensusSharedModels, ActorsOfOneLookEachDrawTheirOwnInstancePosedByTheirOwnPlayer) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  PlayerActorTable& players = Members().entities->players;
  NpcTable& npcs = Members().entities->npcs;
  const auto crowdHere = [&] {
    for (int32_t index : kCrowdNpcs) {
      const SharedRef<NpcActor>& npc = npcs.Find(index);
      RenderModel* m = npc ? npc->model.model.get() : nullptr;
      if (m == nullptr || m->buildStage < 4) return false;
    }
    return true;
  };
  if (!crowdHere()) {
    ASSERT_TRUE(Client().ServerSendsScenario("crowd"));
  }
  ASSERT_TRUE(Client().RunUntil(crowdHere, 60)) << "the crowd's models were never built";
  const int32_t localIndex = Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex;
  const auto playersHere = [&] {
    const SharedRef<PlayerActor>& visitor = players.Find(kVisitorIndex);
    const SharedRef<PlayerActor>& local = players.Find(localIndex);
    return visitor && local && visitor->model.model && local->model.model;
  };
  ASSERT_TRUE(Client().RunUntil(playersHere, 120)) << "the visitor never came with its model";
  // A few frames more, for every actor's animator to attach its player;
  // the actors walk meanwhile, and may step out of view and back: the
  // actors looked at below are all there after the last frame.
  Client().RunFor(500);
  ASSERT_TRUE(Client().RunUntil([&] { return playersHere() && crowdHere(); }, 60))
      << "the visitor or the crowd left and never came back";
  struct Group {
    const char* what;
    std::vector<Actor*> actors;
  };
  Group groups[] = {{"the players of one look", {players.Find(localIndex).get(), players.Find(kVisitorIndex).get()}},
                    {"the NPCs of one definition", {}}};
  for (int32_t index : kCrowdNpcs) groups[1].actors.push_back(npcs.Find(index).get());
  for (const Group& group : groups) {
    SCOPED_TRACE(group.what);
    ASSERT_NE(group.actors[0], nullptr);
    const RenderModel* first = group.actors[0]->model.model.get();
    ASSERT_NE(first, nullptr);
    ASSERT_FALSE(first->meshes.empty());
    for (size_t i = 0; i < group.actors.size(); ++i) {
      ASSERT_NE(group.actors[i], nullptr) << "actor " << i;
      const Actor& actor = *group.actors[i];
      const RenderModel* model = actor.model.model.get();
      ASSERT_NE(model, nullptr);
      if (i > 0) {
        EXPECT_NE(model, first) << "actor " << i << " draws the first one's model object";
        ASSERT_EQ(model->meshes.size(), first->meshes.size());
        for (size_t k = 0; k < model->meshes.size(); ++k) {
          EXPECT_NE(model->meshes[k].get(), first->meshes[k].get()) << "actor " << i << " shares mesh " << k;
          EXPECT_EQ(model->meshes[k]->geometry.get(), first->meshes[k]->geometry.get())
              << "actor " << i << " mesh " << k << " does not share the built geometry";
        }
      }
      const ModelAnimationPlayer* own = actor.animation.player.get();
      for (size_t k = 0; k < model->meshes.size(); ++k) {
        if (model->meshes[k]->player == nullptr) continue;
        EXPECT_EQ(model->meshes[k]->player, own) << "actor " << i << " mesh " << k << " is posed by another's player";
      }
    }
  }
}

}  // namespace
}  // namespace hlx
