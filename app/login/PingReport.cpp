#include "app/login/PingReport.h"

#include <algorithm>

#include "net/Connection.h"
#include "net/OutgoingPacketPool.h"
#include "net/PingService.h"

namespace hlx {

void PingReport::Update(int64_t nowMs, PingService* service, Connection* game, int32_t averageFps) {
  if (nextReportMs < nowMs) {
    pending = true;
    nextReportMs = nowMs + kIntervalMs;
    if (service != nullptr) service->Rearm(true);
    return;
  }
  if (!pending || service == nullptr || game == nullptr || !service->AllComplete()) return;
  const int32_t milliseconds = service->GetTime(*game);
  if (milliseconds == -1) return;
  PacketHandle packet = OutgoingPacketPool::Acquire(kPingReportPacket, game->CipherOut());
  if (!packet) return;
  pending = false;
  packet->buffer.WriteUInt8(static_cast<uint32_t>(milliseconds) & 0xFF);
  packet->buffer.WriteUInt8((static_cast<uint32_t>(milliseconds) >> 8) & 0xFF);
  packet->buffer.WriteUInt8(0);
  packet->buffer.WriteUInt8(static_cast<uint32_t>(std::clamp(averageFps, 0, 255)));
  game->QueuePacket(packet);
}

}  // namespace hlx
