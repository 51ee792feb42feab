/*
 * Answers the entity-update decoders' questions by looking a definition up in the definition
 * manager and copying out just the fields the protocol side needs. Lookups by id share one
 * pattern: test that the manager is ready, fetch the record, and give a fallback or false when
 * either step fails. Questions for which there is no definition kind get fixed answers and one
 * diagnostic per topic. Nothing is cached between calls, so an id that fails now can succeed
 * later. The only state that changes here is the set of flags recording which diagnostics were
 * already given.
 */
#include "app/init/definitions/EntityDefinitionWiring.h"

#include <algorithm>

#include "app/init/models/EffectWiring.h"
#include "app/init/models/ItemModelWiring.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "core/buffer/ByteBuffer.h"
#include "core/diag/DiagnosticSink.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/AnimationDefinition.h"
#include "definitions/types/CharacterDefinition.h"
#include "definitions/types/GraphicEffectDefinition.h"
#include "definitions/types/ItemDefinition.h"
#include "definitions/types/OverheadDefinitions.h"
#include "definitions/loaders/SettingsArchiveLoader.h"
#include "scene/actors/AppearanceComponent.h"

namespace hlx {
namespace {

// The definition kinds of the overhead marks and bars.
constexpr uint32_t kOverheadMarkKind = 46;
constexpr uint32_t kOverheadBarKind = 72;

// Tests for null before calling Ready(), so callers may dereference the manager once this returns
// true.
bool Loaded(const DefinitionManager* manager) { return manager != nullptr && manager->Ready(); }

// An item's two model sets: the first three ids of each appearance list are
// the primary models, the last two the secondary ones.
BodyPartModelSet ModelSetOf(const std::array<int32_t, 5>& ids) {
  // Ids {10, 11, 12, 13, 14} give primary {10, 11, 12} and secondary {13, 14}. The split at 3 must
  // match the sizes of the two destination arrays, since std::copy checks no bounds.
  BodyPartModelSet set;
  std::copy(ids.begin(), ids.begin() + 3, set.primary);
  std::copy(ids.begin() + 3, ids.end(), set.secondary);
  return set;
}

}  // namespace

// -1 means the definition can't be read, while 0 means a known NPC with an empty recolour list.
// Callers must keep the two apart.
int32_t ClientEntityDefinitions::NpcRecolourCount(int32_t id) {
  if (!Loaded(manager_)) return -1;
  DefinitionRef<CharacterDefinition> npc = manager_->LookupAs<CharacterDefinition>(kNpcDefinitionSlot, id);
  return npc ? static_cast<int32_t>(npc->recolourDestination.size()) : -1;
}

int32_t ClientEntityDefinitions::NpcRetextureCount(int32_t id) {
  if (!Loaded(manager_)) return -1;
  DefinitionRef<CharacterDefinition> npc = manager_->LookupAs<CharacterDefinition>(kNpcDefinitionSlot, id);
  return npc ? static_cast<int32_t>(npc->retextureDestination.size()) : -1;
}

int32_t ClientEntityDefinitions::NpcSize(int32_t id) {
  // An NPC without a readable definition counts as size 1, not -1 as with the counts above.
  if (!Loaded(manager_)) return 1;
  DefinitionRef<CharacterDefinition> npc = manager_->LookupAs<CharacterDefinition>(kNpcDefinitionSlot, id);
  return npc ? npc->value12 : 1;
}

bool ClientEntityDefinitions::AnimationRule(int32_t id, uint32_t& priority, int32_t& replayMode) {
  // Both outputs are cleared before any early return, so a caller that ignores the result still
  // reads zeros.
  priority = 0;
  replayMode = 0;
  if (!Loaded(manager_) || id < 0) return false;
  DefinitionRef<AnimationDefinition> animation = manager_->LookupKind12(id);
  if (!animation) return false;
  // The cast keeps the bits: a stored -1 would become 4294967295 and rank as the highest priority.
  priority = static_cast<uint32_t>(animation->value5);
  replayMode = animation->value11;
  return true;
}

bool ClientEntityDefinitions::GraphicRule(int32_t id, bool& restartable, bool& hasSequence, uint32_t& priority,
                                          int32_t& restartMode) {
  restartable = false;
  hasSequence = false;
  priority = 0;
  restartMode = 0;
  if (!Loaded(manager_) || id < 0) return false;
  DefinitionRef<GraphicEffectDefinition> graphic =
      manager_->LookupAs<GraphicEffectDefinition>(kEffectDefinitionSlot, id);
  if (!graphic) return false;
  restartable = graphic->restartOnRepeat != 0;
  int32_t mode = 0;
  // The graphic counts as found even when its animation does not. With animation -1, AnimationRule
  // returns false, leaving hasSequence false and priority 0, and this method still returns true.
  hasSequence = AnimationRule(graphic->animation, priority, mode);
  restartMode = mode;
  return true;
}

bool ClientEntityDefinitions::ReadItemCustomisation(int32_t itemId, ByteBuffer& in,
                                                    std::shared_ptr<const AppearanceSlotOverride>& out) {
  // This exit and the next leave the buffer unread, so its position has not moved when the item is
  // missing.
  if (!Loaded(manager_) || itemId < 0) return false;
  DefinitionRef<ItemDefinition> item = manager_->LookupAs<ItemDefinition>(kItemDefinitionSlot, itemId);
  if (!item) return false;
  BodyPartDefinitionView part;
  part.sets[0] = ModelSetOf(item->appearanceA);
  part.sets[1] = ModelSetOf(item->appearanceB);
  part.recolour = item->replaceWith1;
  part.retexture = item->replaceWith2;
  // Decoding goes into a fresh object that is handed over only on success, so a failed decode
  // leaves the caller's existing override in place.
  auto customisation = std::make_shared<AppearanceSlotOverride>();
  if (!customisation->Decode(in, part)) return false;
  out = std::move(customisation);
  return true;
}

int32_t ClientEntityDefinitions::BodySlotCount() {
  // Shares its flag with BodySlotSent, so whichever is asked first gives the single layout
  // message.
  NotAvailable(layoutSaid_, "no body-slot layout among the definitions: appearance records have the standard 12 slots");
  return kStandardBodySlotCount;
}

bool ClientEntityDefinitions::BodySlotSent(int32_t) {
  NotAvailable(layoutSaid_, "no body-slot layout among the definitions: appearance records have the standard 12 slots");
  return true;
}

int32_t ClientEntityDefinitions::PaletteEntries(int32_t, int32_t) {
  NotAvailable(palettesSaid_, "no appearance colour palettes among the definitions: every colour choice reads as 0");
  return 0;
}

std::string ClientEntityDefinitions::TitleText(int32_t, bool) {
  NotAvailable(titlesSaid_, "no title lists among the definitions: titled players show their name alone");
  return {};
}

bool ClientEntityDefinitions::HitMark(int32_t type, int32_t& duration, int32_t& replaceMode) {
  // On failure the outputs keep the caller's values, unlike in AnimationRule.
  if (!Loaded(manager_) || type < 0) return false;
  DefinitionRef<OverheadMarkDefinition> mark = manager_->LookupAs<OverheadMarkDefinition>(kOverheadMarkKind, type);
  if (!mark) return false;
  duration = mark->duration;
  replaceMode = mark->replaceMode;
  return true;
}

bool ClientEntityDefinitions::Bar(int32_t type, HitBarDefinition& out) {
  if (!Loaded(manager_) || type < 0) return false;
  DefinitionRef<OverheadBarDefinition> bar = manager_->LookupAs<OverheadBarDefinition>(kOverheadBarKind, type);
  if (!bar) return false;
  out.id = type;
  out.priority = bar->sortKey;
  out.displayDuration = bar->duration;
  out.step = bar->option3;
  out.fadeStart = bar->timing;
  // The sprites pair up in field order, fill before background, one pair per bar style.
  out.fillSprite[0] = bar->sprite7;
  out.backgroundSprite[0] = bar->sprite8;
  out.fillSprite[1] = bar->sprite9;
  out.backgroundSprite[1] = bar->sprite10;
  // The third pair starts at sprite12, so the field numbers do not run on from sprite10.
  out.fillSprite[2] = bar->sprite12;
  out.backgroundSprite[2] = bar->sprite13;
  return true;
}

void ClientEntityDefinitions::HitDisplaySettings(int32_t& slots, int32_t& bars, int32_t& barLimit) {
  // The settings record's own defaults while it is not there.
  const SettingsGroup3 defaults;
  // Tests the settings group itself rather than Loaded(). The pointer refers either to the
  // manager's record or to the local defaults, so the values are copied out before returning.
  const SettingsGroup3* settings = manager_ != nullptr && manager_->Settings().group3 ? manager_->Settings().group3.get()
                                                                                       : &defaults;
  slots = settings->slotCount;
  bars = settings->valueA;
  barLimit = settings->valueB;
}

void ClientEntityDefinitions::NotAvailable(bool& said, const char* what) {
  if (said) return;
  // Set per object, so a newly made object reports each topic again.
  said = true;
  DiagnosticReport(nullptr, __FILE__, __LINE__, "%s", what);
}

}  // namespace hlx
