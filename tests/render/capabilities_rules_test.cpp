// The pure rules of capability detection and of the state objects.
#include <gtest/gtest.h>

#include <cstring>

#include "render/gl/GpuCapabilities.h"
#include "render/pipeline/StateBlockPool.h"
#include "render/resources/GpuBuffer.h"
#include "render/shaders/ShaderProgram.h"
#include "render/textures/RenderTarget.h"
#include "render/textures/TextureFormat.h"

namespace hlx {
namespace {

// A plain substring search would go wrong here: GL_ARB_sync is also the start of
// GL_ARB_sync_extra, and an empty name is found in any text. A match has to be bounded by spaces
// or the ends of the list, and an empty name is reported as absent.
TEST(CapabilityRules, ExtensionsMatchOnlyWholeTokens) {
  struct Case {
    const char* list;
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"GL_ARB_sync GL_EXT_texture_array", "GL_ARB_sync", true},
      {"GL_ARB_sync GL_EXT_texture_array", "GL_EXT_texture_array", true},
      {"GL_ARB_sync_extra GL_EXT_texture_array", "GL_ARB_sync", false},
      {"GL_EXT_texture", "GL_EXT_texture_array", false},
      {"GL_ARB_sync ", "GL_ARB_sync", true},
      {"", "GL_ARB_sync", false},
      {"GL_ARB_sync", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtensionListHas(c.list, c.name), c.found) << c.list << " / " << c.name;
}

// The number may follow other words, as in the ES text, which gives 3 and 0. The minor part is
// read as a whole number, so 4.50 gives 50 and not 5. Text without a number, a major version of 0,
// and null end at 1.10.
TEST(CapabilityRules, ShadingLanguageVersionFallsBackTo110) {
  struct Case {
    const char* text;
    int32_t major;
    int32_t minor;
  };
  const Case cases[] = {
      {"4.50", 4, 50},
      {"1.20 vendor text", 1, 20},
      {"OpenGL ES GLSL ES 3.00", 3, 0},
      {"garbage", 1, 10},
      {"0.90", 1, 10},
      {"", 1, 10},
      {nullptr, 1, 10},
  };
  for (const Case& c : cases) {
    // The start value of -1 is no valid result, so an output the parser leaves unwritten fails the
    // test.
    int32_t major = -1;
    int32_t minor = -1;
    ParseGlslVersion(c.text, major, minor);
    EXPECT_EQ(major, c.major) << (c.text ? c.text : "null");
    EXPECT_EQ(minor, c.minor) << (c.text ? c.text : "null");
  }
}

TEST(CapabilityRules, VendorTable) {
  struct Case {
    const char* text;
    int32_t vendor;
  };
  const Case cases[] = {
      {"Qualcomm", kGpuVendorQualcomm}, {"Some ARM device", kGpuVendorArm},  {"Broadcom", kGpuVendorBroadcom},
      {"Vivante Corp", kGpuVendorVivante}, {"Imagination Technologies", kGpuVendorImagination},
      {"NVIDIA Corporation", kGpuVendorN}, {"Intel", kGpuVendorI},          {"ATI Technologies", kGpuVendorA},
      {"Mesa", kGpuVendorUnknown},       {"", kGpuVendorUnknown},
      // "ARM" is searched before the first letter decides.
      {"AMD with ARM inside", kGpuVendorArm},
  };
  // Vendor words are looked for anywhere in the text, which is why "Some ARM device" matches. Text
  // that fits no rule, such as "Mesa" or an empty string, gives the unknown vendor.
  for (const Case& c : cases) EXPECT_EQ(VendorFromText(c.text), c.vendor) << c.text;
}

TEST(CapabilityRules, SoftwareRasterisersDecodeBlockTexturesAndGetThemDecoded) {
  struct Case {
    const char* renderer;
    const char* vendor;
    bool software;
  };
  // The word Mesa does not decide, since its hardware drivers carry it too: the row with the Intel
  // renderer must stay false.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa", true},
      {"softpipe", "Mesa", true},
      {"Mesa X11 swrast", "Mesa Project", true},
      {"Software Rasterizer", "Mesa Project", true},
      {"Mesa Intel(R) UHD Graphics 620", "Intel", false},
      {"NVIDIA GeForce GTX 1060/PCIe/SSE2", "NVIDIA Corporation", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSoftwareRasteriser(c.renderer, c.vendor), c.software) << c.renderer;
  }
  struct ClassCase {
    bool s3tc, etc2, software;
    int32_t mode;
    uint32_t s3tcClass, expected;
  };
  // S3TC keeps the class that was asked for, ETC2 steps in where S3TC is absent, and with neither
  // the texture is uncompressed. Software decoding and mode 2 override the formats the device
  // supports.
  const ClassCase classes[] = {
      {true, false, false, 1, kFormatClassDxt5, kFormatClassDxt5},
      {true, false, false, 1, kFormatClassDxt1, kFormatClassDxt1},
      {false, true, false, 1, kFormatClassDxt5, kFormatClassEtc2Rgba},
      {false, false, false, 1, kFormatClassDxt5, kFormatClassRgba},
      {true, true, true, 1, kFormatClassDxt5, kFormatClassRgba},  // decoded where the device decodes in software
      {true, false, false, 2, kFormatClassDxt5, kFormatClassRgba},  // the uncompressed texturing mode
  };
  for (const ClassCase& c : classes) {
    GpuCapabilities caps;
    caps.hasS3tc = c.s3tc;
    caps.hasEtc2 = c.etc2;
    caps.softwareRasteriser = c.software;
    EXPECT_EQ(BlockCompressedClassFor(&caps, c.s3tcClass, c.mode), c.expected)
        << c.s3tc << c.etc2 << c.software << " mode " << c.mode;
  }
  // Without capabilities no compressed format can be assumed, so the answer is the uncompressed
  // class.
  EXPECT_EQ(BlockCompressedClassFor(nullptr, kFormatClassDxt5, 1), kFormatClassRgba);
}

TEST(CapabilityRules, VersionComparisonUsesPairs) {
  struct Case {
    int32_t major;
    int32_t minor;
    bool atLeast32;
    bool atLeast41;
  };
  // The major number decides before the minor one is looked at. Version 4.0 is at least 3.2
  // although its minor 0 is below 2, which a comparison of each field on its own would get wrong.
  const Case cases[] = {{3, 1, false, false}, {3, 2, true, false}, {4, 0, true, false}, {4, 1, true, true},
                        {2, 1, false, false}, {5, 0, true, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(GlVersionAtLeast(c.major, c.minor, 3, 2), c.atLeast32) << c.major << "." << c.minor;
    EXPECT_EQ(GlVersionAtLeast(c.major, c.minor, 4, 1), c.atLeast41) << c.major << "." << c.minor;
  }
}

TEST(CapabilityRules, GlVersionTextParse) {
  int32_t major = 0;
  int32_t minor = 0;
  ParseGlVersion("4.5 (Compatibility Profile) Mesa", major, minor);
  EXPECT_EQ(major, 4);
  EXPECT_EQ(minor, 5);
  // Unreadable text must overwrite the 4 and 5 of the earlier call with zeros. There is no
  // fallback version here, unlike for the shading language.
  ParseGlVersion("x", major, minor);
  EXPECT_EQ(major, 0);
  EXPECT_EQ(minor, 0);
}

TEST(CapabilityRules, SwapIntervalTable) {
  struct Case {
    int32_t mode;
    bool tear;
    int32_t interval;
  };
  // Modes 0, 1 and 2 serve as the interval themselves, and 3 becomes 4. Mode -1 asks for a swap
  // that may tear when it is late; it stays -1 where tearing is supported and otherwise becomes an
  // ordinary interval of 1. The values 7 and -2 switch waiting off.
  const Case cases[] = {{3, false, 4}, {7, false, 0}, {-1, false, 1}, {-1, true, -1},
                        {0, false, 0}, {1, false, 1}, {2, true, 2},   {-2, true, 0}};
  for (const Case& c : cases) EXPECT_EQ(SwapIntervalForMode(c.mode, c.tear), c.interval) << c.mode;
}

// With no video figure, or with vendor kGpuVendorI even if it reports one, system memory is split:
// 4096 becomes 2745 for the system and 1351 for video, which add up to 4096 again. Shader level 2,
// or that vendor on GL 3, forces video class 0 and the low-end mark. Little memory alone gives
// class 0 without the mark, as the "small" row shows.
TEST(CapabilityRules, MemoryClasses) {
  struct Case {
    const char* name;
    int32_t vendor;
    int32_t shaderLevel;
    int32_t mainMajor;
    int32_t systemMb;
    int32_t videoMb;
    int32_t systemBudget;
    int32_t videoBudget;
    int32_t systemClass;
    int32_t videoClass;
    bool lowEnd;
  };
  const Case cases[] = {
      {"dedicated video", kGpuVendorN, 3, 4, 8192, 2048, 8192, 2048, 3, 3, false},
      {"no video report", kGpuVendorN, 3, 4, 4096, 0, 2745, 1351, 2, 2, false},
      {"vendor 1 shares memory", kGpuVendorI, 3, 4, 4096, 2048, 2745, 1351, 2, 2, false},
      {"vendor 1 on GL 3", kGpuVendorI, 3, 3, 4096, 0, 2745, 1351, 2, 0, true},
      {"shader level 2", kGpuVendorN, 2, 4, 16384, 4096, 16384, 4096, 3, 0, true},
      {"small", kGpuVendorN, 3, 4, 1500, 500, 1500, 500, 0, 0, false},
      {"bounds", kGpuVendorN, 3, 4, 2048, 1024, 2048, 1024, 2, 2, false},
  };
  for (const Case& c : cases) {
    GpuCapabilities caps;
    caps.vendor = c.vendor;
    caps.shaderLevel = c.shaderLevel;
    GpuMemoryInfo memory;
    memory.systemMemoryMb = c.systemMb;
    memory.videoMemoryMb = c.videoMb;
    DeriveMemoryClasses(caps, c.mainMajor, memory);
    EXPECT_EQ(memory.systemMemoryBudgetMb, c.systemBudget) << c.name;
    EXPECT_EQ(memory.videoMemoryBudgetMb, c.videoBudget) << c.name;
    EXPECT_EQ(memory.systemMemoryClass, c.systemClass) << c.name;
    EXPECT_EQ(memory.videoMemoryClass, c.videoClass) << c.name;
    EXPECT_EQ(memory.lowEndGpu, c.lowEnd) << c.name;
  }
  // A software rasteriser is a weak GPU whatever memory it is given.
  GpuCapabilities software;
  software.vendor = kGpuVendorUnknown;
  software.shaderLevel = 3;
  // With this flag off, 4096 MB of video memory at shader level 3 would rank as class 3. The flag
  // lowers the class and sets the low-end mark but leaves the budget as reported.
  software.softwareRasteriser = true;
  GpuMemoryInfo memory;
  memory.systemMemoryMb = 16384;
  memory.videoMemoryMb = 4096;
  DeriveMemoryClasses(software, 4, memory);
  EXPECT_EQ(memory.videoMemoryBudgetMb, 4096);
  EXPECT_EQ(memory.videoMemoryClass, 0);
  EXPECT_TRUE(memory.lowEndGpu);
}

TEST(UniformValues, FirstUpdateChangesAndVec3KeepsFourthWord) {
  UniformValueCache cache;
  const float one = 1.0f;
  // Update reports whether the stored words changed. The first call differs from the fill pattern
  // and the second finds the same value, so a caller can skip that upload.
  EXPECT_TRUE(cache.Update(0, 1, &one, true));
  EXPECT_FALSE(cache.Update(0, 1, &one, true));
  const float zero = 0.0f;
  EXPECT_TRUE(cache.Update(5, 1, &zero, true)) << "a fresh block holds 0xDD bytes, not zeros";

  const float vec3s[6] = {1, 2, 3, 4, 5, 6};
  // Two three-component values are stored four words apart: 1, 2, 3 go to words 0 to 2 and 4, 5, 6
  // to words 4 to 6. Words 3 and 7 are skipped and keep their fill.
  EXPECT_TRUE(cache.Update(32, 6, vec3s, false));
  const UniformValueCache::Block* block = nullptr;
  for (const auto& b : cache.Blocks()) {
    if (b.key == 32) block = &b;
  }
  ASSERT_NE(block, nullptr);
  float slot0[3];
  float slot1[3];
  // The block stores raw 32-bit words, so the bits of three floats, 12 bytes, are copied out; a
  // conversion would change their values.
  std::memcpy(slot0, block->words, 12);
  std::memcpy(slot1, block->words + 4, 12);
  EXPECT_EQ(slot0[2], 3.0f);
  EXPECT_EQ(slot1[0], 4.0f);
  EXPECT_EQ(block->words[3], 0xDDDDDDDDu);
  EXPECT_EQ(block->words[7], 0xDDDDDDDDu);
  // With a count of zero there is nothing to compare, so no change is reported.
  EXPECT_FALSE(cache.Update(0, 0, &one, true));
}

TEST(FramebufferKeys, OrderFieldByField) {
  FramebufferKey a;
  FramebufferKey b;
  // Equal keys must not be less than each other in a strict ordering, or a sorted container could
  // not recognise them as the same key.
  EXPECT_FALSE(FramebufferKey::Less(a, b));
  b.parameters[7] = 1;
  EXPECT_TRUE(FramebufferKey::Less(a, b));
  EXPECT_FALSE(FramebufferKey::Less(b, a));
  a.wide[0] = 1;  // an earlier field decides
  // The later field of the other key is still 1, so this result shows that the comparison stops at
  // the first field that differs.
  EXPECT_FALSE(FramebufferKey::Less(a, b));
  EXPECT_TRUE(FramebufferKey::Less(b, a));
}

}  // namespace
}  // namespace hlx
