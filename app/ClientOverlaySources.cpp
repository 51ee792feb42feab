/*
 * Gathers the overlays' figures from live state at the moment of each call and keeps no copy of
 * its own. Frame rates come from the frame timer, but the last frame's length comes from the
 * global frame clock. The cache manager, the login controller and both connections may be null;
 * the answer is then false, zero, an empty text or a default status.
 */
#include "app/ClientOverlaySources.h"

#include <algorithm>
#include <climits>
#include <string>

#include "app/FrameClock.h"
#include "app/parts/CacheUpdate.h"
#include "app/parts/SignInSession.h"
#include "cache/CacheManager.h"
#include "net/Connection.h"
#include "net/Socket.h"

namespace hlx {

bool ClientOverlaySources::FrameStatistics(bool renderThread, OverlayFrameStatistics& out) {
  if (renderThread) return false;
  const FrameTimer& timer = frameTimer_;
  out.fps = timer.fps;
  out.meanFps = timer.averageFps;
  out.bestFps = static_cast<int32_t>(timer.highestFps);
  out.worstFps = static_cast<int32_t>(timer.lowestFps);
  // The result is unsigned, so a negative delta would turn into a huge time; it is reported as 0.
  out.lastFrameNs = static_cast<uint64_t>(GetFrameClock().deltaNs > 0 ? GetFrameClock().deltaNs : 0);
  out.sampleCount = static_cast<int32_t>(timer.windowSize);
  return true;
}

void ClientOverlaySources::ResizeFrameStatistics(bool renderThread, int32_t n) {
  if (renderThread) return;
  // The window holds at least one frame: 0 and -5 both become 1, where a bare cast would make -5
  // over four billion.
  FrameTimer::ResizeWindow(frameTimer_, n < 1 ? 1u : static_cast<uint32_t>(n));
}

void ClientOverlaySources::ResetFrameStatistics(bool renderThread) {
  if (renderThread) return;
  FrameTimer& timer = frameTimer_;
  timer.meanFrameMs = 0.0f;
  timer.recorded = 0;
  timer.averageFps = 0;
  // The lowest rate starts at the largest int32_t and the highest at 0, so that the first rate
  // measured can replace both. The current fps and the window size are left alone.
  timer.lowestFps = 0x7FFFFFFF;
  timer.highestFps = 0;
}

bool ClientOverlaySources::DiskStore(uint64_t& dataSize, int32_t& queueLength) {
  uint32_t queue = 0;
  if (!cache_.cacheManager || !cache_.cacheManager->DiskStoreFigures(dataSize, queue)) return false;
  // Limited before the cast, so a count above INT32_MAX cannot come out negative.
  queueLength = static_cast<int32_t>(std::min<uint32_t>(queue, INT32_MAX));
  return true;
}

uint32_t ClientOverlaySources::TakeDiskOperations() {
  return cache_.cacheManager ? cache_.cacheManager->TakeDiskStoreOperations() : 0;
}

bool ClientOverlaySources::DataConnection(bool& messageFlag) {
  // Cleared first, so the caller has a defined flag even without a cache manager.
  messageFlag = false;
  return cache_.cacheManager && cache_.cacheManager->UpdateConnected(messageFlag);
}

// Every socket of the process counts, the update connection's too.
uint64_t ClientOverlaySources::TotalSent() { return GetSocketStatistics().bytesSent.load(std::memory_order_relaxed); }

uint64_t ClientOverlaySources::TotalReceived() {
  return GetSocketStatistics().bytesReceived.load(std::memory_order_relaxed);
}

uint32_t ClientOverlaySources::WaitingBytes() {
  const uint64_t waiting = GetSocketStatistics().lastReadable.load(std::memory_order_relaxed);
  // Limited rather than cut: 5000000000 waiting bytes give 4294967295, not the 705032704 left by a
  // bare cast.
  return static_cast<uint32_t>(std::min<uint64_t>(waiting, UINT32_MAX));
}

std::string ClientOverlaySources::WaitingArchive() {
  if (!session_.loginController) return {};
  // Returns in the first pass, so only the first missing archive is named; an empty list falls
  // through to the empty text.
  for (uint8_t archive : session_.loginController->missingArchives) return std::to_string(archive);
  return {};
}

OverlayConnectionStatus ClientOverlaySources::StatusOf(Connection* connection) {
  OverlayConnectionStatus status;
  if (connection == nullptr) return status;
  status.connected = connection->IsConnected();
  status.connecting = connection->State() == 1;
  status.sent = static_cast<uint32_t>(connection->bytesSent);
  status.received = static_cast<uint32_t>(connection->bytesReceived);
  if (status.connected) status.ping = connection->GetPing();
  return status;
}

OverlayConnectionStatus ClientOverlaySources::Game() { return StatusOf(session_.gameConnection.get()); }
OverlayConnectionStatus ClientOverlaySources::Lobby() { return StatusOf(session_.lobbyConnection.get()); }

}  // namespace hlx
