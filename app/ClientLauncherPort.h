// ClientLauncherPort: the application shell's LauncherPort over the launcher
// connection of net/, and the connection's host on the application's side.
//
// Made by the factory that main registers, owned by the ClientApplication
// (which outlives it). When the launcher's pipes are refused as unsafe the
// port stays without a connection and every send does nothing: the client
// runs as if no launcher had started it. Close requests and window actions
// from the launcher's threads reach the application through its main-thread
// queue.
#pragma once

#include <memory>

#include "app/LauncherPort.h"
#include "net/LauncherConnection.h"

namespace hlx {

class ClientApplication;

class ClientLauncherPort : public LauncherPort, public LauncherHost {
 public:
  explicit ClientLauncherPort(ClientApplication& application) : application_(application) {}
  ~ClientLauncherPort() override;

  // LauncherPort
  bool Connect(uint64_t launcherId) override;
  void OnWindowShown() override;
  void SendLoadingProgress(float progress) override;
  void SendMessage(uint16_t type, const uint8_t* body, size_t length) override;

  // LauncherHost
  void RequestClose() override;
  void RunOnMainThread(std::function<void()> task) override;
  void ShowWindow() override;
  void RaiseWindow() override;
  void GetStoreTotals(uint64_t& first, uint64_t& second) override;
  void OnGameStateSent(bool inGame) override {}

  LauncherConnection* Connection() const { return connection_.get(); }

 private:
  ClientApplication& application_;
  std::unique_ptr<LauncherConnection> connection_;
};

// The factory main registers with SetLauncherPortFactory.
std::unique_ptr<LauncherPort> CreateClientLauncherPort(ClientApplication& application);

}  // namespace hlx
