// The hand-over from the particle definition loader to the emitter
// definition table: each decoded emitter definition becomes the table's
// record in archive units (angle ranges, speed with its damping and middle
// key, the keyed range, the colours with their middle key, lifetimes,
// emission rates, the copied parameters and flags, the stepped and scaled
// ranges and the three id lists), then the table prepares them.
//
// Ownership: the records vector belongs to the caller (the table only
// points at it) and must outlive the table's next PrepareDefinitions.
// Threads: main thread, while no emitter reads the table.
#pragma once

#include <vector>

#include "anim/EmitterDefinitionTable.h"
#include "anim/ParticleDefinitions.h"

namespace hlx {

EmitterDefinitionRecord ToEmitterDefinitionRecord(const ParticleEmitterDefinition& d);

// Converts every emitter definition of a loaded loader into `records`,
// points the table at them and prepares the table's definitions.
void FeedEmitterDefinitions(const ParticleDefinitionLoader& loader, std::vector<EmitterDefinitionRecord>& records,
                            EmitterDefinitionTable& table);

}  // namespace hlx
