// Owns: nothing; holds the player's variable reader.
// Binds: the reader to the definition variants.
// Order: made by its users (NPC definitions, location wiring, map and minimap) once the player state exists.
//
// PlayerVariantValues: the player's variables as the definition variants
// read them (a variable-bit id first, a variable id only when the bit id is
// -1). Holds the reader, which must outlive it. Main thread only.
#pragma once

#include <cstdint>

#include "definitions/types/ModelDecoding.h"
#include "scene/misc/DefinitionVariants.h"

namespace hlx {

class PlayerVariantValues final : public VariantValueSource {
 public:
  explicit PlayerVariantValues(PlayerStateReader* state) : state_(state) {}
  int32_t VariableValue(int32_t variableId) override { return state_->VariableValue(variableId); }
  int32_t VarBitValue(int32_t varBitId) override { return state_->VarBitValue(varBitId); }

 private:
  PlayerStateReader* state_;
};

}  // namespace hlx
