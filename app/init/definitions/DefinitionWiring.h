// Owns: ApplicationGameDefinitions and ApplicationPlayerState (held by ClientMembers).
// Binds: the definition manager to the game state's lookups; the stat table and variable stores to the tasks.
// Order: the lookups are the client init's first object (before step 1); the player state follows the
// game-state records, before step 3.
//
// DefinitionWiring: what the game state, the script stores and the
// definitions' own rules read of the definition manager, and what they read
// of the client's variable stores.
//
// ApplicationGameDefinitions answers the game-state packets' lookups from
// the definition manager: variables of the script domains (converted once
// into the script machine's form and kept, since definitions never change),
// variable bit fields, item container sizes and the quick-chat phrases (the
// message templates, filled with the values the packet carries at the
// widths the server sends their types). The skills are the progression
// records of the settings archive (one per stat number: maximum level, first
// level, threshold table), converted once per decoded settings record; a
// skill number no record fills answers null (a skill update then keeps the
// server's experience and level byte at the first level). Every lookup answers null while
// the manager is absent or not yet loaded; a phrase waits (Pending) while
// the manager loads or its template is on its way, and is Unavailable (its
// chat line consumed unshown) without a manager; an id the cache does not
// list reads as the cache's empty template, as every definition kind does.
//
// ScriptDomainReader is a script store seen as the definitions'
// VariableDomainReader (threshold tests of tasks). ApplicationPlayerState is
// the client's PlayerStateReader: stat levels from the application's stat
// table, variables and bit fields from the player's store, threshold sets
// from the task definitions.
//
// Ownership: the manager, the stores and the stat table belong to the
// application and must outlive these objects; converted variables are owned
// here. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "definitions/types/ModelDecoding.h"
#include "protocol/GameState.h"

namespace hlx {

class DefinitionManager;
class VariableDomainReader;
struct StatRecord;

class ApplicationGameDefinitions final : public GameDefinitions {
 public:
  explicit ApplicationGameDefinitions(DefinitionManager* manager) : manager_(manager) {}

  const ScriptVariable* FindVariable(int32_t domain, int32_t id) override;
  const ScriptVarBit* FindVarBit(int32_t id) override;
  int32_t ItemContainerSize(int32_t id) override;
  const SkillDefinition* FindSkill(int32_t id) override;
  int32_t SkillCount() override;
  PhraseLookup BuildPhraseText(int32_t phraseId, ByteBuffer& payload, String& text) override;

  // The lifetime ordinal of a variable's definition (0 transient, 1
  // persisted, 2 transmitted); 0 when unknown.
  int32_t LifetimeOf(int32_t domain, int32_t id);
  // The same conversions as shared references, as the script decoder keeps
  // them in a script's operands; empty when not (yet) loaded.
  std::shared_ptr<const ScriptVariable> SharedVariable(int32_t domain, int32_t id);
  std::shared_ptr<const ScriptVarBit> SharedVarBit(int32_t id);

 private:
  DefinitionManager* manager_;
  std::map<std::pair<int32_t, int32_t>, std::shared_ptr<ScriptVariable>> variables_;  // by (domain, id)
  std::map<int32_t, std::shared_ptr<ScriptVarBit>> varBits_;
  // The skills converted from the settings record they were read from (a
  // settings reload replaces the record, and the skills with it).
  const void* skillSource_ = nullptr;
  uint32_t skillGeneration_ = 0;
  std::vector<std::unique_ptr<SkillDefinition>> skills_;  // null where no record is
  bool UpdateSkills();
};

// A script store read by the definitions' threshold tests.
std::unique_ptr<VariableDomainReader> MakeScriptDomainReader(VariableStorage& store);

class ApplicationPlayerState final : public PlayerStateReader {
 public:
  ApplicationPlayerState(DefinitionManager* manager, ApplicationGameDefinitions& definitions,
                         VariableStorage& playerVariables, const std::unique_ptr<std::vector<StatRecord>>& stats);
  ~ApplicationPlayerState() override;

  int32_t StatLevel(int32_t stat) override;
  // The level a task's stat requirement reads (see TaskRequirementLevel).
  int32_t TaskStatLevel(int32_t stat, uint8_t statCapFlag) const;
  int32_t VariableValue(int32_t variableId) override;
  int32_t VarBitValue(int32_t varBitId) override;
  bool AnyThresholdMet(int32_t thresholdSetId) override;
  // The player's store as the definitions' threshold tests read it.
  VariableDomainReader& PlayerReader() { return *reader_; }

 private:
  DefinitionManager* manager_;
  ApplicationGameDefinitions& definitions_;
  VariableStorage& playerVariables_;
  const std::unique_ptr<std::vector<StatRecord>>& stats_;  // the application's member; replaced per session
  std::unique_ptr<VariableDomainReader> reader_;             // the player's store, for threshold tests
};

}  // namespace hlx
