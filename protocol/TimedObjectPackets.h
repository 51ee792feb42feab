// The spot effects the tile and spot-effect packets place, made as timed
// objects of the world: SpawnTimedSpotEffect makes the effect's object
// under the scene's root (and, when the packet asks for it and the list has
// room, a record so the effect is made again after the world is replaced);
// RemoveTimedSpotEffects takes away the objects standing exactly at a tile
// centre, RemoveTimedSpotEffectsInZone those of a cleared zone.
//
// Without a connected list, factory or scene nothing is made (the packets
// keep their records in the EntityWorld as before). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hlx {

struct EntityWorld;
struct SpotEffectPlacement;

void SpawnTimedSpotEffect(EntityWorld& world, const SpotEffectPlacement& placement, int32_t effectId, int32_t delay,
                          bool record);
// How many objects went.
size_t RemoveTimedSpotEffects(EntityWorld& world, int32_t x, int32_t z);
// Every object on the level inside [x0, x1] x [z0, z1] (world units).
void RemoveTimedSpotEffectsInZone(EntityWorld& world, int32_t level, int32_t x0, int32_t z0, int32_t x1, int32_t z1);

}  // namespace hlx
