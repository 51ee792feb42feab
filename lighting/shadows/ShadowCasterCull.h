// ShadowCasterCullContext: decides, for each object a sun-shadow cascade's
// frustum reaches, whether the object is drawn into that cascade.
//
// An object is drawn when its box meets the cascade's frustum and its
// shadow can reach what the camera sees: the sphere around the object,
// swept along the sun's direction a little past the ground plane y = 0,
// must not lie wholly outside one of the camera's six planes. The far
// cascades (index 3 and up) also leave out an object that lies wholly
// inside both their own frustum and the frustum of a nearer cascade that
// is not their neighbour: that cascade already holds its shadow in finer
// detail.
//
// Each cascade writes its classification of the object (0 outside, 1
// inside, 2 crossing; Obb::TestPlanes) into the object's result byte of the
// cascade's slot, which the later cascades of the same frame read. The
// scene view sets the fields for each cascade before collecting it.
//
// A plain value; Test only reads it, so one walk at a time may use it
// (the results it writes are the walked object's). Main thread sets it.
#pragma once

#include <cstdint>

#include "core/math/Obb.h"
#include "core/math/Plane.h"
#include "core/math/Vector.h"

namespace hlx {

class ShadowPass;

struct ShadowCasterCullContext {
  Plane planes[6];                  // the camera's frustum, planes pointing inwards
  Vector3 sweepDirection;           // the direction the sunlight travels
  const ShadowPass* cascade = nullptr;  // the cascade being collected
  uint32_t resultSlot = ~0u;        // that cascade's result slot
  // The round of cascades being drawn: results of another round are stale.
  int32_t round = -1;

  // True when the object of box `box` must be drawn into the current
  // cascade, whose frustum planes are `frustumPlanes`; writes the box's
  // classification into results[slot]. `results` holds one byte per slot,
  // at least resultSlot + 1 of them and slot + 1.
  static bool Test(const ShadowCasterCullContext& context, uint8_t* results, const Plane frustumPlanes[6],
                   uint32_t slot, const Obb& box);
};

}  // namespace hlx
