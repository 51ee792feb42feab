// ClientErrorReport: what the client tells the error-report service about
// itself: the base address of the report request and the client status
// block that travels in the report body.
//
// ClientStatus is a plain snapshot the application fills (map area, player
// position, graphics switches, view size, heap, state, memory, client
// token); WriteClientStatus encodes it into a fresh 256-byte block.
// ClientErrorReportSource is the ErrorReportProvider of the core reporter:
// it asks its StatusSource (the application) for the snapshot and the
// address parts. It owns nothing; the source must outlive it. Called on the
// reporting thread; the source decides what it may read there.
#pragma once

#include <cstdint>
#include <string>

#include "app/login/SiteAddresses.h"
#include "core/crash/ErrorReporter.h"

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

// Replaces the buffer's storage with 256 bytes and writes the block; the
// block is the bytes before the position. Sizes of 32768 and more are
// written as 32767 (the block keeps its layout); a client token that does
// not fit is cut.
void WriteClientStatus(const ClientStatus& status, ByteBuffer& buffer);

// Where the application's values come from.
class StatusSource {
 public:
  virtual ~StatusSource() = default;
  virtual ClientStatus Status() = 0;
  virtual const SiteConfig& Site() = 0;
  // The current world of the world list: false when there is none; hasList
  // false when no world list exists.
  virtual bool CurrentWorld(bool& hasList, int32_t& worldId, int32_t& kind, std::string& host, uint16_t& portB) = 0;
  virtual std::string ConfiguredHost() = 0;
  virtual int32_t ConfiguredWorld() = 0;
  virtual std::string OsText() = 0;
  virtual std::string PlayerName() = 0;  // empty without a local player
};

// The base address of the report request: the current world's web address;
// empty with a world list but no current world; without a world list the
// configured host on port 80 (live) or 7000 + the configured world.
std::string ErrorReportServerUrl(StatusSource& source);

class ClientErrorReportSource final : public ErrorReportProvider {
 public:
  explicit ClientErrorReportSource(StatusSource& source) : source(source) {}
  HeapString GetServiceUrl() override;
  HeapString GetClientToken() override;
  HeapString GetSystemName() override;
  HeapString GetUserName() override;
  void WriteClientState(ByteBuffer& buffer) override;

 private:
  StatusSource& source;
};

}  // namespace hlx
