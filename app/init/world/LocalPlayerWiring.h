// Owns: the local player operations' host (one per process, made anew by each wiring).
// Binds: the protocol's local player, its actor and the login controller to the operations and script context.
// Order: wired in the client init's step 12, after the settings and web operations.
//
// LocalPlayerWiring: the local player operations' host over the protocol
// client's local player record, its world actor and the login controller's
// records. The same object is the script context's local player, so the
// library instructions (the player's coordinate, the string choice by
// appearance flag) and the operations read one player.
//
// The position is the tick position and level of the player's world actor,
// the facing the heading of the actor's orientation, the level value the
// combat level of the actor's appearance record (its display value P), the
// appearance the record's body slots, flag (bit 0 of its flags) and the two
// colour lists, which the appearance operations edit in place for a preview
// (the actor's models are dropped). The login reply's appearance flag, the
// world server's address and the login times (server time, clock offset,
// flag bit 1) are the last lobby login's. Main thread only.
#pragma once

#include <memory>

#include "core/containers/SharedRef.h"
#include "ops/LocalPlayerOperations.h"

namespace hlx {

class LoginController;
class PlayerActor;
struct ProtocolClient;
struct ScriptContext;
class ScriptOpcodeTable;

// A player actor's look as the appearance operations edit it.
class ActorPlayerAppearance final : public ScriptPlayerAppearance {
 public:
  explicit ActorPlayerAppearance(PlayerActor& actor) : actor_(actor) {}
  int32_t SlotCount() const override;
  int32_t Kit(int32_t slot) const override;
  int32_t WornItem(int32_t slot) const override;
  void SetSlot(int32_t slot, int32_t kit, int32_t wornItem) override;
  bool Flag() const override;
  void SetFlag(bool flag) override;
  int32_t ByteCount(int32_t array) const override;
  uint8_t Byte(int32_t array, int32_t index) const override;
  void SetByte(int32_t array, int32_t index, uint8_t value) override;

 private:
  // The edited look is drawn anew.
  void DropModels();
  PlayerActor& actor_;
};

class ClientLocalPlayerHost final : public LocalPlayerHost {
 public:
  // Any may be null (a client without connections): its values read as none.
  ClientLocalPlayerHost(ProtocolClient* protocol, const LoginController* login)
      : protocol_(protocol), login_(login) {}
  bool HasLocalPlayer() override;
  bool HasEntity() override;
  std::string Name() override;
  std::string EntityDisplayName() override;
  int32_t LoginAppearanceFlag() override;
  int32_t LevelValue() override;
  float FacingYaw() override;
  ScriptPlayerAppearance* Appearance() override;
  int64_t WorldServerAddress() override;
  bool LoginTimes(int64_t& loginTime, int64_t& offset, bool& flag, int64_t& now) override;
  int32_t AppearanceFlag() const override;
  bool GetPosition(int32_t& level, float& x, float& y, float& z) const override;

 private:
  const SharedRef<PlayerActor>* LocalActor() const;

  ProtocolClient* protocol_;
  const LoginController* login_;
  PlayerActor* appearanceOf_ = nullptr;  // the actor `appearance_` edits
  std::unique_ptr<ActorPlayerAppearance> appearance_;
};

// Registers the operations and makes the host the context's local player.
void WireLocalPlayerOperations(ScriptOpcodeTable& table, ScriptContext& context, ProtocolClient* protocol,
                               const LoginController* login);

}  // namespace hlx
