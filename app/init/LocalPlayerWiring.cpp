#include "app/init/LocalPlayerWiring.h"

#include <memory>

#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"

namespace hlx {

bool ClientLocalPlayerHost::HasLocalPlayer() { return protocol_ != nullptr && protocol_->localPlayer != nullptr; }

bool ClientLocalPlayerHost::HasEntity() {
  return HasLocalPlayer() && protocol_->localPlayer->GetEntityRef().entity != nullptr;
}

std::string ClientLocalPlayerHost::Name() {
  return HasLocalPlayer() ? std::string(protocol_->localPlayer->GetDisplayName().View()) : std::string();
}

void WireLocalPlayerOperations(ScriptOpcodeTable& table, ProtocolClient* protocol) {
  static std::unique_ptr<ClientLocalPlayerHost> host;
  host = std::make_unique<ClientLocalPlayerHost>(protocol);
  RegisterLocalPlayerOperations(table);
  BindLocalPlayerOperations(host.get());
}

}  // namespace hlx
