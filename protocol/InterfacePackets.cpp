/*
 * Installs two packet handlers that share one context holding the client and the manager getter.
 * One hands a received interface id to the manager; the other carries no data and acts on
 * whichever interface the manager then reports as top-level.
 */
#include "protocol/InterfacePackets.h"

#include <memory>
#include <utility>

#include "core/buffer/ByteBuffer.h"
#include "interface/ComponentClasses.h"
#include "interface/InterfaceManager.h"
#include "interface/InterfaceSet.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"

namespace hlx {
namespace {

constexpr int32_t kTopLevelHookEvent = 40;

struct InterfacePacketContext {
  ProtocolClient& client;
  std::function<InterfaceManager*()> interfaces;
  InterfaceManager* Manager() const { return interfaces ? interfaces() : nullptr; }
};

}  // namespace

void RegisterInterfacePackets(PacketDecoderSet& set, ProtocolClient& client,
                              std::function<InterfaceManager*()> interfaces) {
  // Each handler shares ownership of the context, so it outlives this call; the client is held by
  // reference and must outlive the handlers.
  auto context = std::make_shared<InterfacePacketContext>(InterfacePacketContext{client, std::move(interfaces)});

  set.SetHandler(kTopLevelSetOpcode, [context](ByteBuffer& p, int32_t, IsaacRandom*) -> const PacketStatus& {
    // Only the interface id is used; the other fields are read past.
    p.ReadUInt32();
    p.ReadUInt8();
    p.ReadUInt32();
    p.ReadUInt32();
    const int32_t id = p.ReadUInt16();
    p.ReadUInt32();
    if (p.Failed()) return PacketStatus::Failed;
    // Marked before the manager is looked up, so it happens even without one.
    context->client.gameState.properties.MarkChanged();
    if (InterfaceManager* manager = context->Manager()) {
      manager->RestartModelAnimations(id);
      manager->SetTopLevelInterface(id);
    }
    return PacketStatus::Handled;
  });

  set.SetHandler(kTopLevelEventOpcode, [context](ByteBuffer&, int32_t, IsaacRandom*) -> const PacketStatus& {
    InterfaceManager* manager = context->Manager();
    // An id of -1 leaves no tree to notify; the packet still counts as handled.
    if (manager != nullptr && manager->TopLevelId() != -1) {
      manager->NotifyInterfaceComponents(manager->TopLevelId(), kTopLevelHookEvent);
    }
    return PacketStatus::Handled;
  });
}

}  // namespace hlx
