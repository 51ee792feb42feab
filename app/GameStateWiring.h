// GameStateWiring: the game protocol's and the script machine's view of the
// application's own records -- the item container store, the client object's
// variable store (domain 2) and the player's variable store (domain 0) --
// and the one object that connects them to the protocol client's game state.
//
// ApplicationItemContainers is the ItemContainerTarget over the item
// container store. ClientVariableStorage is the VariableStorage over a
// ClientVariableStore: it converts the script machine's variables and values
// into the store's own and keeps each converted definition for as long as it
// lives (the store remembers definitions of persisted values not yet
// written). ApplicationVariables answers the two stores as VariableTargets.
// GameStateWiring owns the adapters; Connect sets the game state's pointers
// to them, Disconnect clears exactly the pointers it set.
//
// Ownership: the adapters hold references to the stores, which must outlive
// them; the client init owns the wiring and disconnects it before the
// records go. Bounds: every slot access is checked against the arrays (an
// access outside them changes nothing). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "protocol/GameState.h"

namespace hlx {

struct StatRecord;
class ClientVariableStore;
class ItemContainerStore;
struct ItemContainer;
struct ClientVariableDefinition;

class ApplicationItemContainers final : public ItemContainerTarget {
 public:
  explicit ApplicationItemContainers(ItemContainerStore& store) : store(store) {}

  bool Exists(int32_t id, int32_t flag) override;
  void Reset(int32_t id, int32_t flag) override;
  bool Remove(int32_t id, int32_t flag) override;
  uint32_t SlotCount(int32_t id, int32_t flag) override;
  uint32_t VariableSlotCount(int32_t id, int32_t flag) override;
  void Grow(int32_t id, int32_t flag, uint32_t length, bool variables) override;
  void SetSlot(int32_t id, int32_t flag, uint32_t slot, int32_t item, int32_t amount) override;
  void ClearSlotVariables(int32_t id, int32_t flag, uint32_t slot) override;
  void SetSlotVariable(int32_t id, int32_t flag, uint32_t slot, int32_t key, int32_t value) override;

 private:
  ItemContainerStore& store;
};

// The skill updates into the application's stat table (the application's
// member, replaced per session, hence held by reference to its pointer): a
// stat outside the table changes nothing.
class ApplicationStatTable final : public SkillTarget {
 public:
  explicit ApplicationStatTable(const std::unique_ptr<std::vector<StatRecord>>& table) : table(table) {}
  void SkillUpdated(int32_t id, const SkillState& skill, bool tenths) override;

 private:
  const std::unique_ptr<std::vector<StatRecord>>& table;
};

// The lifetime ordinal (0 transient, 1 persisted, 2 transmitted) of a
// variable of the store's domain, from its definition; 0 when unknown.
using VariableLifetimeLookup = std::function<int32_t(int32_t id)>;

class ClientVariableStorage final : public VariableStorage {
 public:
  // player: the player's domain, where a bit value that does not fit is dropped.
  ClientVariableStorage(ClientVariableStore& store, bool player, VariableLifetimeLookup lifetimeOf = {});
  ~ClientVariableStorage() override;

  const TypedValue& GetValue(const ScriptVariable& variable) override;
  void SetValue(const ScriptVariable& variable, const TypedValue& value) override;
  bool IgnoresBadBitWrites() const override { return player_; }
  ClientVariableStore& Store() { return store_; }

 private:
  const ClientVariableDefinition& DefinitionOf(const ScriptVariable& variable);

  ClientVariableStore& store_;
  bool player_;
  VariableLifetimeLookup lifetimeOf_;
  std::unordered_map<int32_t, std::unique_ptr<ClientVariableDefinition>> definitions_;  // by id
  TypedValue read_;  // the value GetValue answered last
};

class ApplicationVariables final : public VariableTargets {
 public:
  ApplicationVariables(ClientVariableStorage& player, ClientVariableStorage& client) : player_(player), client_(client) {}
  VariableStorage* PlayerVariables() override { return &player_; }
  void ClearPlayerVariables() override;
  VariableStorage* ClientVariables() override { return &client_; }

 private:
  ClientVariableStorage& player_;
  ClientVariableStorage& client_;
};

struct GameStateWiring {
  GameStateWiring(ItemContainerStore& containers, ClientVariableStore& playerVariables,
                  ClientVariableStore& clientVariables, VariableLifetimeLookup playerLifetime = {},
                  VariableLifetimeLookup clientLifetime = {});
  // Points the state at the adapters, the definitions and the chat codec
  // (either may be null: that subsystem is absent).
  void Connect(GameState& state, GameDefinitions* definitions, HuffmanCodec* huffman);
  // Clears the pointers Connect set; others are left as they are.
  void Disconnect(GameState& state);
  // The skill updates also go to the application's stat table from now on
  // (Disconnect ends that too).
  void ConnectStats(GameState& state, const std::unique_ptr<std::vector<StatRecord>>& table);

  ApplicationItemContainers containers;
  ClientVariableStorage playerVariables;
  ClientVariableStorage clientVariables;
  ApplicationVariables variables{playerVariables, clientVariables};

 private:
  GameDefinitions* definitions_ = nullptr;
  HuffmanCodec* huffman_ = nullptr;
  std::unique_ptr<ApplicationStatTable> stats_;
};

}  // namespace hlx
