// The graphics settings' capability record made from a detected device:
// each probe-made float format is one bloom format bit, the canopy cutout
// follows occlusion queries, the performance tier is the device's video
// memory class and the video memory is what the driver reported available
// (none when it answered no memory query).
#include <gtest/gtest.h>

#include <cstdint>

#include "app/boot/FrameRenderer.h"
#include "render/gl/GpuCapabilities.h"

namespace hlx {
namespace {

struct CapabilityCase {
  const char* name;
  bool r11g11b10f;
  bool rgba16f;
  bool rgba32f;
  bool occlusionQuery;
  int32_t videoMemoryClass;
  int64_t availableKb;
  uint32_t bloomFlags;
  uint64_t videoMemoryBytes;
};

TEST(DeviceCapabilityRecord, EachFieldComesFromTheDevice) {
  const CapabilityCase cases[] = {
      {"every float format", true, true, true, true, 3, 2'097'152, 7u, 2'147'483'648ull},
      {"packed float only", true, false, false, true, 2, 1, 1u, 1024u},
      {"half float only", false, true, false, false, 1, 0, 2u, kVideoMemoryNotAvailable},
      {"full float only", false, false, true, true, 0, GpuMemoryInfo::kVideoMemoryNotReported, 4u,
       kVideoMemoryNotAvailable},
      {"no float target", false, false, false, false, 0, GpuMemoryInfo::kVideoMemoryNotReported, 0u,
       kVideoMemoryNotAvailable},
  };
  for (const CapabilityCase& t : cases) {
    GpuCapabilities gpu;
    gpu.shaderLevel = 3;
    gpu.canRenderR11fG11fB10f = t.r11g11b10f;
    gpu.canRenderRgba16f = t.rgba16f;
    gpu.canRenderRgba32f = t.rgba32f;
    gpu.hasOcclusionQuery = t.occlusionQuery;
    gpu.hasTextureBarrier = t.occlusionQuery;  // any pattern: the flag is copied
    GpuMemoryInfo memory;
    memory.videoMemoryClass = t.videoMemoryClass;
    memory.availableVideoMemoryKb = t.availableKb;
    const DeviceCapabilities c = CapabilitiesOfDevice(gpu, memory);
    EXPECT_EQ(c.bloomFormatFlags, t.bloomFlags) << t.name;
    EXPECT_EQ(c.canopyCutoutCapable, t.occlusionQuery) << t.name;
    EXPECT_EQ(c.hasTextureBarrier, t.occlusionQuery) << t.name;
    EXPECT_EQ(c.performanceTier, t.videoMemoryClass) << t.name;
    EXPECT_EQ(c.videoMemoryBytes, t.videoMemoryBytes) << t.name;
    EXPECT_EQ(c.lightingCapable, kLightingCapableWithoutDetectionRule) << t.name;
    EXPECT_EQ(c.featureLevel, 3) << t.name;
  }
}

// A weak GPU's video memory class is 0, and so its performance tier.
TEST(DeviceCapabilityRecord, AWeakGpuHasTierZero) {
  GpuCapabilities gpu;
  gpu.shaderLevel = 2;
  GpuMemoryInfo memory;
  memory.systemMemoryMb = 16384;
  DeriveMemoryClasses(gpu, 3, memory);
  ASSERT_TRUE(memory.lowEndGpu);
  EXPECT_EQ(CapabilitiesOfDevice(gpu, memory).performanceTier, 0);
}

}  // namespace
}  // namespace hlx
