/*
 * Translates the definition manager's records into the forms the script machine reads, and answers
 * questions about the player from them. ApplicationGameDefinitions converts variables, variable
 * bits and skills on first use and keeps the results, so the raw pointers it returns point into
 * its own caches. ApplicationPlayerState combines those definitions with the variable storage and
 * the stat list. Until the manager is loaded, lookups answer null, zero, false or pending, and
 * since such failures are not cached, a later call can succeed.
 */
#include "app/init/definitions/DefinitionWiring.h"

#include "app/tick/TickRecords.h"
#include "definitions/DefinitionManager.h"
#include "definitions/ValueTypeTable.h"
#include "definitions/types/MessageTemplateDefinition.h"
#include "definitions/types/SmallDefinitions.h"
#include "definitions/types/TaskDefinition.h"
#include "definitions/types/VariableDefinitions.h"
#include "text/MarkupBuilders.h"

namespace hlx {
namespace {

constexpr uint32_t kItemContainerKind = 5;
constexpr uint32_t kVarBitKind = 69;
constexpr uint32_t kLoadedState = 4;
constexpr uint32_t kMessageTemplateKind = 27;

// The script machine's form of a variable definition.
void ToScriptVariable(const VariableDefinition& definition, ScriptVariable& out) {
  out.id = definition.Id();
  out.domainId = definition.domain != nullptr ? definition.domain->domain : 0;
  // Int with default 0 is set first, so a definition without a value type, or whose type has no
  // base, still gives a usable variable.
  out.type = ScriptValueType::Int;
  out.defaultValue.SetInt(0);
  if (definition.valueType == nullptr || definition.valueType->Base == nullptr) return;
  switch (definition.valueType->Base->Code()) {
    case 0: out.type = ScriptValueType::Int; break;
    case 1: out.type = ScriptValueType::Long; break;
    case 2: out.type = ScriptValueType::String; break;
    default: out.type = ScriptValueType::Other; break;
  }
  // The default is taken over for every base code, including those the switch maps to Other.
  out.defaultValue = definition.valueType->Default;
}

// Lets code that holds a VariableDefinition read the script variable storage. It converts the
// definition on each read and keeps nothing, and it borrows the storage, which must outlive it.
class ScriptDomainReader final : public VariableDomainReader {
 public:
  explicit ScriptDomainReader(VariableStorage& store) : store_(store) {}
  int32_t GetVariable(const VariableDefinition& variable) override {
    ScriptVariable converted;
    ToScriptVariable(variable, converted);
    return TypedValueAsInt(store_.GetValue(converted));
  }

