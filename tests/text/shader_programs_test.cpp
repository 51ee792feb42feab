// The interface and 2-D programs built through the registry and the program
// cache, compiled and linked on Mesa at each shading-language version the
// device detection can meet (each version in a child process of its own);
// the cache's sharing rules; and a failed build reported with the driver's
// log while the draw that needed it is skipped.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "Renderer2DFixture.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ShaderSource.h"

namespace hlx::test {
namespace {

// Links the two sides of the version test: the parent hands this name to RunChildTest, and the
// child body runs only when getenv finds it set. An ordinary run of the suite therefore skips the
// child.
constexpr const char* kChildVariable = "HLX_TEXT_SHADER_CHILD";

// Builds a layout from pairs of shader attribute name and format number. No vertices are read
// through these layouts here, so the other Init arguments stay zero, except the fifth, which is 1
// for format 12, the one used for aVertexColour.
VertexLayout Layout(std::initializer_list<std::pair<const char*, uint32_t>> list) {
  std::vector<VertexAttribute> attributes;
  for (const auto& [name, format] : list) {
    VertexAttribute a;
    VertexAttribute::Init(a, 0, name, format, format == 12 ? 1 : 0, 0, 0);
    attributes.push_back(a);
  }
  VertexLayout layout;
  layout.SetAttributes(attributes.data(), attributes.size());
  return layout;
}

// Results reach the parent as the stdout fields glsl and failed, not as test expectations. A
// program that does not link raises the count and the run carries on, so one child covers all the
// programs. The parent looks both keys up by name, so renaming one here breaks it.
TEST_F(GlTest, ShaderProgramsChild) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs as the child of the version test";
  ReadyMainContext();
  const GpuCapabilities& caps = device->capabilities;
  // The minor number is padded to two digits: major 1 and minor 10 print as "1.10", the exact
  // string the parent looks for in its set.
  std::printf("glsl=%d.%02d\n", caps.glslMajorVersion, caps.glslMinorVersion);
  ProgramCache cache;
  const VertexLayout gui = Layout({{"aVertexPosition2D", 14}, {"aVertexColour", 12}, {"aTextureUV", 1},
                                   {"aTextureUVAtlasMin", 14}, {"aTextureUVAtlasExtents", 14}});
  const VertexLayout colour2D = Layout({{"aVertexPosition2D", 14}, {"aVertexColour", 12}});
  const VertexLayout textured2D = Layout({{"aVertexPosition2D", 14}, {"aTextureUV", 1}});
  const VertexLayout vertexColour = Layout({{"aVertexPosition", 2}, {"aVertexColour", 12}});
  int failed = 0;
  // The null test comes first because GetProgram can return an empty reference. Failures go to
  // stderr, which keeps them apart from the stdout fields.
  auto report = [&](const char* name, const std::shared_ptr<ProgramVariant>& variant) {
    const bool ok = variant && variant->program.PrepareForUse() && variant->program.State() == ShaderProgram::kLinked;
    if (!ok) {
      failed += 1;
      std::fprintf(stderr, "%s failed: %s\n", name, variant ? variant->program.infoLog.c_str() : "no variant");
    }
  };
  // Every combination of the three optional 2-D effects.
  for (int bits = 0; bits < 8; ++bits) {
    // Rebuilt on each pass so that no effect carries over from the one before. For example, bits =
    // 5 (binary 101) gives the transforms, the diffuse map and vertex colour, but no GUI mipmap.
    EffectMask effects = BuildEffectMask({kEffectVertexTransforms2D});
    if (bits & 1) effects.Set(kEffectDiffuseMap);
    if (bits & 2) effects.Set(kEffectGuiMipmap);
    if (bits & 4) effects.Set(kEffectVertexColour);
    report("gui", cache.GetProgram(12, nullptr, effects, gui, 0, -1));
  }
  // Kind 13 needs kEffectVertexColour to compile; the failed-build test further down relies on
  // exactly that.
  report("colour2d", cache.GetProgram(13, nullptr, BuildEffectMask({kEffectVertexTransforms2D, kEffectVertexColour}),
                                      colour2D, 0, -1));
  report("textured2d", cache.GetProgram(15, nullptr, EffectMask{}, textured2D, 0, -1));
  report("vertexcolour", cache.GetProgram(7, nullptr, EffectMask{}, vertexColour, 0, -1));
  std::printf("failed=%d\n", failed);
  // Flushed before the cache is cleared, so both fields have left the stdio buffer even if
  // releasing the programs were to end the process.
  std::fflush(stdout);
  cache.Clear();
}

TEST(ShaderPrograms, TheTwoDimensionalProgramsLinkAtEveryShadingLanguageVersion) {
  // Mesa takes a shading-language override on contexts of GL 3.0.
  const char* overrides[] = {
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=110",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=120",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=130",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=140",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=150",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=330",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=400",
      "MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=430",
      "HLX_UNUSED=0",
  };
  // Being a set, it drops repeats, so an override without effect lowers the count.
  std::set<std::string> versions;
  for (const char* environment : overrides) {
    const auto fields = RunChildTest(environment, kChildVariable, "GlTest.ShaderProgramsChild");
    // Stops the test before the lookups below, which need both keys to be present.
    ASSERT_FALSE(fields.empty()) << environment << ": the child reported nothing";
    EXPECT_EQ(fields.at("failed"), "0") << environment << " (GLSL " << fields.at("glsl") << ")";
    versions.insert(fields.at("glsl"));
  }
  // Nine children run but eight versions suffice: the last entry overrides neither GL nor GLSL, so
  // its version may equal one of the eight forced ones.
  EXPECT_GE(versions.size(), 8u) << "the overrides reached distinct shading-language versions";
  EXPECT_TRUE(versions.count("1.10")) << "the oldest";
}

using ProgramCacheTest = Renderer2DTest;

TEST_F(ProgramCacheTest, RequestsShareVariantsAndIdenticalTexts) {
  ProgramCache cache;
  const VertexLayout layout = Layout({{"aVertexPosition2D", 14}, {"aTextureUV", 1}});
  const auto& first = cache.GetProgram(15, nullptr, EffectMask{}, layout, 0, -1);
  // An owning copy keeps the variant alive and the comparisons fixed, whatever later requests do
  // to the cache.
  std::shared_ptr<ProgramVariant> a = first;
  ASSERT_TRUE(a);
  EXPECT_EQ(cache.GetProgram(15, nullptr, EffectMask{}, layout, 1, 7), a) << "flags and user value do not key";
  // Another effect set of a kind without variants: a second key, one program.
  std::shared_ptr<ProgramVariant> b = cache.GetProgram(15, nullptr, BuildEffectMask({kEffectDiffuseMap}), layout, 0, -1);
  EXPECT_EQ(b, a);
  // Entries counts keys, CreatedCount counts programs. Of the three requests so far, the first two
  // share a key and the third adds one that leads to the same variant.
  EXPECT_EQ(cache.Entries().size(), 2u);
  EXPECT_EQ(cache.CreatedCount(), 1u);
  // A kind outside the registry caches an empty reference.
  EXPECT_FALSE(cache.GetProgram(24, nullptr, EffectMask{}, layout, 0, -1));
  EXPECT_EQ(ShaderProgramRegistry::GetVertexSource(24), nullptr);
  // The key of a request, from its parts.
  EXPECT_NE(ProgramCache::RequestKey(12, EffectMask{}, 1), ProgramCache::RequestKey(13, EffectMask{}, 1));
  EXPECT_EQ(ProgramCache::RequestKey(12, EffectMask{}, 1), ProgramCache::RequestKey(12, EffectMask{}, 1));
  cache.Clear();
}

TEST_F(ProgramCacheTest, TheSourcesFollowTheirRequest) {
  const ShaderSource* vertex = ShaderProgramRegistry::GetVertexSource(12);
  const ShaderSource* fragment = ShaderProgramRegistry::GetFragmentSource(12);
  ASSERT_NE(vertex, nullptr);
  // With no effects requested, the fragment text must omit the optional colour input and the
  // sampler, not merely leave them unused.
  const std::string plain = fragment->BuildSource(EffectMask{}, nullptr);
  EXPECT_EQ(plain.find("in vec4 vColour;"), std::string::npos);
  EXPECT_EQ(plain.find("uniform sampler2D uDiffuseMap;"), std::string::npos);
  const std::string textured = vertex->BuildSource(BuildEffectMask({kEffectDiffuseMap}), nullptr);
  EXPECT_NE(textured.find("out highp vec2 vTextureUV2D;"), std::string::npos);
  EXPECT_NE(textured.find("flat out highp vec4 vTextureUVAtlasMin_Extents;"), std::string::npos);
  EXPECT_NE(textured.find("#define DIFFUSE_MAP"), std::string::npos);
  EXPECT_EQ(vertex->BuildSource(EffectMask{}, nullptr), vertex->BuildSource(EffectMask{}, nullptr));
  // GUI_MIPMAP is not accepted by the vertex stage: no define there.
  EXPECT_EQ(vertex->BuildSource(BuildEffectMask({kEffectGuiMipmap}), nullptr).find("#define GUI_MIPMAP"),
            std::string::npos);
  // With an empty mask, kind 13 passes the position straight through, with z and w set to 1,
  // instead of applying the 2-D transforms.
  const std::string colour = ShaderProgramRegistry::GetVertexSource(13)->BuildSource(EffectMask{}, nullptr);
  EXPECT_NE(colour.find("vec4(aVertexPosition2D.x, aVertexPosition2D.y, 1.0, 1.0)"), std::string::npos);
  EXPECT_EQ(GetSharedVertexSource(), GetSharedVertexSource());
}

TEST_F(ProgramCacheTest, AFailedBuildIsReportedWithTheLogAndItsDrawIsSkipped) {
  // Without VERTEX_COLOUR the line program reads a colour it never declared.
  // The driver's compile error is the expected outcome here, not a fault.
  glDebugMessageCallback(nullptr, nullptr);
  // The mask is an array of 64-bit words: dividing picks the word and the remainder picks the bit,
  // so an effect numbered 70 would be bit 6 of word 1. The shifted one must be 64 bits wide, as
  // the bit can lie above 31. This has to precede DrawLine, so that the program is requested
  // without the effect.
  owner.enabledEffects.words[kEffectVertexColour / 64] &= ~(uint64_t{1} << (kEffectVertexColour % 64));
  ClearWindow(0, 0, 0);
  // The line runs along y = 10.5, the centre of pixel row 10, from x = 0 to 60. Pixel (30, 10)
  // would be coloured if the draw went through.
  renderer->DrawLine(0xFFFFFFFFu, true, true, 0, 10.5f, 60, 10.5f, 1.0f);
  renderer->Flush();
  EXPECT_EQ(renderer->DrawCount(), 0u);
  EXPECT_EQ(At(30, 10), Rgba(0, 0, 0));
  // Stays false both when the log is empty and when no entry of kind 13 exists, so the last check
  // also proves that the failed variant remains in the cache.
  bool logged = false;
  for (const ProgramCache::Entry& entry : programs.Entries()) {
    if (entry.variant && entry.variant->kind == 13) {
      EXPECT_EQ(entry.variant->program.State(), ShaderProgram::kFailed);
      logged = !entry.variant->program.infoLog.empty();
    }
  }
  EXPECT_TRUE(logged) << "the driver's log is kept";
}

}  // namespace
}  // namespace hlx::test

