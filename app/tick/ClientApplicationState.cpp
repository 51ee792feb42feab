// The application's client-state operations: change, re-broadcast to the
// world-state holders, the device-reset work and the end of the ticks-only
// mode on the login screen.
#include "app/ClientApplication.h"
#include "core/diag/Log.h"
#include "net/Connection.h"
#include "protocol/PacketDecoderSet.h"

#include <cstdio>

namespace hlx {

void ClientApplication::SetClientState(int32_t newState) {
  const int32_t oldState = clientState.Get();
  clientState.Set(newState);
  if (oldState != newState) {
    Log(LogLevel::kInfo, log_tag::kClient, "client state %d -> %d", oldState, newState);
  }
}

void ClientApplication::BroadcastClientState() {
  const int32_t s = clientState.Get();
  WorldStateHolders& h = worldHolders;
  if (h.pooledEntities != nullptr) h.pooledEntities->OnStateChange(s, s);
  if (h.pooledWorldObjects != nullptr) h.pooledWorldObjects->OnStateChange(s, s);
  if (h.firstEntityList != nullptr) h.firstEntityList->ReleaseAll();
  if (tileStacks) tileStacks->OnStateChange(s, s);
  if (h.secondEntityList != nullptr) h.secondEntityList->ReleaseAll();
  for (ClientStateObserver* table : h.entityTables) {
    if (table != nullptr) table->OnStateChange(s, s);
  }
  if (h.renderModels != nullptr) h.renderModels->OnStateChange(s, s);
}

void ClientApplication::ResetDeviceWork() {
  if (worldHolders.pooledEntities != nullptr) worldHolders.pooledEntities->SetKeepFlag();
  BroadcastClientState();
  if (worldHolders.world != nullptr) {
    worldHolders.world->ResetProviders();
    worldHolders.world->RebuildCurrentSceneArea();
  }
  if (clientState.Get() == ClientState::kInGame && worldHolders.gameConnections != nullptr) {
    worldHolders.gameConnections->RetireWorldConnection();
  }
}

void ClientApplication::OnDeviceReset(int32_t phase) {
  if (phase == 0) ResetDeviceWork();
}

void ClientApplication::ApplicationConnectionHolder::RetireWorldConnection() {
  if (!session_.gameConnection) return;
  // A connection that is already down has nothing to park; the update below
  // still finds the loss.
  session_.gameConnection->DropSocket();
  retired += 1;
  if (protocol_.packetDecoders) protocol_.packetDecoders->Update(false);
}

void ClientApplication::EnterLoginScreen() {
  ticksOnly = false;
  if (tickLengthMs != kTickLengthMs) {
    SetTickLength(kTickLengthMs);  // ticks run restart at 0 from now - 20 ms
    ticksPerSecond = kTicksPerSecond;
  }
  ShowWindow();
}

}  // namespace hlx