 private:
  VariableStorage& store_;
};

bool Loaded(const DefinitionManager* manager) { return manager != nullptr && manager->State() == kLoadedState; }

}  // namespace

// The result belongs to the cache. A caller that needs to hold on to it should take SharedVariable
// instead.
const ScriptVariable* ApplicationGameDefinitions::FindVariable(int32_t domain, int32_t id) {
  if (!Loaded(manager_) || domain < 0) return nullptr;
  // This creates an empty slot when the variable is new. Each path below must fill it or erase it,
  // so that no null entry stays behind.
  std::shared_ptr<ScriptVariable>& kept = variables_[{domain, id}];
  if (kept) return kept.get();
  DefinitionRef<VariableDefinition> definition =
      manager_->FindVariable(FindVariableDomainType(static_cast<uint32_t>(domain)), id);
  if (!definition) {
    variables_.erase({domain, id});  // not there (yet): asked again next time
    return nullptr;
  }
  kept = std::make_shared<ScriptVariable>();
  ToScriptVariable(*definition, *kept);
  return kept.get();
}

// Rebuilds the skill list when the settings have changed, and answers false while there are none.
// FindSkill and SkillCount both go through it before they touch skills_.
bool ApplicationGameDefinitions::UpdateSkills() {
  const SettingsGroup9* progressions = Loaded(manager_) ? manager_->GetSettingsGroup9() : nullptr;
  if (progressions == nullptr) return false;
  const uint32_t generation = manager_->Settings().generation;
  // The address alone is not enough, since reloaded settings could land at the same one; the
  // generation number tells them apart.
  if (skillSource_ == progressions && skillGeneration_ == generation) return true;
  skillSource_ = progressions;
  skillGeneration_ = generation;
  // This destroys the earlier definitions, so a pointer from FindSkill is good only until the
  // settings change.
  skills_.clear();
  // The list starts as all nulls and keeps the positions of the records, so a skill's id is its
  // index. With three records of which the second has no table, SkillCount is 3 and FindSkill(1)
  // is null.
  skills_.resize(progressions->records.size());
  for (size_t i = 0; i < progressions->records.size(); ++i) {
    const SettingsGroup9::Progression& record = progressions->records[i];
    if (record.table == nullptr) continue;  // a position no record of the file filled
    auto skill = std::make_unique<SkillDefinition>();
    skill->maxLevel = static_cast<int32_t>(record.limit);
    skill->firstLevel = record.base;
    skill->thresholds = *record.table;
    // The records do not say that a skill counts in tenths; experience is
    // taken in whole units, as the stat table starts every stat.
    skill->tenths = false;
    skills_[i] = std::move(skill);
  }
  return true;
}

const SkillDefinition* ApplicationGameDefinitions::FindSkill(int32_t id) {
  if (!UpdateSkills() || id < 0 || static_cast<size_t>(id) >= skills_.size()) return nullptr;
  return skills_[static_cast<size_t>(id)].get();
}

int32_t ApplicationGameDefinitions::SkillCount() {
  return UpdateSkills() ? static_cast<int32_t>(skills_.size()) : 0;
}

// A variable bit is cached only once its base variable has been converted too, so a cached entry
// always has its base. Any earlier failure stores nothing and the next call tries again.
const ScriptVarBit* ApplicationGameDefinitions::FindVarBit(int32_t id) {
  if (!Loaded(manager_)) return nullptr;
  auto found = varBits_.find(id);
  if (found != varBits_.end()) return found->second.get();
  DefinitionRef<VarBitDefinition> bits = manager_->LookupAs<VarBitDefinition>(kVarBitKind, id);
  if (!bits || !bits->variable) return nullptr;
  const VariableDefinition& base = *bits->variable;
  const int32_t baseDomain = base.domain != nullptr ? static_cast<int32_t>(base.domain->domain) : 0;
  const ScriptVariable* baseVariable = FindVariable(baseDomain, base.Id());
  if (baseVariable == nullptr) return nullptr;
  auto converted = std::make_shared<ScriptVarBit>();
  converted->id = id;
  // FindVariable has just filled this slot. Sharing its pointer keeps the base alive for as long
  // as the variable bit is held.
  converted->base = variables_[{baseDomain, base.Id()}];
  converted->lowBit = bits->lowBit;
  converted->highBit = bits->highBit;
  varBits_[id] = converted;
  return converted.get();
}

std::shared_ptr<const ScriptVariable> ApplicationGameDefinitions::SharedVariable(int32_t domain, int32_t id) {
  // This call also fills the cache, so the indexing below finds a real entry and does not insert
  // an empty one.
  if (FindVariable(domain, id) == nullptr) return nullptr;
  return variables_[{domain, id}];
}

std::shared_ptr<const ScriptVarBit> ApplicationGameDefinitions::SharedVarBit(int32_t id) {
  if (FindVarBit(id) == nullptr) return nullptr;
  return varBits_[id];
}

// Zero stands for a container that is unknown as well as for definitions that are not loaded yet.
int32_t ApplicationGameDefinitions::ItemContainerSize(int32_t id) {
  if (!Loaded(manager_)) return 0;
  DefinitionRef<ItemContainerDefinition> container = manager_->LookupAs<ItemContainerDefinition>(kItemContainerKind, id);
  return container ? container->capacity : 0;
}

// Pending tells the caller to ask again later, Unavailable that there is nothing to wait for.
// `text` is written only when the answer is Ready.
PhraseLookup ApplicationGameDefinitions::BuildPhraseText(int32_t phraseId, ByteBuffer& payload, String& text) {
  if (manager_ == nullptr) return PhraseLookup::Unavailable;
  if (!Loaded(manager_)) return PhraseLookup::Pending;
  const AssetStatus* status = nullptr;
  DefinitionRef<MessageTemplateDefinition> phrase =
      manager_->LookupAs<MessageTemplateDefinition>(kMessageTemplateKind, phraseId, &status);
  // A missing phrase counts as pending only if the lookup handed back a status that says so;
  // without a status it is unavailable.
  if (!phrase) return status != nullptr && IsPending(*status) ? PhraseLookup::Pending : PhraseLookup::Unavailable;
  MessageTemplate message;
  message.pieces = phrase->textParts;
  message.parameterTypes = phrase->paramTypes;
  MessageTemplateDefinitionProvider* templates = manager_->MessageTemplates();
  if (templates != nullptr && templates->valueFormatter) {
    const MessageTemplateDefinitionProvider::ValueFormatter& format = templates->valueFormatter;
    const std::vector<std::vector<int32_t>>& extras = phrase->paramExtras;
    // The formatter captures references to the provider's function and to the phrase's extras.
    // That holds because the message is formatted before `phrase` goes out of scope; it must not
    // be kept beyond this call.
    message.formatter = [&format, &extras](int32_t type, size_t parameter, int32_t value) {
      static const std::vector<int32_t> kNone;
      // A parameter past the end of the extras gets an empty list: with two entries, parameter 1
      // uses its own and parameter 2 gets kNone.
      return format(type, parameter < extras.size() ? extras[parameter] : kNone, value);
    };
  }
  text = String(std::string_view(FormatMessageTemplate(message, payload, &TemplateParamServerWidth)));
  return PhraseLookup::Ready;
}

int32_t ApplicationGameDefinitions::LifetimeOf(int32_t domain, int32_t id) {
  if (!Loaded(manager_) || domain < 0) return 0;
  // Asks the manager on each call, because the cached script variable does not carry the lifetime.
  DefinitionRef<VariableDefinition> definition =
      manager_->FindVariable(FindVariableDomainType(static_cast<uint32_t>(domain)), id);
  return definition && definition->lifetime != nullptr ? definition->lifetime->ordinal : 0;
}

std::unique_ptr<VariableDomainReader> MakeScriptDomainReader(VariableStorage& store) {
  return std::make_unique<ScriptDomainReader>(store);
}

// Only references are taken for the definitions, the storage and the stats slot, so all of them
// must outlive this object. As the slot and not the list is held, stats created or replaced later
// are seen. The reader works on the same storage as VariableValue.
ApplicationPlayerState::ApplicationPlayerState(DefinitionManager* manager, ApplicationGameDefinitions& definitions,
                                               VariableStorage& playerVariables,
                                               const std::unique_ptr<std::vector<StatRecord>>& stats)
    : manager_(manager),
      definitions_(definitions),
      playerVariables_(playerVariables),
      stats_(stats),
      reader_(MakeScriptDomainReader(playerVariables)) {}

ApplicationPlayerState::~ApplicationPlayerState() = default;

// A stat outside the list, or a list not made yet, reads as level 0.
int32_t ApplicationPlayerState::StatLevel(int32_t stat) {
  if (!stats_ || stat < 0 || static_cast<size_t>(stat) >= stats_->size()) return 0;
  return (*stats_)[static_cast<size_t>(stat)].level;
}

int32_t ApplicationPlayerState::TaskStatLevel(int32_t stat, uint8_t statCapFlag) const {
  if (!stats_ || stat < 0 || static_cast<size_t>(stat) >= stats_->size()) return 0;
  // The range rule is that of StatLevel, but here the level is worked out from the whole stat
  // record and the cap flag.
  return TaskRequirementLevel((*stats_)[static_cast<size_t>(stat)], statCapFlag);
}

int32_t ApplicationPlayerState::VariableValue(int32_t variableId) {
  // Looks only in domain 0, which is also the domain given to a definition that names none.
  const ScriptVariable* variable = definitions_.FindVariable(0, variableId);
  return variable != nullptr ? TypedValueAsInt(playerVariables_.GetValue(*variable)) : 0;
}

int32_t ApplicationPlayerState::VarBitValue(int32_t varBitId) {
  const ScriptVarBit* bits = definitions_.FindVarBit(varBitId);
  return bits != nullptr ? playerVariables_.GetBits(*bits) : 0;
}

bool ApplicationPlayerState::AnyThresholdMet(int32_t thresholdSetId) {
  if (!Loaded(manager_)) return false;
  DefinitionRef<TaskDefinition> task = manager_->LookupKind35(thresholdSetId);
  // The task reads its variables through reader_, which converts each definition and asks the
  // player's storage. False can therefore also mean that the definitions are not loaded or the
  // task was not found.
  return task && task->IsComplete(*reader_);
}

}  // namespace hlx
