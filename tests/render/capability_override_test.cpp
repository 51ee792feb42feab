// Capability branches driven by Mesa's version and extension overrides. Mesa
// reads them once per process, so each case runs this program again as a
// child with the overrides set, and the child reports the fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>
#include <string>

#include "GlTestSupport.h"

namespace hlx::test {
namespace {

constexpr const char* kChildVariable = "HLX_RENDER_CAPABILITY_CHILD";

// Runs only inside a child: detects and prints "name=value" lines.
TEST_F(GlTest, CapabilityChild) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs as the child of the override tests";
  RenderContext& context = NewMainContext();
  ASSERT_TRUE(context.DetectGpuCapabilities());
  const GpuCapabilities& caps = device->capabilities;
  std::printf("major=%d\nminor=%d\nglsl=%d.%d\nshaderLevel=%d\nmultisample=%d\nsync=%d\ngl41=%d\n"
              "seamless=%d\npackedFloat=%d\ndepthClamp=%d\n",
              caps.glMajorVersion, caps.glMinorVersion, caps.glslMajorVersion, caps.glslMinorVersion,
              caps.shaderLevel, caps.hasMultisampleTextures, caps.hasSyncObjects, caps.isGl41OrLater,
              caps.hasSeamlessCubeMaps, caps.hasPackedFloat, caps.hasDepthClamp);
  std::fflush(stdout);
}

std::map<std::string, std::string> RunChild(const std::string& environment) {
  return RunChildTest(environment, kChildVariable, "GlTest.CapabilityChild");
}

TEST(CapabilityOverrides, VersionAndExtensionOverridesDriveTheRules) {
  // Without the extensions, only the version decides.
  const std::string hidden =
      "MESA_EXTENSION_OVERRIDE='-GL_ARB_texture_multisample -GL_ARB_sync -GL_ARB_seamless_cube_map "
      "-GL_AMD_seamless_cubemap_per_texture'";
  struct Case {
    const char* version;
    const char* multisample;
    const char* sync;
    const char* gl41;
  };
  const Case cases[] = {
      {"3.1", "0", "0", "0"},
      {"3.2COMPAT", "1", "1", "0"},
      {"4.0COMPAT", "1", "1", "0"},
      {"4.1COMPAT", "1", "1", "1"},
  };
  for (const Case& c : cases) {
    const auto fields = RunChild(hidden + " MESA_GL_VERSION_OVERRIDE=" + c.version);
    ASSERT_FALSE(fields.empty()) << c.version << ": the child reported nothing";
    EXPECT_EQ(fields.at("multisample"), c.multisample) << c.version;
    EXPECT_EQ(fields.at("sync"), c.sync) << c.version;
    EXPECT_EQ(fields.at("seamless"), c.multisample) << c.version;
    EXPECT_EQ(fields.at("gl41"), c.gl41) << c.version;
  }
}

TEST(CapabilityOverrides, OldShadingLanguageLowersTheShaderLevel) {
  // Mesa applies a shading-language override to contexts of GL 3.0 and below.
  const auto fields = RunChild("MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=120");
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(fields.at("major"), "3");
  EXPECT_EQ(fields.at("glsl"), "1.20");
  EXPECT_EQ(fields.at("shaderLevel"), "2");
  EXPECT_EQ(fields.at("packedFloat"), "0");
}

}  // namespace
}  // namespace hlx::test
