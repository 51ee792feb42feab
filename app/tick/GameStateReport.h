// GameStateReport: a developer's line on what the server's state packets
// changed since the last look -- which item containers changed and what they
// now hold, which player variables changed and their values, and how many
// chat lines arrived. The tick prints it at debug level after it has read the
// packets, so a developer can see the game state being kept in step. A
// second line does the same for the world's spot effects: how many the
// server placed on tiles and how many tiles it cleared, and which effect
// each actor in view was last asked to show in each of its places.
//
// It reads the game state's change rings (the last 64 changed ids of each
// kind; older changes of a busy tick are counted but not named), the
// application's item container store and the player's variables through the
// game state's definitions. A ring count below the one last seen (a new game
// state) starts over.
//
// Ownership: holds only the counts it has seen; everything it reads belongs
// to the caller. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace hlx {

struct GameState;
struct WorldObjects;
class ItemContainerStore;
class NpcTable;
class PlayerActorTable;

class GameStateReport {
 public:
  // At most this many filled slots of a container are named.
  static constexpr size_t kSlotsNamed = 4;

  // At most this many actors' effect places are named.
  static constexpr size_t kEffectsNamed = 8;

  // The changes since the last call, as one line; empty when nothing changed.
  std::string Take(GameState& state, ItemContainerStore* containers);
  // The spot effects' line: the tile counts when they changed since the
  // last call, the actors' effects when their list changed; empty when
  // neither did.
  std::string TakeEffects(const WorldObjects& objects, PlayerActorTable& players, NpcTable& npcs);

 private:
  uint32_t containersSeen_ = 0;
  uint32_t variablesSeen_ = 0;
  int32_t chatSeen_ = 0;
  uint32_t tilePlacedSeen_ = 0, tileClearedSeen_ = 0;
  std::string actorEffectsSeen_;  // the actors' part of the last effects line
};

}  // namespace hlx
