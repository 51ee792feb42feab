/*
 * Lets script operations read and edit the local player through two adapters that keep no player
 * data of their own. The host finds the player's actor anew on each query, by the index in the
 * protocol's local player record, and falls back to that record, the last lobby login or a fixed
 * "none" value when there is no actor. Look edits go through a wrapper the host caches per actor;
 * each edit writes straight into the actor's look record and then drops its models. The wiring
 * function at the end must run before scripts can reach the host through their context.
 */
#include "app/init/world/LocalPlayerWiring.h"

#include <chrono>
#include <memory>

#include "app/login/LoginController.h"
#include "camera/EntityHeading.h"
#include "model/node/TransformNode.h"
#include "protocol/EntityBlocks.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "scene/actors/Actor.h"
#include "scene/actors/EntityTables.h"
#include "script/vm/ScriptContext.h"

namespace hlx {

// --- The actor's look ---

namespace {

// A slot counts only if both lists hold it, since kit and worn item are read and written as a
// pair. With 12 kits and 10 items, slot 10 is refused and SlotCount answers 10.
bool SlotInRange(const PlayerLook& look, int32_t slot) {
  return slot >= 0 && static_cast<size_t>(slot) < look.kitIds.size() && static_cast<size_t>(slot) < look.itemIds.size();
}

// This is the size in bytes of one colour row, so it works as an index bound only while a colour
// entry is one byte wide.
constexpr int32_t kColourCount = static_cast<int32_t>(sizeof(PlayerLook::colours[0]));

}  // namespace

int32_t ActorPlayerAppearance::SlotCount() const {
  const PlayerLook& look = actor_.updates.look;
  return static_cast<int32_t>(std::min(look.kitIds.size(), look.itemIds.size()));
}

int32_t ActorPlayerAppearance::Kit(int32_t slot) const {
  const PlayerLook& look = actor_.updates.look;
  return SlotInRange(look, slot) ? look.kitIds[static_cast<size_t>(slot)] : -1;
}

int32_t ActorPlayerAppearance::WornItem(int32_t slot) const {
  const PlayerLook& look = actor_.updates.look;
  return SlotInRange(look, slot) ? look.itemIds[static_cast<size_t>(slot)] : -1;
}

// Both values are replaced together, and a slot out of range changes nothing and keeps the models.
void ActorPlayerAppearance::SetSlot(int32_t slot, int32_t kit, int32_t wornItem) {
  PlayerLook& look = actor_.updates.look;
  if (!SlotInRange(look, slot)) return;
  look.kitIds[static_cast<size_t>(slot)] = kit;
  look.itemIds[static_cast<size_t>(slot)] = wornItem;
  DropModels();
}

bool ActorPlayerAppearance::Flag() const { return (actor_.updates.look.flags & 1) != 0; }

void ActorPlayerAppearance::SetFlag(bool flag) {
  PlayerLook& look = actor_.updates.look;
  // Only bit 0 changes: flags of 6 become 7 when set, and 7 becomes 6 when cleared.
  look.flags = static_cast<uint8_t>((look.flags & ~1u) | (flag ? 1u : 0u));
  DropModels();
}

// Any array other than 0 or 1 has length 0, so Byte and SetByte need no separate check of the
// array number.
int32_t ActorPlayerAppearance::ByteCount(int32_t array) const { return array == 0 || array == 1 ? kColourCount : 0; }

uint8_t ActorPlayerAppearance::Byte(int32_t array, int32_t index) const {
  if (index < 0 || index >= ByteCount(array)) return 0;
  return actor_.updates.look.colours[array][index];
}

void ActorPlayerAppearance::SetByte(int32_t array, int32_t index, uint8_t value) {
  if (index < 0 || index >= ByteCount(array)) return;
  actor_.updates.look.colours[array][index] = value;
  DropModels();
}

// Every setter ends here after its write; the raised counter records the change on the actor along
// with the release of its models.
void ActorPlayerAppearance::DropModels() {
  actor_.updates.modelRefreshes++;
  actor_.ReleaseModels();
}

// --- The local player ---

bool ClientLocalPlayerHost::HasLocalPlayer() { return protocol_ != nullptr && protocol_->localPlayer != nullptr; }

// The actor of the local player's slot in the world's player table.
const SharedRef<PlayerActor>* ClientLocalPlayerHost::LocalActor() const {
  if (protocol_ == nullptr || protocol_->localPlayer == nullptr || protocol_->entities.players == nullptr) return nullptr;
  const SharedRef<PlayerActor>& actor = protocol_->entities.players->Find(protocol_->localPlayer->playerIndex);
  return actor ? &actor : nullptr;
}

// The record's own entity reference is enough here, so this can be true while GetPosition, which
// needs the table's actor, still fails.
bool ClientLocalPlayerHost::HasEntity() {
  return HasLocalPlayer() && (protocol_->localPlayer->GetEntityRef().entity != nullptr || LocalActor() != nullptr);
}

std::string ClientLocalPlayerHost::Name() {
  if (!HasLocalPlayer()) return std::string();
  std::string name(protocol_->localPlayer->GetDisplayName().View());
  if (name.empty()) {
    if (const SharedRef<PlayerActor>* actor = LocalActor()) name = (*actor)->name;
  }
  return name;
}

// The order is the reverse of Name: the actor's name comes first, with its title format applied,
// and the plain record name is used only without an actor.
std::string ClientLocalPlayerHost::EntityDisplayName() {
  const SharedRef<PlayerActor>* actor = LocalActor();
  if (actor == nullptr) return Name();
  return TitledName((*actor)->name, (*actor)->updates.look.nameFormat);
}

int32_t ClientLocalPlayerHost::LevelValue() {
  const SharedRef<PlayerActor>* actor = LocalActor();
  return actor != nullptr ? (*actor)->updates.look.valueP : 0;
}

ScriptPlayerAppearance* ClientLocalPlayerHost::Appearance() {
  const SharedRef<PlayerActor>* actor = LocalActor();
  // An actor that has not had an appearance record has no look to edit.
  if (actor == nullptr || (*actor)->updates.appearanceBytes.empty()) {
    appearance_.reset();
    appearanceOf_ = nullptr;
    return nullptr;
  }
  // The wrapper holds a reference to its actor, so it is remade when the slot holds another
  // object. A pointer returned earlier is then dead, so callers should ask again instead of
  // keeping it.
  if (appearanceOf_ != actor->get()) {
    appearanceOf_ = actor->get();
    appearance_ = std::make_unique<ActorPlayerAppearance>(**actor);
  }
  return appearance_.get();
}

// The answer is 1 or 0 from the actor's look, else the lobby login's value, or -1 when neither is
// known. Going through Appearance, it may replace or drop the cached wrapper despite being const.
int32_t ClientLocalPlayerHost::AppearanceFlag() const {
  auto* self = const_cast<ClientLocalPlayerHost*>(this);
  if (ScriptPlayerAppearance* look = self->Appearance()) return look->Flag() ? 1 : 0;
  return self->LoginAppearanceFlag();
}

float ClientLocalPlayerHost::FacingYaw() {
  const SharedRef<PlayerActor>* actor = LocalActor();
  if (actor == nullptr || (*actor)->transform == nullptr) return 0.0f;
  const float* r = (*actor)->transform->rotation;
  return GetHeading(Quaternion(r[0], r[1], r[2], r[3]));
}

int32_t ClientLocalPlayerHost::LoginAppearanceFlag() {
  return login_ != nullptr && login_->lobbyAccountKnown ? login_->lobbyAccount.info23 : -1;
}

int64_t ClientLocalPlayerHost::WorldServerAddress() {
  // The address the lobby login named, as an unsigned IPv4 word.
  if (login_ == nullptr || !login_->lobbyAccountKnown) return -1;
  // The step through uint32_t stops sign extension: a word of 0xFFFFFFFF becomes 4294967295, which
  // leaves -1 to mean that no address is known.
  return static_cast<int64_t>(static_cast<uint32_t>(login_->lobbyAccount.info19));
}

// On false none of the four outputs is written, so the caller must check the result first.
bool ClientLocalPlayerHost::LoginTimes(int64_t& loginTime, int64_t& offset, bool& flag, int64_t& now) {
  if (login_ == nullptr || !login_->lobbyAccountKnown) return false;
  const AccountInfo& lobby = login_->lobbyAccount;
  loginTime = static_cast<int64_t>(lobby.info13);
  offset = lobby.clockOffset;
  flag = lobby.info12;
  // The clock the login took its offset against.
  now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
  return true;
}

bool ClientLocalPlayerHost::GetPosition(int32_t& level, float& x, float& y, float& z) const {
  const SharedRef<PlayerActor>* found = LocalActor();
  if (found == nullptr) return false;
  const PlayerActor& actor = **found;
  level = actor.level;
  x = actor.tickPosition[0];
  y = actor.tickPosition[1];
  z = actor.tickPosition[2];
  return true;
}

void WireLocalPlayerOperations(ScriptOpcodeTable& table, ScriptContext& context, ProtocolClient* protocol,
                               const LoginController* login) {
  static std::unique_ptr<ClientLocalPlayerHost> host;
  // The context must let go of the old host before the next line destroys it.
  if (context.localPlayer == host.get()) context.localPlayer = nullptr;
  host = std::make_unique<ClientLocalPlayerHost>(protocol, login);
  RegisterLocalPlayerOperations(table);
  BindLocalPlayerOperations(host.get());
  context.localPlayer = host.get();
}

}  // namespace hlx
