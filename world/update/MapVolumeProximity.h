// MapVolumeProximity: whether a scene object stands near a map volume whose
// definition asks to be noticed from close by (within 10240 units), looked
// up over the map squares around the object's world bounds.
//
// The squares' volumes are read through a SquareVolumeLookup (the world
// answers with the boxes of its built squares). A square whose volumes are
// not built yet makes the answer unknown: the query keeps its previous
// result. Pure function over the caller's values; main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

struct ProximityBox {
  float minX = 0.0f, minZ = 0.0f, maxX = 0.0f, maxZ = 0.0f;
};

struct SquareVolumeBoxes {
  bool built = false;
  bool hasVolumes = false;
  std::vector<ProximityBox> boxes;  // the volumes whose definition has the proximity flag
};

class SquareVolumeLookup {
 public:
  virtual ~SquareVolumeLookup() = default;
  // The square's volumes, or null when the square is not in the world.
  virtual const SquareVolumeBoxes* Volumes(int32_t squareX, int32_t squareY) = 0;
};

struct NearVolumeQuery {
  ProximityBox bounds;      // the object's world bounds
  uint8_t nearVolume = 0;   // the result, kept while unknown
};

inline constexpr float kNearVolumeDistanceSq = 104857600.0f;  // 10240 squared

// True when answered (the query's byte then holds the answer); false when
// some square around it is not known yet.
bool IsNearMapVolume(SquareVolumeLookup& squares, NearVolumeQuery& query);

}  // namespace hlx
