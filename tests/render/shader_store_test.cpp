// The embedded shader files, the GLSL prelude and the source streams.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <iterator>
#include <string>

#include "GlTestSupport.h"
#include "render/shaders/EffectIds.h"
#include "render/shaders/ShaderFileIds.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"
#include "render/shaders/ShaderSourceStream.h"

namespace hlx {
namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

TEST(ShaderFileStore, NamesKeepTheirFixedIndices) {
  EXPECT_EQ(ShaderFileStore::DecodedName(0), "ALUPerf.fs");
  // An index off either end of the table, here 112 and -1, answers with the name of entry 0 and
  // not with null.
  EXPECT_STREQ(ShaderFileStore::GetName(112), ShaderFileStore::GetName(0));
  EXPECT_STREQ(ShaderFileStore::GetName(-1), ShaderFileStore::GetName(0));
  EXPECT_EQ(ShaderFileStore::DecodedName(8), "Debug.fs");
  EXPECT_EQ(ShaderFileStore::DecodedName(53), "Shared/DepthUtils.inc");
  EXPECT_EQ(ShaderFileStore::DecodedName(110), "lighting/brdf/VisFunc.inc");
  const char* ndf = "lighting/brdf/NDF.inc";
  EXPECT_EQ(ShaderFileStore::FindFile(ndf, std::strlen(ndf)), 109);
  // The length 21 is exact for this path, so the miss comes from the letter case alone.
  EXPECT_EQ(ShaderFileStore::FindFile("lighting/brdf/ndf.inc", 21), -1) << "names match byte for byte";
}

TEST(ShaderFileStore, EveryFileIdNamesItsOwnEntryOfTheTable) {
  struct Entry {
    int32_t id;
    const char* path;
  };
  // The macro turns the shared file list into id and path pairs, so a file added to the list is
  // checked here without touching the test.
  const Entry entries[] = {
#define HLX_SHADER_FILE_ENTRY(name, path) {kShaderFile##name, path},
      HLX_SHADER_FILES(HLX_SHADER_FILE_ENTRY)
#undef HLX_SHADER_FILE_ENTRY
  };
  ASSERT_EQ(std::size(entries), static_cast<size_t>(kShaderFileCount));
  // Lookup is checked both ways. A path listed twice would fail too, since FindFile can answer
  // only one of its two ids.
  for (const Entry& e : entries) {
    EXPECT_EQ(ShaderFileStore::DecodedName(e.id), e.path) << e.id;
    EXPECT_EQ(ShaderFileStore::FindFile(e.path, std::strlen(e.path)), e.id) << e.path;
  }
  // The loop compares the list with the table, so it would still pass if both shifted together.
  // These literals pin the actual numbers.
  EXPECT_EQ(kShaderFileSharedClipPlaneUniformsInc, 52);
  EXPECT_EQ(kShaderFileLightingBrdfBRDFInc, 107);
}

TEST(ShaderFileStore, EffectIdsAndDefineNamesComeFromOneList) {
  EXPECT_EQ(kEffectIdCount, EffectMask::kNamedBits);
  EXPECT_STREQ(EffectDefineName(kEffectDebugWireframe), "DEBUG_WIREFRAME");
  EXPECT_STREQ(EffectDefineName(kEffectClipPlane), "CLIP_PLANE");
  EXPECT_STREQ(EffectDefineName(kEffectDebugTerrainSpecularMax), "DEBUG_TERRAIN_SPECULAR_MAX");
  EXPECT_EQ(kEffectDiffuseMap, 51);
  EXPECT_EQ(kEffectRefraction, 88);
  // The round trip also catches a name used for two ids, because the search can return only one of
  // them.
  for (int32_t id = 0; id < kEffectIdCount; ++id) EXPECT_EQ(FindEffectId(EffectDefineName(id)), id) << id;
  EXPECT_EQ(FindEffectId("NOT_AN_EFFECT"), -1);
}

TEST(ShaderFileStore, SourcesAreResolvedOnceAndKept) {
  const char* first = ShaderFileStore::GetSource(53);
  ASSERT_NE(first, nullptr);
  // The text is copied so that the comparison after Clear works on content and does not depend on
  // the earlier pointer.
  const std::string text = first;
  EXPECT_EQ(ShaderFileStore::GetSource(53), first) << "a stable pointer";
  EXPECT_FALSE(Contains(text, "#include"));
  EXPECT_TRUE(Contains(text, "DEPTH_UTILS_INC"));
  EXPECT_TRUE(Contains(text, ShaderFileStore::GetSource(71))) << "the included file stands where its directive stood";
  ShaderFileStore::Clear();
  EXPECT_EQ(std::string(ShaderFileStore::GetSource(53)), text);
  // Files 59 and 60 hold an empty text; empty texts are never kept.
  EXPECT_STREQ(ShaderFileStore::GetSource(59), "");
  EXPECT_STREQ(ShaderFileStore::GetSource(60), "");
  EXPECT_TRUE(Contains(ShaderFileStore::GetSource(8), "vec4(1.0,0.0,1.0,1.0)")) << "Debug.fs writes magenta";
}

TEST(ShaderFileStore, UnknownIncludeStopsResolution) {
  // The three directives cover a known file with a space after the keyword, an unknown one with
  // text behind it, and a known one after that. The result is 1 because resolution stops at the
  // second, which leaves the third in place although Common.inc exists.
  std::string text =
      "A\n#include \"MathUtils.inc\"\nB\n#include\"Shared/Missing.inc\" tail\nC\n#include\"Common.inc\"\n";
  EXPECT_EQ(ShaderFileStore::ResolveIncludes(text), 1);
  EXPECT_TRUE(Contains(text, "MATH_UTILS_INC"));
  EXPECT_TRUE(Contains(text, "#include\"Shared/Missing.inc\" tail"));
  EXPECT_TRUE(Contains(text, "#include\"Common.inc\"")) << "every later directive stays";
  EXPECT_FALSE(Contains(text, "SHADER_LIB_COMMON_INC"));

  // The budget counts the replacements of this text.
  std::string three = "#include\"MathUtils.inc\"\n#include\"Common.inc\"\n#include\"DefineInOut.inc\"\n";
  // With a budget of 2 the first two directives are replaced and the third stays as text.
  EXPECT_EQ(ShaderFileStore::ResolveIncludes(three, 2), 2);
  EXPECT_TRUE(Contains(three, "#include\"DefineInOut.inc\""));
  // No include-once rule: a file included twice appears twice.
  std::string twice = "#include\"Common.inc\"\n#include\"Common.inc\"\n";
  ShaderFileStore::ResolveIncludes(twice);
  const std::string common = ShaderFileStore::GetSource(6);
  // The exact comparison shows that only the directive itself is replaced: the line break behind
  // each one is kept, hence the added newline after each copy.
  EXPECT_EQ(twice, common + "\n" + common + "\n");
}

TEST(ShaderFileStore, CorruptStoredTextsGiveNoText) {
  std::string out;
  // The exclamation mark is not in the base64 alphabet, so the whole text is refused.
  EXPECT_FALSE(DecodeShaderBase64("!AAA", out));
  // Sixteen characters make four groups of three bytes, and the two padding signs take two away,
  // which leaves the ten characters expected below.
  EXPECT_TRUE(DecodeShaderBase64("QUxVUGVyZi5mcw==", out));
  EXPECT_EQ(out, "ALUPerf.fs");
  const char plain[] = "void main(){}";
  unsigned char packed[128];
  uLongf packedLength = sizeof packed;
  // packedLength goes in as the buffer's capacity and comes back as the number of bytes written.
  // The input length leaves out the terminating zero, so 13 bytes are packed.
  ASSERT_EQ(compress(packed, &packedLength, reinterpret_cast<const Bytef*>(plain), sizeof plain - 1), Z_OK);
  out.clear();
  EXPECT_TRUE(InflateShaderBlob(packed, packedLength, out));
  EXPECT_EQ(out, plain);
  out.clear();
  // Half of the stream lacks its end and its checksum, so running out of input must count as a
  // failure even if some text was already produced.
  EXPECT_FALSE(InflateShaderBlob(packed, packedLength / 2, out)) << "a truncated stream";
  // A zlib header is two bytes long, so flipping bytes 4 and 5 leaves it valid. The failure has to
  // come from the compressed data or from the checksum, not from the header test.
  packed[4] ^= 0xFF;
  packed[5] ^= 0xFF;
  out.clear();
  EXPECT_FALSE(InflateShaderBlob(packed, packedLength, out)) << "a corrupted stream";
  // These bytes already fail as a zlib header: the low four bits of the first byte must be 8 for
  // deflate, and here they are 1.
  const uint8_t garbage[] = {1, 2, 3, 4, 5, 6};
  EXPECT_FALSE(InflateShaderBlob(garbage, sizeof garbage, out));
}

TEST(ShaderFileStore, StageSourcesOnlyForStageFiles) {
  EXPECT_EQ(ShaderFileStore::GetStageSource(5), "");
  // Entry 53 is an include file that belongs to no stage, so the answer is an empty string and not
  // its text without a prelude.
  EXPECT_EQ(ShaderFileStore::GetStageSource(53), "");
  const std::string debug = ShaderFileStore::GetStageSource(8);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // starts-with test. GLSL wants the version line ahead of all other code.
  EXPECT_EQ(debug.rfind("#version", 0), 0u) << "the fragment prelude comes first";
  EXPECT_TRUE(Contains(debug, "#define SHADER_TYPE_PIXEL"));
  EXPECT_TRUE(Contains(debug, ShaderFileStore::GetSource(8)));
}

// Options other than the version keep their defaults, so differences between the preludes built
// with this helper come from the version numbers.
GlslPreludeOptions Version(int32_t major, int32_t minor) {
  GlslPreludeOptions options;
  options.major = major;
  options.minor = minor;
  return options;
}

TEST(GlslPrelude, VersionDecidesTheDialect) {
  // Shader bodies are written with in and out. GLSL 1.20 has no such stage variables, so the
  // prelude maps both words to varying. From 1.30 on the mapping turns round and the old word
  // attribute becomes in.
  const std::string v120 = ShaderSourceStream(kVertexStage, Version(1, 20)).str();
  EXPECT_EQ(v120.rfind("#version 120\n", 0), 0u);
  EXPECT_TRUE(Contains(v120, "#define in varying\n#define out varying\n"));
  EXPECT_FALSE(Contains(v120, "#define attribute in"));
  // Shadow samplers take `texture` only from GLSL 1.30.
  EXPECT_TRUE(Contains(v120, "float shadow2DCompat(sampler2DShadow shadowMap, vec3 texCoord)"));
  EXPECT_TRUE(Contains(v120, "return mat3(inputMatrix);"));
  EXPECT_FALSE(Contains(v120, "SHADER_TYPE_PIXEL"));

  const std::string v130 = ShaderSourceStream(kFragmentStage, Version(1, 30)).str();
  EXPECT_EQ(v130.rfind("#version 130\n", 0), 0u);
  EXPECT_TRUE(Contains(v130, "#define shadow2DCompat texture\n"));
  EXPECT_TRUE(Contains(v130, "#define texture2D texture\n"));
  EXPECT_TRUE(Contains(v130, "#define attribute in\n"));
  EXPECT_TRUE(Contains(v130, "out vec4 gl_FragColor;"));
  EXPECT_FALSE(Contains(v130, "#define in varying"));
  EXPECT_TRUE(Contains(v130, "#define isNaN isnan"));

  // GLSL 1.10 has neither isnan nor a mat3 constructor that takes a matrix, so the prelude has to
  // write out a NaN test and copy the matrix cell by cell.
  const std::string v110 = ShaderSourceStream(kFragmentStage, Version(1, 10)).str();
  EXPECT_TRUE(Contains(v110, "bool isNaN(float val)"));
  EXPECT_TRUE(Contains(v110, "inputMatrix[2][2]"));
  EXPECT_TRUE(Contains(v110, "vec4 textureGatherCompat(sampler2D sampler"));
  EXPECT_TRUE(Contains(v110, "#define texture2DLodCompat(sampler, texCoord, lod) texture2D(sampler, texCoord, lod)"));

  const std::string odd = ShaderSourceStream(kVertexStage, Version(2, 0)).str();
  EXPECT_FALSE(Contains(odd, "#version")) << "an unknown pair gets no version line";
  EXPECT_TRUE(Contains(odd, "#define attribute in")) << "but the modern rule still follows its numbers";

  GlslPreludeOptions full = Version(4, 50);
  // The features are switched on by hand and not read from a device, so the expected lines do not
  // depend on the driver the tests run on.
  full.textureGather = full.shaderTextureLod = full.multisampleTextures = full.uniformBuffers = true;
  full.maxProgramTexelOffset = 7;
  const std::string v450 = ShaderSourceStream(kFragmentStage, full).str();
  for (const char* line : {"#extension GL_ARB_texture_gather : enable", "#define MSAA_AVAILABLE",
                           "#define TEXTURE_OFFSET_AVAILABLE", "#define shadow2DLodCompat texture2DLod",
                           "textureGather(sampler, texCoord).wzxy", "layout (std140) uniform name {",
                           "GetVec4ArrayElementByNonConstHighP32(index, vectorArray) (vectorArray[index])",
                           "#define GRAPHICS_QUALITY_ULTRA 3"}) {
    EXPECT_TRUE(Contains(v450, line)) << line;
  }
}

TEST(GlslPrelude, EffectDefinesFollowTheMask) {
  // An effect gets its define when primary or secondary has its bit and requested has it too. Bits
  // 0 and 89 come from primary and 98 from secondary, and their lines follow in rising bit order.
  // Bit 50 is set in secondary but not requested, so its define is left out.
  EffectMask primary;
  primary.Set(0);
  primary.Set(89);
  EffectMask secondary;
  secondary.Set(98);
  secondary.Set(99);
  secondary.Set(50);
  EffectMask requested;
  for (int bit : {0, 89, 98, 99}) requested.Set(bit);
  const std::string text =
      EffectShaderSourceStream(kFragmentStage, primary, secondary, requested, Version(1, 20)).str();
  const size_t defines = text.find("Effect Defines");
  ASSERT_NE(defines, std::string::npos);
  // The search starts at the heading, so a matching run of lines further up would not count.
  EXPECT_NE(text.find("#define DEBUG_WIREFRAME\n#define TRANSBLURENCY\n#define DEBUG_TERRAIN_SPECULAR_MAX\n", defines),
            std::string::npos);
  EXPECT_FALSE(Contains(text, "ZA7_MATERIAL")) << "not requested";
  EXPECT_TRUE(Contains(text, "Mandatory Shader Fragments"));
  EXPECT_TRUE(Contains(text, "#define MATERIAL_SETTINGS_SLOTS_DIMENSION_COUNT_X 42.0"));
  EXPECT_TRUE(Contains(text, "MATH_UTILS_INC"));
  EXPECT_TRUE(Contains(text, "uViewportLookupScale"));
  EXPECT_STREQ(EffectDefineName(99), "TERRAIN_SINGLE_MATERIAL");
  EXPECT_EQ(EffectDefineName(100), nullptr);
  EXPECT_STREQ(EffectDefineName(75), "MSAA");
}

using GlslCompileTest = test::GlTest;

// The prelude and the library files compile on the real driver, in the old
// dialect and in the driver's own version.
TEST_F(GlslCompileTest, PreludeAndMandatoryFragmentsCompileAndLink) {
  // The context has to be ready before the loop below, because FromDevice is evaluated there.
  ReadyMainContext();
  const char* vertexBody =
      "attribute vec2 aPos;\nout vec2 vTex;\nvoid main() { vTex = aPos; gl_Position = vec4(aPos, 0.0, 1.0); }\n";
  // The body calls packing and colour functions that it does not define. They have to come from
  // the mandatory fragments, so the program links only if those were put in front of it.
  const char* fragmentBody =
      "in vec2 vTex;\nvoid main() { highp float d = UnpackRGBAToFloat(PackFloatToRGBA(vTex.x));\n"
      "  gl_FragColor = vec4(SRGBToLinear(vec3(d)), convertRGBtoHSL(vec4(vTex, 0.5, 1.0)).x); }\n";
  for (GlslPreludeOptions options : {Version(1, 20), GlslPreludeOptions::FromDevice()}) {
    // The trace names the GLSL version that failed, for example 1 * 100 + 20 = 120.
    SCOPED_TRACE(options.major * 100 + options.minor);
    EffectMask none;
    ShaderSourceStream vertex(kVertexStage, options);
    vertex << vertexBody;
    // With three empty masks no effect is asked for, so this covers the prelude and the mandatory
    // fragments on their own.
    EffectShaderSourceStream fragment(kFragmentStage, none, none, none, options);
    fragment << fragmentBody;
    ShaderProgram program;
    const char* attributes[] = {"aPos"};
    EXPECT_TRUE(program.InitFromSource(vertex.str(), fragment.str(), attributes, 1, 0)) << program.infoLog;
    EXPECT_EQ(program.State(), ShaderProgram::kLinked);
  }
  // The stage source of an embedded fragment file links with a vertex stage.
  ShaderSourceStream vertex(kVertexStage);
  vertex << "attribute vec2 aPos;\nvoid main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
  ShaderProgram debug("Debug");
  const char* attributes[] = {"aPos"};
  // GetStageSource already puts the fragment prelude first, so its text goes in as it is, without
  // a stream around it.
  EXPECT_TRUE(debug.InitFromSource(vertex.str(), ShaderFileStore::GetStageSource(8), attributes, 1, 0))
      << debug.infoLog;
}

}  // namespace
}  // namespace hlx
