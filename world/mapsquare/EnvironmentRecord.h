// EnvironmentRecord: an area's lighting, fog and scattering settings as the
// cache stores them (asset type 6, id = area id | level << 7; 199 bytes,
// big-endian), decoded over a set of defaults. The shared default record
// stands in for an area without environment data.
//
// Decoding reads through the bounded ByteBuffer: a record shorter than 199
// bytes is rejected as a whole (Read answers false and the record keeps its
// defaults) rather than decoding zeros past its end.
//
// Records are decoded when their cache request completes and then only read;
// they are shared by reference from a fixed pool (heap when full).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/containers/SharedRef.h"
#include "core/math/Transitions.h"
#include "render/resources/RendererConstants.h"

namespace hlx {

struct EnvironmentPair {
  int32_t id = -1;
  float value = 0.0f;
};

struct EnvironmentRecord {
  static constexpr size_t kEncodedSize = 199;
  static constexpr uint32_t kAssetType = 6;

  uint32_t sunColour = 0xffffffffu;
  float lightVector[3] = {-50.0f, 60.0f, -60.0f};
  float lightFactors[3] = {1.15234375f, 0.69921875f, 1.2f};
  float lightExtra = 1.0f;
  bool fogEnabled = true;
  uint32_t fogColour = 0xc8c0a8ffu;
  int32_t fogStart = 0;
  float fogEnd = 0.0f;
  float fogDensity = 32.0f;
  float fogExponent = 8.0f;
  float fogExtra = 0.0f;
  bool scatteringEnabled = true;
  float scatteringParameters[4] = {0.00001f, 17500.0f, 8.0f, 1.5f};
  // The scattering colours start as the lighting set-up's defaults.
  float scatteringTint[3] = {kDefaultScatteringTint[0], kDefaultScatteringTint[1], kDefaultScatteringTint[2]};
  float outscatteringAmount[3] = {kDefaultOutscattering[0], kDefaultOutscattering[1], kDefaultOutscattering[2]};
  float inscatteringAmount[3] = {kDefaultInscattering[0], kDefaultInscattering[1], kDefaultInscattering[2]};
  float values8[8] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.8f, 0.8f, 40.0f};
  float colourA[3] = {1.0f, 0.7f, 0.5f};
  float colourB[5] = {0.025f, 0.025f, 0.025f, 1.0f, 1.0f};
  bool flagC = true;
  int32_t countC = 3;
  // t1, t2, t3, t4, t5, t6 (t4 keeps its default).
  FloatTransition timed[6] = {{0, 0.0f, 0, 0.01f}, {0, 0.0f, 0, kDefaultWhiteLuminance}, {0, 0.0f, 0, 0.55f},
                              {0, 0.0f, 0, 0.0f},  {0, 0.0f, 0, 3.0f}, {0, 0.0f, 0, 0.5f}};
  bool flagD = true;
  float triple[3] = {0.0f, 0.0f, 0.0f};
  int32_t idA = -1;
  int32_t idB = -1;
  bool flagE = false;
  float factorE = 1.0f;
  EnvironmentPair pairList[3];

  // Defaults, then one record from `size` bytes. False (defaults kept, with
  // `error` set when given) when the data is shorter than a record.
  bool Read(const uint8_t* data, size_t size, std::string* error = nullptr);

  // The record every area without environment data shares.
  static const SharedRef<EnvironmentRecord>& Default();
  // A pooled record decoded from the bytes; empty when they do not decode.
  static SharedRef<EnvironmentRecord> Decode(const uint8_t* data, size_t size, std::string* error = nullptr);
};

}  // namespace hlx
