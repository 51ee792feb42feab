// GameStateReport: a developer's line on what the server's state packets
// changed since the last look -- which item containers changed and what they
// now hold, which player variables changed and their values, and how many
// chat lines arrived. The tick prints it at debug level after it has read the
// packets, so a developer can see the game state being kept in step.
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
class ItemContainerStore;

class GameStateReport {
 public:
  // At most this many filled slots of a container are named.
  static constexpr size_t kSlotsNamed = 4;

  // The changes since the last call, as one line; empty when nothing changed.
  std::string Take(GameState& state, ItemContainerStore* containers);

 private:
  uint32_t containersSeen_ = 0;
  uint32_t variablesSeen_ = 0;
  int32_t chatSeen_ = 0;
};

}  // namespace hlx