namespace hlx::test {
namespace {

TEST_F(ProgramCacheTest, ThePreloadListRoundTripsForTheSameBuildOnly) {
  ProgramCache cache;
  VertexLayout layout = Layout({{"aVertexPosition2D", 14}, {"aTextureUV", 1}});
  // The layout stays registered while the record is written and read back; neither
  // LoadPreloadRecord nor PreloadStep takes a layout argument.
  VertexLayoutRegistry::Instance().Register(layout);
  std::shared_ptr<ProgramVariant> variant = cache.GetProgram(15, nullptr, EffectMask{}, layout, 0, -1);
  ASSERT_TRUE(variant);
  // The record stores an age, not a time: last used at 100 and written at 160 gives 60. A cache
  // that loads it at 500 on its own clock restores 500 - 60 = 440.
  variant->program.lastUse = 100.0f;
  const std::vector<uint8_t> record = cache.BuildPreloadRecord(77, 160.0f);
  // A header of 14 bytes, then 23 for each entry.
  ASSERT_EQ(record.size(), 14u + 23u);
  EXPECT_EQ(record[0], 62);
  EXPECT_EQ(record[1], 4);
  EXPECT_EQ(record[9], 77) << "build time, big-endian";
  EXPECT_EQ(record[13], 1) << "one entry";
  EXPECT_EQ(record[14], 15) << "its kind";
  // Offset 21 of the 23-byte entry holds the low byte of the age.
  EXPECT_EQ(record[14 + 21], 60) << "age, little-endian";
  // A use older than 12 hours is left out.
  EXPECT_EQ(cache.BuildPreloadRecord(77, 100.0f + 43201.0f).size(), 14u);

  ProgramCache next;
  EXPECT_FALSE(next.LoadPreloadRecord(record.data(), record.size(), 78)) << "another build";
  std::vector<uint8_t> longer = record;
  longer.push_back(0);
  // One surplus byte is enough for refusal, even with the right build time.
  EXPECT_FALSE(next.LoadPreloadRecord(longer.data(), longer.size(), 77));
  ASSERT_TRUE(next.LoadPreloadRecord(record.data(), record.size(), 77));
  // Loading alone builds nothing that counts as progress; the first PreloadStep handles the single
  // entry and the second returns false because none is left.
  EXPECT_EQ(next.PreloadPercent(), 0);
  EXPECT_TRUE(next.PreloadStep(nullptr, 500.0f));
  EXPECT_FALSE(next.PreloadStep(nullptr, 500.0f));
  EXPECT_EQ(next.PreloadPercent(), 100);
  ASSERT_EQ(next.Entries().size(), 1u);
  EXPECT_FLOAT_EQ(next.Entries()[0].variant->program.lastUse, 440.0f);
  VertexLayoutRegistry::Instance().Unregister(layout);
  cache.Clear();
  next.Clear();
}

}  // namespace
}  // namespace hlx::test
