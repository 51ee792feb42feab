// The texture-lookup prelude: its lines for each capability and mode, and
// shaders that start with it compiling on the test GPU.
#include <gtest/gtest.h>

#include <string>

#include "GlTestSupport.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ShaderFileIds.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShaderObject.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/shaders/TextureLookupPrelude.h"

namespace hlx {
namespace {

std::string IncludeText() {
  const char* text = ShaderFileStore::GetSource(kShaderFileSharedTextureAtlasLookupInc);
  return text != nullptr ? text : "";
}

TextureLookupCapabilities Caps(int32_t major, int32_t minor) {
  TextureLookupCapabilities caps;
  caps.glslMajor = major;
  caps.glslMinor = minor;
  return caps;
}

TEST(TextureLookupPreludeTest, OnlyMipLimitClampModeAndModernLanguage) {
  std::string target = "old contents";
  std::string& result = BuildTextureLookupPrelude(target, 0, Caps(4, 50));
  EXPECT_EQ(&result, &target);
  EXPECT_EQ(target, "#define TEXTURE_MIP_LIMIT\n#define LOOKUP_MODE_CLAMP\n" + IncludeText());
}

TEST(TextureLookupPreludeTest, EveryLineInItsOrder) {
  TextureLookupCapabilities caps = Caps(1, 20);
  caps.srgbTextures = caps.standardDerivatives = caps.textureLod = caps.textureGrad = true;
  caps.texelOffsetLevel = 2;
  std::string target;
  BuildTextureLookupPrelude(target, 1, caps);
  EXPECT_EQ(target,
            "#define SRGB_TEXTURES\n#define STANDARD_DERIVATIVES\n#define TEXTURE_LOD\n#define TEXTURE_GRAD\n"
            "#define TEXTURE_MIP_LIMIT\n#define LOOKUP_MODE_REPEAT\n\n#define TEXTURE_SETTINGS_USE_TEXEL_OFFSETS\n" +
                IncludeText() + "\n#define in varying\n#define out varying\n");
}

TEST(TextureLookupPreludeTest, ConditionsOneByOne) {
  struct Case {
    const char* what;
    int32_t mode;
    bool lod;
    bool grad;
    int32_t texelLevel;
    int32_t major, minor;
    const char* present;  // a line that must be there (null: none)
    const char* absent;   // a line that must not be there (null: none)
  };
  const Case cases[] = {
      {"grad without lod", 0, false, true, 0, 4, 50, nullptr, "TEXTURE_GRAD"},
      {"mode 2", 2, false, false, 0, 4, 50, "#define LOOKUP_MODE_DYNAMIC\n", "LOOKUP_MODE_CLAMP"},
      {"mode 7", 7, false, false, 0, 4, 50, "#define LOOKUP_MODE_CLAMP\n", "LOOKUP_MODE_REPEAT"},
      {"texel level 1", 0, false, false, 1, 4, 50, nullptr, "TEXEL_OFFSETS"},
      {"texel level 2", 0, false, false, 2, 4, 50, "\n\n#define TEXTURE_SETTINGS_USE_TEXEL_OFFSETS\n", nullptr},
      {"GLSL 1.10", 0, false, false, 0, 1, 10, "#define in varying\n#define out varying\n", nullptr},
      {"GLSL 1.30", 0, false, false, 0, 1, 30, nullptr, "varying"},
      {"GLSL 3.30", 0, false, false, 0, 3, 30, nullptr, "varying"},
  };
  for (const Case& c : cases) {
    TextureLookupCapabilities caps = Caps(c.major, c.minor);
    caps.textureLod = c.lod;
    caps.textureGrad = c.grad;
    caps.texelOffsetLevel = c.texelLevel;
    std::string target;
    BuildTextureLookupPrelude(target, c.mode, caps);
    // The lines are looked for around the include's text, which tests the
    // same macros itself.
    const std::string include = IncludeText();
    if (!include.empty() && target.find(include) != std::string::npos) target.erase(target.find(include), include.size());
    if (c.present != nullptr) { EXPECT_NE(target.find(c.present), std::string::npos) << c.what; }
    if (c.absent != nullptr) { EXPECT_EQ(target.find(c.absent), std::string::npos) << c.what; }
    const size_t modeLines = (target.find("LOOKUP_MODE_CLAMP") != std::string::npos) +
                             (target.find("LOOKUP_MODE_REPEAT") != std::string::npos) +
                             (target.find("LOOKUP_MODE_DYNAMIC") != std::string::npos);
    EXPECT_EQ(modeLines, 1u) << c.what;
  }
}

using TextureLookupPreludeGlTest = test::GlTest;

// A fragment shader opened with the prelude of the detected GPU compiles in
// every mode, and the defines choose its code.
TEST_F(TextureLookupPreludeGlTest, PreludedShadersCompileOnTheDevice) {
  ReadyMainContext();
  ASSERT_NE(RenderDevice::Get(), nullptr);
  for (int32_t mode : {0, 1, 2}) {
    std::string prelude;
    BuildTextureLookupPrelude(prelude, mode);
    // As the model and billboard texts write it: behind the effect stream's
    // library fragments and the atlas uniforms.
    EffectShaderSourceStream stream(kFragmentStage, EffectMask{}, EffectMask{}, EffectMask{});
    stream << "uniform vec4 uAtlasMeta;\nuniform sampler2D uTextureAtlas;\nuniform sampler2D uTextureAtlasSettings;\n"
           << prelude
           << "uniform sampler2D uAtlas;\n"
              "vec4 AtlasSample(vec2 uv) {\n"
              "#if defined(LOOKUP_MODE_REPEAT)\n  uv = fract(uv);\n"
              "#elif defined(LOOKUP_MODE_DYNAMIC)\n  uv = mix(uv, fract(uv), 0.5);\n"
              "#else\n  uv = clamp(uv, 0.0, 1.0);\n#endif\n"
              "  return texture2D(uAtlas, uv);\n}\n"
              "void main() { gl_FragColor = AtlasSample(gl_FragCoord.xy * 0.01); }\n";
    ShaderObject shader(kFragmentStage);
    std::string log;
    EXPECT_TRUE(shader.Compile(stream.str().c_str(), 0, &log)) << "mode " << mode << ": " << log;
    shader.Release();
  }
}

}  // namespace
}  // namespace hlx
