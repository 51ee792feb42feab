// MapVolume and DecodeMapVolumeFile: the oriented boxes of a map square
// (file 8 of the square's group), each naming a map-volume definition whose
// values the world update later copies into the record's definition part.
//
// File: a count byte, then count records of 28 bytes (tile x and z, extents,
// height, rotation axis and angle, parameter, horizontal direction,
// definition id), big-endian.
//
// Bounds: read through a bounded ByteBuffer; a file shorter than its count
// says fails whole and appends nothing. A zero rotation axis with a quarter
// angle (a zero-length quaternion) gives the identity orientation, and a
// direction opposite to the reference direction turns half a turn about the
// up axis instead of collapsing to the identity.
//
// Ownership: plain values in the caller's lists. Threads: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hlx {

struct MapVolume {
  float positionX = 0.0f;
  float height = 0.0f;
  float positionZ = 0.0f;
  int32_t extentX = 0;
  int32_t extentZ = 0;
  float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
  float directionMatrix[9] = {};                    // row by row
  uint32_t parameter = 0;
  float directionX = 0.0f;
  float directionZ = 0.0f;
  int32_t decodedMark = 0;  // 150 for records read from a file
  uint32_t definitionPart[33] = {};

  MapVolume();
};

// Appends the file's volumes and their definition ids. False, with nothing
// appended, for a malformed file.
bool DecodeMapVolumeFile(const uint8_t* bytes, size_t size, std::vector<MapVolume>& records,
                         std::vector<uint16_t>& definitionIds, const float referenceDirection[3]);

// What the map volumes need of the definition manager: the definition part
// of a volume's definition and of the default map-volume definition, filled
// from the definition's 33 values by one field mapping.
enum class VolumeDefinitionLookup : uint8_t {
  kFound,    // the part is filled
  kPending,  // still loading: the square waits
  kAbsent,   // no such definition: the record keeps its default part
};

class DefaultMapVolumeSource {
 public:
  virtual ~DefaultMapVolumeSource() = default;
  // False while the default definition is not available.
  virtual bool DefaultVolumeDefinition(uint32_t definitionPart[33]) = 0;
  virtual VolumeDefinitionLookup VolumeDefinition(uint16_t id, uint32_t definitionPart[33]) = 0;
};

// Appends the default volume (everything 0 but the identity orientation and
// the definition part); false, with nothing appended, while the default
// definition is not available.
bool AddDefaultMapVolume(std::vector<MapVolume>& records, DefaultMapVolumeSource& definitions);

}  // namespace hlx
