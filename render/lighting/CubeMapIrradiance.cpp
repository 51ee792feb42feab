#include "render/lighting/CubeMapIrradiance.h"

#include <cmath>

#include "render/textures/TextureFormat.h"

namespace hlx {

namespace {

constexpr float kFourPi = 12.566371f;

// Reciprocal square root to full float precision: a hardware estimate
// refined by one Newton step reaches the same value to within rounding.
float ReciprocalSqrt(float value) { return 1.0f / std::sqrt(value); }

// Faces come in GL's cube-map order (+x, -x, +y, -y, +z, -z), the order the
// texture uploads them in, so face 4 looks along +z and face 5 along -z; a
// swapped pair would turn the probes' light half a turn about the vertical.
void Direction(int face, float s, float t, float out[3]) {
  switch (face) {
    case 0: out[0] = 1.0f; out[1] = -t; out[2] = -s; break;
    case 1: out[0] = -1.0f; out[1] = -t; out[2] = s; break;
    case 2: out[0] = s; out[1] = 1.0f; out[2] = t; break;
    case 3: out[0] = s; out[1] = -1.0f; out[2] = -t; break;
    case 4: out[0] = s; out[1] = -t; out[2] = 1.0f; break;
    default: out[0] = -s; out[1] = -t; out[2] = -1.0f; break;
  }
}

bool FaceUsable(const CubeFaceImage& face, int32_t rows, uint32_t texelBytes) {
  if (face.data == nullptr || face.width < 0 || rows <= 0) return false;
  const uint64_t rowBytes = static_cast<uint64_t>(face.width) * texelBytes;
  if (rowBytes > face.rowStride && rows > 1) return false;
  const uint64_t needed = static_cast<uint64_t>(face.rowStride) * static_cast<uint64_t>(rows - 1) + rowBytes;
  return needed <= face.dataSize;
}

}  // namespace

int32_t ComputeCubeMapIrradiance(const CubeFaceImage* faces, size_t faceCount, float channel0[9], float channel1[9],
                                 float channel2[9]) {
  if (faces == nullptr || faceCount != 6) return 1;
  const int32_t n = faces[0].height;
  if (n <= 0 || faces[0].width != n) return 1;
  const int32_t format = faces[0].format;
  if (format != 7 && format != 8 && format != 16) return 1;
  const uint32_t texelBytes = TextureFormatBits(format) / 8;
  // A face whose rows would run past its bytes cannot be read soundly.
  for (size_t f = 0; f < 6; ++f)
    if (!FaceUsable(faces[f], n, texelBytes)) return 1;

  float* out[3] = {channel0, channel1, channel2};
  for (float* channel : out)
    for (int i = 0; i < 9; ++i) channel[i] = 0.0f;

  const float c = 1.0f / static_cast<float>(n);
  float weightSum = 0.0f;
  for (int f = 0; f < 6; ++f) {
    const CubeFaceImage& face = faces[f];
    for (int32_t j = 0; j < n; ++j) {
      const uint8_t* row = face.data + static_cast<size_t>(face.rowStride) * static_cast<size_t>(j);
      const float t = static_cast<float>(2 * j + 1) * c - 1.0f;
      for (int32_t k = 0; k < face.width; ++k) {
        const uint8_t* texel = row + static_cast<size_t>(k) * texelBytes;
        const float s = static_cast<float>(2 * k + 1) * c - 1.0f;
        float d[3];
        Direction(f, s, t, d);
        const float lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        float basis[9];
        basis[0] = 0.2820948f;
        if (lengthSquared == 0.0f) {
          for (int i = 1; i < 9; ++i) basis[i] = 0.0f;
          basis[6] = -0.31539157f;
        } else {
          const float r = ReciprocalSqrt(lengthSquared);
          const float x = d[0] * r, y = d[1] * r, z = d[2] * r;
          basis[1] = -0.48860252f * y;
          basis[2] = 0.48860252f * z;
          basis[3] = -0.48860252f * x;
          basis[4] = 1.0925485f * x * y;
          basis[5] = -1.0925485f * y * z;
          basis[6] = 0.9461747f * z * z - 0.31539157f;
          basis[7] = -1.0925485f * x * z;
          basis[8] = 0.54627424f * (x * x - y * y);
        }
        const float dd = s * s + t * t + 1.0f;
        const float w = 4.0f / (dd * std::sqrt(dd));
        for (int m = 0; m < 3; ++m) {
          const float v = static_cast<float>(texel[m]) * (1.0f / 256.0f) * w;
          for (int i = 0; i < 9; ++i) out[m][i] += v * basis[i];
        }
        weightSum += w;
      }
    }
  }
  const float scale = kFourPi / weightSum;
  for (float* channel : out)
    for (int i = 0; i < 9; ++i) channel[i] *= scale;
  return 0;
}

}  // namespace hlx
