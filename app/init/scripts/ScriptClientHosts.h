// Owns: ScriptItemContainerReader and ApplicationScriptRequests (held by ClientMembers).
// Binds: the item containers and the game and lobby connections to the script context.
// Order: made in the client init's step 7, with the script cache.
//
// The application's side of two of the script machine's client-state hosts:
// the item containers (the store the game state fills, with the container,
// item and parameter definitions of the definition manager) and outgoing
// requests (the pooled client packets queued on the game connection, else
// the lobby one). The hosts hold references to objects the application
// owns, which must outlive them; they are rebuilt by every client init.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "script/vm/ScriptClientHosts.h"

namespace hlx {

class Connection;
class DefinitionManager;
class ItemContainerStore;

class ScriptItemContainerReader final : public ScriptItemContainers {
 public:
  ScriptItemContainerReader(ItemContainerStore& store, DefinitionManager* definitions)
      : store_(store), definitions_(definitions) {}

  int32_t SlotCount(int32_t id, int32_t flag) override;
  ScriptItemSlot Slot(int32_t id, int32_t flag, int32_t slot) override;
  int32_t SlotVariable(int32_t id, int32_t flag, int32_t slot, int32_t variableId) override;
  int32_t DefinitionSize(int32_t id) override;
  bool DefinitionEntry(int32_t id, int32_t key, int32_t& value) override;
  int32_t ItemGroup(int32_t item) override;
  int32_t ParamDefault(int32_t param) override;
  bool ItemParam(int32_t item, int32_t param, int32_t& value) override;

 private:
  ItemContainerStore& store_;
  DefinitionManager* definitions_;  // null: the empty default definitions
};

// Connections are reached through the application's owners, which replace
// them when the client reconnects; null ones are skipped.
class ApplicationScriptRequests final : public ScriptRequestSender {
 public:
  ApplicationScriptRequests(const std::unique_ptr<Connection>& game, const std::unique_ptr<Connection>& lobby)
      : game_(game), lobby_(lobby) {}
  void SendRequest(ScriptConnection connection, int32_t number, int32_t sizeKind, const uint8_t* payload,
                   uint32_t size) override;

 private:
  const std::unique_ptr<Connection>& game_;
  const std::unique_ptr<Connection>& lobby_;
};

}  // namespace hlx
