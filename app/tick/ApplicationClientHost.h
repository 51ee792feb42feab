// ApplicationClientHost: the application's side of the client object
// (ClientHost): what the client's state observer and gesture reactions reach
// in the application.
//
// Operations whose subsystem the application does not hold yet (stat table,
// synced-variable upload, definition manager, graphics settings, developer
// console) do nothing and answer "absent"; each names
// the subsystem it waits for. InterfaceTreeRoot is the condition the
// interface runtime supplies for showing the login screen.
//
// Owned by the application, which hands it the parts it reads when it is
// made (ApplicationClientParts), not the whole application. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/client/ClientHost.h"

namespace hlx {

class BootDriver;
class ClientConsole;
class ClientState;
class ServerVariableDomain;
class SteadyClock;
struct ClientCacheUpdate;
struct ClientSettings;
struct ClientTickState;
struct TickSubsystems;

// What the client object's host reads and calls in the application.
struct ApplicationClientParts {
  const ClientState& clientState;
  ClientTickState& tickState;  // the stat table
  ServerVariableDomain& serverVariables;
  ClientSettings& settings;                       // the time the game was entered
  ClientCacheUpdate& cache;                       // the background download and the disk store
  const std::unique_ptr<ClientConsole>& console;  // opened for a script
  TickSubsystems& subsystems;                     // the interfaces, for a two-finger gesture
  const std::unique_ptr<BootDriver>& bootDriver;  // the launcher's environment
  SteadyClock& clock;
  std::function<bool()> loginInterfaceReady;  // the login screen's interfaces are loaded
  std::function<void()> enterLoginScreen;
  std::function<void(std::function<void()>)> runOnMainThread;
};

// The interface runtime's tree: its root interface id, -1 while none is loaded.
class InterfaceTreeRoot {
 public:
  virtual ~InterfaceTreeRoot() = default;
  virtual int32_t RootInterfaceId() const = 0;
};

class ApplicationClientHost final : public ClientHost {
 public:
  explicit ApplicationClientHost(ApplicationClientParts parts) : parts_(std::move(parts)) {}

  bool InterfaceTreeHasRoot() override;
  void EnterLoginScreen() override;
  bool ResetStatTable() override;
  void RestartSyncedUpload() override;
  void ClearServerVariables() override;
  void ClearDefinitionSessionList() override;
  void SetEnteredGameTime(int64_t nowMs) override;
  int32_t InstanceIndex() override;
  void SetPrefetchAllowance(int32_t allowance, bool prefetchEnabled) override;
  void QueueOpenConsole(bool directLoginFirst) override;
  // Handed to the interface runtime's manager, when there is one.
  void OnTwoFingerGesture(const TwoFingerRecord& record) override;
  const ServerEnvironment* Environment() override;
  int32_t CurrentState() override;
  int64_t NowMs() override;

 private:
  ApplicationClientParts parts_;
  bool sessionListSaid_ = false;
};

}  // namespace hlx
