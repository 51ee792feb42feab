#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "net/IsaacRandom.h"
#include "tests/net/TestPeer.h"
#include "tests/protocol/GameStateTestSupport.h"
#include "tests/protocol/WorldPacketTestSupport.h"

namespace hlx {
namespace {

// The scene as text: NPCs in list order, players in view, piles, location
// changes waiting, projectiles.
std::string Scene(test::WorldFixture& f) {
  std::ostringstream out;
  out << "N[";
  for (int32_t i = 0; i < f.npcs.localCount; ++i) {
    const SharedRef<NpcActor>& n = f.npcs.Find(f.npcs.local[i]);
    if (!n) continue;
    const Step end = n->GetLastStepPosition();
    out << n->index << ":" << n->definitionId << "@" << static_cast<int>(end.x) / 512 << ","
        << static_cast<int>(end.z) / 512;
    if (!n->updates.animation.ids.empty()) out << " a" << n->updates.animation.ids[0];
    if (!n->updates.overheadText.empty()) out << " '" << n->updates.overheadText << "'";
    if (n->updates.hasFacePoint) out << " f" << n->updates.facePoint[0] << "," << n->updates.facePoint[2];
    out << ";";
  }
  out << "] P[";
  for (int32_t index : f.World().localList) {
    const SharedRef<PlayerActor>& p = f.players.Find(index);
    if (!p) continue;
    const Step end = p->GetLastStepPosition();
    out << index << ":" << p->name << "@" << static_cast<int>(end.x) / 512 << "," << static_cast<int>(end.z) / 512;
    if (!p->updates.look.kitIds.empty()) out << " k" << p->updates.look.kitIds[0];
    if (!p->updates.overheadText.empty()) out << " '" << p->updates.overheadText << "'";
    out << ";";
  }
  out << "] G[";
  for (const auto& [tile, pile] : f.World().objects.groundItems.piles) {
    out << tile.level << "/" << tile.x << "/" << tile.y << ":";
    for (const GroundItem& g : pile.Items()) out << g.id << "x" << g.quantity << " ";
  }
  out << "] L[";
  for (const auto& r : f.World().objects.locations.pending) {
    out << r->action << ":" << r->id << "@" << r->x << "," << r->y << "s" << int{r->placement.shape} << "r"
        << int{r->placement.rotation} << " ";
  }
  out << "] J[";
  for (const Projectile& p : f.World().objects.projectiles) {
    out << p.graphic << ":" << p.sourceX / 512 << "," << p.sourceY / 512 << ">" << p.targetX / 512 << ","
        << p.targetY / 512 << " ";
  }
  out << "]";
  return out.str();
}

// The local game server plays the world scenario after a world login; the
// client reads it through its ordinary read loop, and the scene is recorded
// after every packet so each step can be checked on its own.
TEST(WorldPeer, TheScenarioBuildsTheSceneStepByStep) {
  test::TestPeer peer;
  ASSERT_TRUE(peer.Start("gamepeer/gamepeer.py", {"--scenario", "world", "--session", "11,22,33,44"}));
  test::WorldFixture f;
  f.d.host.state = ClientStates::kInGame;
  f.d.decoders.enteredGame = true;
  std::vector<std::string> steps;
  for (int32_t opcode : {48, 7, 1, 106, 28, 11, 124, 17}) {
    PacketHandler inner = f.d.decoders.Handler(opcode);
    f.d.decoders.SetHandler(opcode, [inner, &steps, &f](ByteBuffer& p, int32_t size, IsaacRandom* c) -> const PacketStatus& {
      const PacketStatus& status = inner(p, size, c);
      steps.push_back(std::to_string(status.code) + " " + Scene(f));
      return status;
    });
  }
  f.d.game.Connect("127.0.0.1", static_cast<uint16_t>(peer.Port("port_a")));
  ASSERT_TRUE(f.d.game.IsConnected());
  auto out = std::make_unique<IsaacRandom>();
  out->Seed(11, 22, 33, 44);
  auto in = std::make_unique<IsaacRandom>();
  in->Seed(61, 72, 83, 94);
  f.d.game.SetCiphers(std::move(out), std::move(in));

  constexpr uint64_t kPackets = 9;
  test::ReadUntilCompleted(f.d.decoders, kPackets);
  ASSERT_EQ(steps.size(), kPackets) << f.d.decoders.DebugDump();
  const char* expected[kPackets] = {
      "0 N[] P[5:@50,60;] G[] L[] J[]",
      "0 N[10:7@49,44;11:3@52,60 a105 'grr';] P[5:@50,60;] G[] L[] J[]",
      "0 N[10:7@50,44;11:3@52,60 a105 'grr' f55,65;] P[5:@50,60;] G[] L[] J[]",
      "0 N[10:7@50,44;11:3@52,60 a105 'grr' f55,65;] P[5:@51,60;7:Bob@10,20 k5 'hello';] G[] L[] J[]",
      "0 N[10:7@50,44;11:3@52,60 a105 'grr' f55,65;] P[5:@51,60;7:Bob@10,20 k5 'hello';] "
      "G[0/50/67:1000x5 995x1 ] L[2:4242@49,65s2r1 2:4242@49,65s23r2 ] J[]",
      "0 N[10:7@50,44;11:3@52,60 a105 'grr' f55,65;] P[5:@51,60;7:Bob@10,20 k5 'hello';] "
      "G[0/50/67:1000x5 995x1 ] L[2:4242@49,65s2r1 2:4242@49,65s23r2 ] J[]",
      "0 N[10:7@50,44;11:3@52,60 a105 'grr' f55,65;] P[5:@51,60;7:Bob@10,20 k5 'hello';] "
      "G[0/50/67:995x1 ] L[2:4242@49,65s2r1 2:4242@49,65s23r2 ] J[]",
      "0 N[10:7@50,44;11:3@52,60 a105 'grr' f55,65;] P[5:@51,60;7:Bob@10,20 k5 'hello';] "
      "G[0/50/67:995x1 ] L[2:4242@49,65s23r2 3:-1@49,65s2r1 3:-1@49,65s23r2 ] J[]",
      "0 N[10:7@50,44;11:3@52,60 a105 'grr' f55,65;] P[5:@51,60;7:Bob@10,20 k5 'hello';] "
      "G[0/50/67:995x1 ] L[2:4242@49,65s23r2 3:-1@49,65s2r1 3:-1@49,65s23r2 ] J[77:51,66>52,65 ]",
  };
  // (The removal drops the waiting add of its own place only; the add of the
  // wall's second part waits on and the removal's second part follows it.)
  for (size_t i = 0; i < kPackets; ++i) EXPECT_EQ(steps[i], expected[i]) << "step " << i + 1;
  // The next tick applies the waiting changes: the wall is gone again.
  f.World().objects.locations.minX = 0;
  f.World().objects.locations.maxX = 200;
  f.World().objects.locations.minY = 0;
  f.World().objects.locations.maxY = 200;
  f.World().objects.locations.Apply();
  EXPECT_TRUE(f.World().objects.locations.pending.empty());
  for (const auto& [key, record] : f.World().objects.locations.applied) EXPECT_EQ(record->action, 3) << key;
  for (int32_t opcode = 0; opcode < kServerPacketCount; ++opcode) {
    EXPECT_EQ(f.d.decoders.Counters(opcode).failed, 0u) << opcode;
  }
}

}  // namespace
}  // namespace hlx
