// Owns: ClientEntityDefinitions (held by ClientEntities).
// Binds: the definition manager to the entity-update decoders.
// Order: made in the client init with the entity tables (steps 27 and 31).
//
// ClientEntityDefinitions: what the entity-update decoders read of the
// game's definitions in the running client, answered from the definition
// manager:
// - an NPC definition's (kind 9) recolour and retexture counts and size;
// - an animation's (kind 12) priority (its value 5) and replay mode (its
//   value 11: 1 restart, 2 rewind);
// - a spot-effect graphic's (kind 13) restart flag and its animation's rule;
// - a worn item's customisation, read by the item definition (kind 10):
//   the slot override form, starting from the item's two model sets (the
//   default body type's and the alternate one's) and its recolour and
//   retexture replacement lists;
// - the hit displays: a hit mark's duration and replace mode (the overhead
//   marks, kind 46), a bar's priority, display duration, step, fade start
//   and sprites (the overhead bars, kind 72) and the settings record's
//   hit-mark slot count, bar count and bar limit.
// A definition the manager does not hold (not loaded yet, or no such id)
// answers as EntityDefinitionLookup says for an unknown one; the lookup
// itself asks the manager to load it, so a later packet finds it.
//
// The body-slot layout, the appearance colour palettes and the title lists
// are not among this client's definitions (nothing in the cache describes
// them): the body has the standard layout, no palette keeps a colour and
// no title has a text. Each says so once, the first time it is asked.
//
// Ownership: the manager belongs to the application and outlives this
// object (null: every definition is missing). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/EntityWorld.h"

namespace hlx {

class DefinitionManager;

class ClientEntityDefinitions final : public EntityDefinitionLookup {
 public:
  explicit ClientEntityDefinitions(DefinitionManager* manager) : manager_(manager) {}

  int32_t NpcRecolourCount(int32_t id) override;
  int32_t NpcRetextureCount(int32_t id) override;
  int32_t NpcSize(int32_t id) override;
  bool AnimationRule(int32_t id, uint32_t& priority, int32_t& replayMode) override;
  int32_t BodySlotCount() override;
  bool BodySlotSent(int32_t slot) override;
  int32_t PaletteEntries(int32_t palette, int32_t colour) override;
  bool ReadItemCustomisation(int32_t itemId, ByteBuffer& in, std::shared_ptr<const AppearanceSlotOverride>& out) override;
  bool GraphicRule(int32_t id, bool& restartable, bool& hasSequence, uint32_t& priority,
                   int32_t& restartMode) override;
  std::string TitleText(int32_t id, bool second) override;
  bool HitMark(int32_t type, int32_t& duration, int32_t& replaceMode) override;
  bool Bar(int32_t type, HitBarDefinition& out) override;
  void HitDisplaySettings(int32_t& slots, int32_t& bars, int32_t& barLimit) override;

 private:
  // Says once why a kind of answer is not available.
  void NotAvailable(bool& said, const char* what);

  DefinitionManager* manager_;
  bool layoutSaid_ = false;
  bool palettesSaid_ = false;
  bool titlesSaid_ = false;
};

}  // namespace hlx
