// LocalPlayerWiring: the local player operations' host over the protocol
// client's local player record. The same object is the script context's
// local player, so the library instructions (the player's coordinate, the
// string choice by appearance flag) and the operations read one player.
//
// The position is the tick position and level of the player's world actor,
// the facing the heading of the actor's orientation.
//
// The record gives the name and tells whether the player's world entity
// exists. The entity's title, facing, level value and appearance, the world
// server address and the login reply's times are not kept where the client
// can reach them yet: the host answers the entity's name, level 0,
// no appearance (appearance edits then raise the script error), no address
// and no login times. Main thread only.
#pragma once

#include "core/containers/SharedRef.h"
#include "ops/LocalPlayerOperations.h"

namespace hlx {

class PlayerActor;
struct ProtocolClient;
struct ScriptContext;
class ScriptOpcodeTable;

class ClientLocalPlayerHost final : public LocalPlayerHost {
 public:
  explicit ClientLocalPlayerHost(ProtocolClient* protocol) : protocol_(protocol) {}
  bool HasLocalPlayer() override;
  bool HasEntity() override;
  std::string Name() override;
  std::string EntityDisplayName() override { return Name(); }
  int32_t LoginAppearanceFlag() override { return -1; }
  int32_t LevelValue() override { return 0; }
  float FacingYaw() override;
  ScriptPlayerAppearance* Appearance() override { return nullptr; }
  int64_t WorldServerAddress() override { return -1; }
  bool LoginTimes(int64_t&, int64_t&, bool&, int64_t&) override { return false; }
  int32_t AppearanceFlag() const override;
  bool GetPosition(int32_t& level, float& x, float& y, float& z) const override;

 private:
  const SharedRef<PlayerActor>* LocalActor() const;

  ProtocolClient* protocol_;
};

// Registers the operations and makes the host the context's local player.
void WireLocalPlayerOperations(ScriptOpcodeTable& table, ScriptContext& context, ProtocolClient* protocol);

}  // namespace hlx
