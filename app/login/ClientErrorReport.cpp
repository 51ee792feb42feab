#include "app/login/ClientErrorReport.h"

#include <algorithm>

namespace hlx {

namespace {

constexpr int32_t kSmartLimit = 32767;

// One byte below 128, else 16 bits with the top bit set. A value of 32768 or
// more cannot be written; it is clamped so the fields after it stay in place.
void WriteSmart(ByteBuffer& out, int32_t value) {
  value = std::clamp(value, 0, kSmartLimit);
  if (value < 128) {
    out.WriteUInt8(static_cast<uint32_t>(value));
  } else {
    out.WriteUInt16(static_cast<uint32_t>(value) + 0x8000u);
  }
}

}  // namespace

void WriteClientStatus(const ClientStatus& s, ByteBuffer& out) {
  out.Fit(kClientStatusBytes);
  out.ClearFailure();
  out.SetPosition(0);
  out.WriteUInt8(s.mapArea ? 1 : 0);
  if (s.mapArea) {
    out.WriteUInt16(s.areaX);
    out.WriteUInt16(s.areaY);
    WriteSmart(out, s.areaWidth);
    WriteSmart(out, s.areaHeight);
  }
  out.WriteUInt8(s.player ? 1 : 0);
  if (s.player) {
    out.WriteUInt32((static_cast<uint32_t>(s.level) << 28) | ((static_cast<uint32_t>(s.tileX) & 0x3FFF) << 14) |
                    (static_cast<uint32_t>(s.tileZ) & 0x3FFF));
  }
  out.WriteUInt8(1);
  out.WriteUInt8(s.antialiasing ? 1 : 0);
  out.WriteUInt8(s.windowMode);
  out.WriteUInt16(s.viewWidth);
  out.WriteUInt16(s.viewHeight);
  out.WriteUInt8(1);
  out.WriteUInt8(1);
  out.WriteUInt8(s.reflections ? 1 : 0);
  out.WriteUInt8(1);
  out.WriteUInt8(s.bloom ? 1 : 0);
  out.WriteUInt16(static_cast<uint32_t>((s.heapHighWater >> 20) & 0xFFFF));
  out.WriteUInt8(static_cast<uint32_t>(s.clientState) & 0xFF);
  out.WriteUInt16(std::min<uint32_t>(s.memoryMiB, 0xFFFF));
  // The token fills what is left, its zero byte included.
  const uint64_t room = kClientStatusBytes - out.Position() - 1;
  const uint64_t tokenBytes = std::min<uint64_t>(room, s.clientToken.size());
  out.WriteBytes(reinterpret_cast<const uint8_t*>(s.clientToken.data()), tokenBytes);
  out.WriteUInt8(0);
}

std::string ErrorReportServerUrl(const ReportServer& server) {
  if (server.hasCurrentWorld) {
    return BuildServerBaseUrl(server.site, server.worldId, server.worldKind, server.worldHost, server.worldPortB);
  }
  if (server.hasWorldList) return std::string();
  const bool live = server.site.environment == static_cast<int32_t>(ServerEnvironmentKind::Live);
  const uint16_t port = live ? 80 : static_cast<uint16_t>(7000 + server.configuredWorld);
  return std::string(server.site.secureWeb ? "https://" : "http://") + server.configuredHost + ":" +
         std::to_string(port);
}

}  // namespace hlx
