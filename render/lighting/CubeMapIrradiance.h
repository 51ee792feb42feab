// ComputeCubeMapIrradiance: reduces the decoded texels of a cube map to the
// nine second-order spherical-harmonics coefficients of each of its three
// colour channels (bands 0 to 2 in the usual real order).
//
// Pure function: reads the faces it is given (never past a face's rows as its
// stride and height describe them), writes only the three output arrays,
// allocates nothing and keeps no state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hlx {

// One decoded face image: `data` holds `height` rows of `rowStride` bytes
// (the last row may stop after its texels).
struct CubeFaceImage {
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  uint32_t rowStride = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = 0;  // texture format number
};

// 0: coefficients written; 1: texture not usable (six square faces of format
// 7, 8 or 16 with their texels inside their data), outputs untouched.
int32_t ComputeCubeMapIrradiance(const CubeFaceImage* faces, size_t faceCount, float channel0[9], float channel1[9],
                                 float channel2[9]);

}  // namespace hlx
