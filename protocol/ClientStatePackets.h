// Decoders of the server's small client-state and game-control packets: the
// minimap mode, one slot of the slot grid, the countdown, the drop of the
// client object's domain-4 variables, a camera oscillation, the mini-menu
// flag, the camera-control value, the deferred actions, the drop of a preview
// player; leaving the world (keeping or forgetting the login), the client
// reset, the lobby status text, the echo reply, the machine identifier, the
// diagnostic commands and the walk option text; the plain open-URL packet,
// the ignored packet and the fades of area objects.
//
// They change the GameState's ClientValues and what the protocol holds
// itself, and reach the application through the GameState's
// ClientServiceHost (none: only the protocol's own state changes). Every
// payload is read whole before anything acts; a short one, or a slot outside
// the grid, is dropped whole. Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

class PacketDecoderSet;
struct ProtocolClient;

void RegisterClientStatePackets(PacketDecoderSet& set, ProtocolClient& client);

// The countdown in game ticks for the 16-bit value of the countdown packet:
// lobby ticks (client state 20) run at 25 per 10, the game's at 30 per one.
int32_t CountdownTicks(uint32_t value, int32_t clientState);

// The game update's expiry of the tile texts: every entry whose expiry tick
// is below the tick counter goes (unsigned comparison).
struct WorldObjects;
void ExpireTileTexts(WorldObjects& objects, uint32_t tick);

// The default walk option text of a display language ("" when it has none).
const char* DefaultWalkOptionText(int32_t language);

}  // namespace hlx
