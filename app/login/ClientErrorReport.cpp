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
  out.Reset();
  out.Resize(kClientStatusBytes);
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
  const std::string token = s.clientToken.substr(0, std::min<uint64_t>(room, s.clientToken.size()));
  out.WriteBytes(reinterpret_cast<const uint8_t*>(token.data()), token.size());
  out.WriteUInt8(0);
}

std::string ErrorReportServerUrl(StatusSource& source) {
  bool hasList = false;
  int32_t worldId = -1;
  int32_t kind = 0;
  std::string host;
  uint16_t portB = 0;
  const SiteConfig& site = source.Site();
  if (source.CurrentWorld(hasList, worldId, kind, host, portB)) {
    return BuildServerBaseUrl(site, worldId, kind, host, portB);
  }
  if (hasList) return std::string();
  const bool live = site.environment == static_cast<int32_t>(ServerEnvironmentKind::Live);
  const uint16_t port = live ? 80 : static_cast<uint16_t>(7000 + source.ConfiguredWorld());
  return std::string(site.secureWeb ? "https://" : "http://") + source.ConfiguredHost() + ":" + std::to_string(port);
}

HeapString ClientErrorReportSource::GetServiceUrl() {
  return HeapString::InitCString(ErrorReportServerUrl(source).c_str());
}

HeapString ClientErrorReportSource::GetClientToken() {
  return HeapString::InitCString(source.Status().clientToken.c_str());
}

HeapString ClientErrorReportSource::GetSystemName() { return HeapString::InitCString(source.OsText().c_str()); }

HeapString ClientErrorReportSource::GetUserName() { return HeapString::InitCString(source.PlayerName().c_str()); }

void ClientErrorReportSource::WriteClientState(ByteBuffer& buffer) { WriteClientStatus(source.Status(), buffer); }

}  // namespace hlx
