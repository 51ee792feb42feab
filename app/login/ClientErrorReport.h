// ClientErrorReport: what the client tells the error-report service about
// itself: the base address of the report request and the client status
// block that travels in the report body.
//
// ClientStatus is a plain snapshot the application fills (map area, player
// position, graphics switches, view size, heap, state, memory, client
// token); WriteClientStatus encodes it into a 256-byte block. The
// application's error reporter (ClientErrorReports) sends both. Plain
// functions of plain values; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "app/login/SiteAddresses.h"
#include "core/buffer/ByteBuffer.h"

namespace hlx {

struct ClientStatus {
  bool mapArea = false;
  uint16_t areaX = 0;
  uint16_t areaY = 0;
  int32_t areaWidth = 0;
  int32_t areaHeight = 0;
  bool player = false;
  int32_t level = 0;
  int32_t tileX = 0;
  int32_t tileZ = 0;
  bool antialiasing = false;
  uint8_t windowMode = 2;  // 1 full screen, 2 windowed, 3 borderless
  uint16_t viewWidth = 0;
  uint16_t viewHeight = 0;
  bool reflections = false;
  bool bloom = false;
  uint64_t heapHighWater = 0;  // bytes
  int32_t clientState = 0;
  uint32_t memoryMiB = 0;
  std::string clientToken;
};

inline constexpr uint64_t kClientStatusBytes = 256;

// Gives the buffer 256 bytes (on the storage it holds when that has room)
// and writes the block; the block is the bytes before the position. Sizes of 32768 and more are
// written as 32767 (the block keeps its layout); a client token that does
// not fit is cut.
void WriteClientStatus(const ClientStatus& status, ByteBuffer& buffer);

// Where the report service is, as the client knows it: the world list's
// current world, else the configured server.
struct ReportServer {
  SiteConfig site;
  bool hasWorldList = false;     // a world list has arrived
  bool hasCurrentWorld = false;  // and it has a current world:
  int32_t worldId = -1;
  int32_t worldKind = 0;
  std::string worldHost;
  uint16_t worldPortB = 0;
  std::string configuredHost;    // the server address's host
  int32_t configuredWorld = 0;   // the configured world number

  bool operator==(const ReportServer&) const = default;
};

// The base address of the report request: the current world's web address;
// empty with a world list but no current world; without a world list the
// configured host on port 80 (live) or 7000 + the configured world.
std::string ErrorReportServerUrl(const ReportServer& server);

}  // namespace hlx
