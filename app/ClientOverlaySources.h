// ClientOverlaySources: the running client as the diagnostic overlays read
// it -- the application's frame statistics, its game and lobby connections
// and the archives the login waits for.
//
// The disk store's figures and the update connection come from the
// application's cache manager; the socket totals and the bytes waiting at
// the last read are the process-wide socket statistics. The client draws on
// one thread, so there are no render-thread statistics.
//
// Owned by the client console beside its overlay manager; it is given the
// application's frame timer, its cache and update part and its sign-in
// session when it is made, all of which outlive it. Main thread only.
#pragma once

#include "console/DiagnosticOverlays.h"

namespace hlx {

class Connection;
struct FrameTimer;
struct ClientCacheUpdate;
struct ClientSignInSession;

class ClientOverlaySources final : public OverlaySources {
 public:
  ClientOverlaySources(FrameTimer& frameTimer, const ClientCacheUpdate& cache, const ClientSignInSession& session)
      : frameTimer_(frameTimer), cache_(cache), session_(session) {}

  bool FrameStatistics(bool renderThread, OverlayFrameStatistics& out) override;
  void ResetFrameStatistics(bool renderThread) override;
  void ResizeFrameStatistics(bool renderThread, int32_t n) override;
  bool DiskStore(uint64_t& dataSize, int32_t& queueLength) override;
  uint32_t TakeDiskOperations() override;
  bool DataConnection(bool& messageFlag) override;
  uint64_t TotalSent() override;
  uint64_t TotalReceived() override;
  uint32_t WaitingBytes() override;
  std::string WaitingArchive() override;
  OverlayConnectionStatus Game() override;
  OverlayConnectionStatus Lobby() override;

 private:
  static OverlayConnectionStatus StatusOf(Connection* connection);
  FrameTimer& frameTimer_;
  const ClientCacheUpdate& cache_;
  const ClientSignInSession& session_;
};

}  // namespace hlx
