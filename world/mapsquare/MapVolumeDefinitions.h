// MapVolumeDefinitions: the map volumes' definitions as the definition
// manager holds them (the environment kind, whose 33 values a volume copies
// into its definition part), and the default map-volume definition, named by
// the second of the manager's default ids.
//
// A lookup waits (pending) until the manager is ready and the definition has
// loaded. A definition that cannot be had at all (a malformed file, or no
// provider for the kind) answers absent rather than pending, so a square is
// not held back for ever by a volume that can never get its values; the
// volume keeps its default part.
//
// Ownership: borrows the manager, which outlives it. Threads: main thread
// (the world update).
#pragma once

#include <cstdint>

#include "world/mapsquare/MapVolume.h"

namespace hlx {

class DefinitionManager;
class EnvironmentDefinition;

class MapVolumeDefinitions final : public DefaultMapVolumeSource {
 public:
  // The index of the default map-volume id among the manager's default ids.
  static constexpr size_t kDefaultVolumeIdIndex = 1;

  explicit MapVolumeDefinitions(DefinitionManager* definitions) : definitions_(definitions) {}

  bool DefaultVolumeDefinition(uint32_t definitionPart[33]) override;
  VolumeDefinitionLookup VolumeDefinition(uint16_t id, uint32_t definitionPart[33]) override;

  // The record's definition part from the definition's values, by the
  // volumes' field mapping.
  static void FillDefinitionPart(const EnvironmentDefinition& definition, uint32_t definitionPart[33]);

 private:
  VolumeDefinitionLookup Lookup(int32_t id, uint32_t definitionPart[33]);

  DefinitionManager* definitions_;
};

}  // namespace hlx
