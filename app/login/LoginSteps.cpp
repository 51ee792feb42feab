// The application's login steps: building the login objects and the tick's
// ping report.
#include "app/ClientApplication.h"

namespace hlx {

void ClientApplication::ApplicationLoginHost::TellLauncherInGame(bool inGame) {
  if (LauncherConnection* launcher = owner.Launcher()) launcher->SendGameState(inGame);
}

void ClientApplication::CreateLoginSteps() {
  lobbyConnection = std::make_unique<Connection>();
  gameConnection = std::make_unique<Connection>();
  protocolClient = std::make_unique<ProtocolClient>(protocolHost);
  packetDecoders = std::make_unique<PacketDecoderSet>(*protocolClient, *gameConnection, *lobbyConnection);
  clientState.AddObserver(protocolHost);
  loginController =
      std::make_unique<LoginController>(loginHost, *lobbyConnection, lobbyAddress, *gameConnection, worldAddress);
  lobbyConnect = std::make_unique<LobbyConnectStages>(*lobbyConnection, lobbyAddress, loginKey, lobbyLoginDetails);
  clientState.AddObserver(*lobbyConnect);
  clientState.AddObserver(syncedVariables);
  webLogin = std::make_unique<WebLoginRequest>();
  pingService = PingService::Global();
}

void ClientApplication::UpdatePingReport(int64_t nowMs) {
  pingReport.Update(nowMs, pingService.get(), gameConnection.get(), frameTimer.averageFps);
}

}  // namespace hlx
