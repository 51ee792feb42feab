// The friends list's changes reach the players' contact flags through the
// game state's entity notices, as the client init wires them.
#include <gtest/gtest.h>

#include <memory>

#include "app/ClientApplication.h"
#include "app/init/ClientInit.h"
#include "app/init/world/ContactMarkers.h"
#include "app/init/world/EntityWiring.h"
#include "scene/actors/Actor.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"
#include "tests/app/TickTestSubsystems.h"

namespace hlx {
namespace {

// Puts two named player actors into an initialised client's player records and one friend entry
// into the game's social list, then checks both contact flags. The test edits the list directly,
// so each edit is followed by a call to RefreshFriendMarkers before the flags are read. Releasing
// the client members comes last and must leave the game state without its markers pointer.
class ContactApp final : public ClientApplication {
 public:
  explicit ContactApp(SteadyClock& clock) : ClientApplication(clock) {}
  bool StagedBoot() override { return true; }
};

TEST(ContactMarkers, FriendsListChangesReachThePlayerActors) {
  ManualClock clock;
  ContactApp app{clock};
  Inside(app).subsystems.definitions = std::make_unique<test::TickTestDefinitions>();
  app.InitClient();
  ASSERT_TRUE(Inside(app).clientMembers && Inside(app).clientMembers->entities &&
              Inside(app).gameProtocol.protocolClient);
  GameState& game = Inside(app).gameProtocol.protocolClient->gameState;
  // The game state holds a plain pointer to markers that the client members own, so it must be
  // null once they are released.
  ASSERT_EQ(game.entities, Inside(app).clientMembers->contactMarkers.get());
  ClientEntities& entities = *Inside(app).clientMembers->entities;
  SharedRef<PlayerActor> friendActor = PlayerActor::Create(entities.world, 5);
  SharedRef<PlayerActor> stranger = PlayerActor::Create(entities.world, 6);
  ASSERT_TRUE(friendActor && stranger);
  friendActor->name = "Pal";
  stranger->name = "Nobody";
  entities.players.EnsureRecord(5)->actor = friendActor;
  entities.players.EnsureRecord(6)->actor = stranger;
  // The entry carries no player index, only a name and world 3, so "Pal" is what ties it to record
  // 5 and leaves record 6 unflagged.
  FriendEntry entry;
  entry.name = String("Pal");
  entry.world = 3;
  game.social.friends.push_back(entry);
  game.entities->RefreshFriendMarkers();
  EXPECT_TRUE(friendActor->contactFlag);
  EXPECT_FALSE(stranger->contactFlag);
  game.social.friends.front().world = 0;  // logged out: no longer active
  // The entry is still in the list, so world 0 alone has to clear the flag.
  game.entities->RefreshFriendMarkers();
  EXPECT_FALSE(friendActor->contactFlag);
  // The entities reference points into the client members, so the records are removed before those
  // are released.
  entities.players.RemoveRecord(5);
  entities.players.RemoveRecord(6);
  app.ReleaseClientMembers();
  EXPECT_EQ(game.entities, nullptr);
}

}  // namespace
}  // namespace hlx
