// Decoders of the server packets that choose the top-level interface and
// raise its event: packet 33 names the interface that fills the screen (the
// game frame on entering a world), packet 101 asks the components of the
// top-level tree to run their event-40 hooks.
//
// The interface manager is reached through a getter each time, so a packet
// that arrives before it exists (or after it is gone) changes nothing of it.
// Every payload is read whole before anything acts; a short one is dropped
// whole. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace hlx {

class InterfaceManager;
class PacketDecoderSet;
struct ProtocolClient;

inline constexpr int32_t kTopLevelSetOpcode = 33;
inline constexpr int32_t kTopLevelEventOpcode = 101;

void RegisterInterfacePackets(PacketDecoderSet& set, ProtocolClient& client,
                              std::function<InterfaceManager*()> interfaces);

}  // namespace hlx
