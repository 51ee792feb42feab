// Texture-format ids, format classes and level counts; sampler presets,
// sampler overrides and the single-texture commands on a real context.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "GlTestSupport.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "render/textures/TextureFormat.h"
#include "render/textures/TextureUpload.h"

namespace hlx::test {
namespace {

// Checks the format tables, the level arithmetic and the sampler presets as plain functions, then
// runs texture commands against a real GL context. Tests on TextureCommandTest use the main
// context and its cache, which records what is bound on the texture units. A command is judged by
// the GL state read back, by the cache entry, and by the GL calls counted between Install and
// Uninstall. The last test builds its own context with a render thread, to see which textures of a
// framebuffer each thread is given.
TEST(TextureFormats, ImageByteSizesAndBlockIds) {
  struct Case {
    int32_t width;
    int32_t height;
    int id;
    uint32_t bytes;
  };
  // Uncompressed sizes are texels times bytes per texel: 64 x 64 in id 7 is 4096 * 4 = 16384, and
  // 3 x 3 in id 18 is 9 * 2 = 18. Block formats count whole 4 x 4 blocks: 8 x 8 in id 25 is four
  // blocks of 8 bytes = 32. Ids 0, 33 and -1 must give 0.
  const Case cases[] = {
      {2, 2, 27, 16},  // one full block
      {64, 64, 7, 16384}, {64, 64, 0, 0}, {4, 4, 33, 0}, {4, 4, -1, 0}, {8, 8, 25, 32}, {3, 3, 18, 18},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageByteSize(c.width, c.height, c.id), c.bytes) << c.width << "x" << c.height << " id " << c.id;
  }
  // The range starts below 0 and ends above 32, so ids outside the formats must answer false too.
  // Ids 29 and 30 sit between block formats without being block formats themselves.
  for (int id = -2; id <= 34; ++id) {
    const bool block = id == 25 || id == 26 || id == 27 || id == 28 || id == 31 || id == 32;
    EXPECT_EQ(IsBlockCompressed(id), block) << id;
  }
  EXPECT_EQ(TextureFormatBits(1), 128u);
  EXPECT_EQ(TextureFormatBits(33), 0u);
  const TextureFormatInfo& packed = TextureFormatTable(14);
  EXPECT_EQ(packed.internalFormat, uint32_t{GL_DEPTH_STENCIL});
  EXPECT_EQ(packed.type, uint32_t{GL_UNSIGNED_INT_24_8});
  EXPECT_EQ(packed.storageFormat, uint32_t{GL_DEPTH24_STENCIL8});
  // An id far past the last format still has to return a readable entry, with 0 as its internal
  // format.
  EXPECT_EQ(TextureFormatTable(40).internalFormat, 0u);
}

TEST(TextureFormats, ClassesChooseTheirIdAndTheSrgbFormOnlyWhereSupported) {
  struct Case {
    uint32_t formatClass;
    bool srgb;
    bool singleChannel;
    int id;
  };
  // The sRGB form needs both bit 0x80 and the srgb argument: 0x82 gives 27 without the argument
  // and 28 with it, while 0x20 with the argument stays at 7. Where two format bits are set the
  // lower one wins, so 0x03 gives 25 and 0x30 gives 16. Bit 0x80 without a format bit gives 0.
  const Case cases[] = {
      {0x82, false, false, 27}, {0x82, true, false, 28}, {0xA0, true, false, 8},  {0x20, true, false, 7},
      {0x84, true, false, 32},  {0x81, true, false, 26}, {0x90, true, false, 17}, {0x88, true, false, 18},
      {0x08, false, true, 24},  {0x03, false, false, 25},  // the first bit in test order decides
      {0x30, false, false, 16}, {0x00, true, false, 0},  {0x80, true, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatIdForClass(c.formatClass, c.srgb, c.singleChannel), c.id)
        << std::hex << c.formatClass << " srgb " << c.srgb;
  }
}

TEST(TextureFormats, CountLevelsOfSquareChains) {
  struct Case {
    uint32_t size;
    uint32_t formatClass;
    bool lod;
    uint32_t limit;
    uint32_t skip;
    uint32_t levels;
    uint32_t texels;
    uint32_t usable;
  };
  // A DXT5 level never counts less than one 4 x 4 block, so size 64 sums to 4096 + 1024 + 256 + 64
  // + 16 + 16 + 16 = 5488, where RGBA ends in 16 + 4 + 1 and gives 5461. The limit and the skip
  // change the usable levels alone: limit 5 with skip 1 leaves 4, but the full chain of 7 is still
  // reported. Without lod one level is usable.
  const Case cases[] = {
      {64, kFormatClassDxt5, true, 16, 0, 7, 5488, 7},
      {64, kFormatClassRgba, true, 16, 0, 7, 5461, 7},
      {6, kFormatClassDxt5, true, 16, 0, 2, 32, 2},
      {64, kFormatClassRgba, true, 5, 1, 7, 5461, 4},  // the limit loses the dropped levels
      {64, kFormatClassRgba, true, 1, 1, 7, 5461, 1},  // a limit of 1 stays
      {64, kFormatClassDxt5, false, 16, 0, 7, 5488, 1},
      {0, kFormatClassRgba, true, 16, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const LevelCount count = CountLevels(c.size, c.formatClass, c.lod, c.limit, c.skip);
    EXPECT_EQ(count.levels, c.levels) << c.size << " class " << c.formatClass;
    EXPECT_EQ(count.texelCount, c.texels) << c.size << " class " << c.formatClass;
    EXPECT_EQ(count.usableLevels, c.usable) << c.size << " class " << c.formatClass;
  }
}

TEST(SamplerPresets, TheFilteringSettingSetsTheAnisotropyOfPresetsSevenToTen) {
  struct Preset {
    uint32_t filter;
    uint32_t wrap;
  };
  // The rows are the seven distinct filter and wrap pairs. Presets 7 to 10 repeat rows 3 to 6 and
  // differ from them by their anisotropy.
  const Preset presets[] = {{7, GL_CLAMP_TO_EDGE}, {0, GL_CLAMP_TO_EDGE}, {0, GL_REPEAT},    {7, GL_CLAMP_TO_EDGE},
                            {6, GL_CLAMP_TO_EDGE}, {7, GL_REPEAT},        {6, GL_REPEAT}};
  struct Case {
    int32_t setting;
    float anisotropy;
  };
  // For settings 0, 1 and 4 the anisotropy is 2 to the power of the setting, so 4 gives 16.
  // Setting 9 is out of range and falls back to 1, not to the highest value.
  for (const Case& c : {Case{4, 16.0f}, Case{1, 2.0f}, Case{0, 1.0f}, Case{9, 1.0f}}) {
    UpdateAnisotropicSamplers(AnisotropyForFilteringSetting(c.setting));
    for (int i = 0; i < kSamplerPresetCount; ++i) {
      const SamplerState& state = GetSamplerPreset(static_cast<SamplerPreset>(i));
      // Preset 7 maps to row 3 and preset 10 to row 6. A preset numbered 11 would read past the
      // seven rows, so the table and this mapping have to grow along with the presets.
      const Preset& expected = presets[i < 7 ? i : i - 4];
      EXPECT_EQ(state.filter, expected.filter) << i;
      EXPECT_EQ(state.wrapS, expected.wrap) << i;
      EXPECT_EQ(state.wrapR, expected.wrap) << i;
      EXPECT_EQ(state.maxAnisotropy, i >= 7 ? c.anisotropy : 1.0f) << "preset " << i << " setting " << c.setting;
    }
  }
  // The presets are shared by the whole process, so they are left without anisotropy for the tests
  // that run afterwards.
  UpdateAnisotropicSamplers(1.0f);
}

class TextureCommandTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    context = &ReadyMainContext();
  }

  // Reads a parameter by binding the texture on whichever unit is active and leaves 0 bound there.
  // The cache is not told, so a binding made on that unit beforehand is lost. The tests call it
  // outside their counted stretches, because it makes GL calls of its own.
  static GLint Parameter(uint32_t name, GLenum parameter) {
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
  }

  // The binding query answers for the active unit, so the unit is switched for the read and then
  // put back. Without the restore, the later check that deletion leaves the active unit alone
  // would look at this helper's change.
  static GLint BindingOn(int unit) {
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTexture(static_cast<GLenum>(active));
    return bound;
  }

  // Binds the texture on `unit` in GL and in the cache, as a draw would.
  void BindOnUnit(const GlTexture& texture, int unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    // Unit 0 is made active again whatever unit was bound, which gives the tests a known active
    // unit to compare with.
    glActiveTexture(GL_TEXTURE0);
    // Deletion is handed this cache, so both entries must match the GL binding above for it to
    // find the unit.
    context->cache.textureUnitBindings[unit] = texture.name;
    context->cache.textureUnitTargets[unit] = GL_TEXTURE_2D;
  }

  RenderContext* context = nullptr;
};

TEST_F(TextureCommandTest, DeletingATextureUnbindsItFromTheUnitsThatHoldIt) {
  GlTexture2D texture;
  ASSERT_TRUE(texture.CreateRgba8(4, 4));
  const uint32_t name = texture.name;
  BindOnUnit(texture, 5);
  ASSERT_EQ(BindingOn(5), static_cast<GLint>(name));
  GlCallCounter::Install();
  DeleteGlTextureNow(name, context->cache);
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::DeleteTextures), 1u);
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::BindTexture), 1u) << "0 bound on unit 5";
  GlCallCounter::Uninstall();
  // GL itself resets the bindings of a deleted texture in the current context, so this check would
  // pass even without an explicit unbind. The bind count above and the cache entry below are what
  // prove it.
  EXPECT_EQ(BindingOn(5), 0);
  EXPECT_EQ(context->cache.textureUnitBindings[5], 0u);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0) << "the active unit is left as it was";
  texture.name = 0;  // deleted above

  // A texture bound only on unit 0 (the upload unit) changes no binding.
  GlTexture2D upload;
  ASSERT_TRUE(upload.CreateRgba8(4, 4));
  BindOnUnit(upload, 0);
  GlCallCounter::Install();
  // With unit 0 as the sole holder, the delete must neither bind nor switch units, which is why
  // both counts are expected to be 0.
  DeleteGlTextureNow(upload.name, context->cache);
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::BindTexture), 0u);
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::ActiveTexture), 0u);
  GlCallCounter::Uninstall();
  // Drops the deleted name from the wrapper, since GL may hand the same number out again for
  // another texture.
  upload.name = 0;
}

TEST_F(TextureCommandTest, ReleasingATextureBoundOnUnitFiveUnbindsItThere) {
  GlTexture2D texture;
  ASSERT_TRUE(texture.CreateRgba8(4, 4));
  const uint32_t name = texture.name;
  BindOnUnit(texture, 5);
  // No frame or Finish follows, so with this context the deletion and the unbinding must be
  // complete when Release returns.
  GlTexture::Release(texture);
  EXPECT_EQ(glIsTexture(name), GL_FALSE);
  EXPECT_EQ(BindingOn(5), 0);
  EXPECT_EQ(context->cache.textureUnitBindings[5], 0u);
}

TEST_F(TextureCommandTest, ASamplerOverrideReachesGlAndTheSavedStateReturnsWhenItEnds) {
  GlTexture2D texture;
  ASSERT_TRUE(texture.CreateRgba8(4, 4));  // one level: mip filters become plain ones
  const SamplerState own = texture.sampler;
  ASSERT_EQ(Parameter(texture.name, GL_TEXTURE_MAG_FILTER), GL_LINEAR);

  SamplerState point = GetSamplerPreset(kPresetPointRepeat);
  texture.BeginSamplerOverride(point);
  EXPECT_EQ(Parameter(texture.name, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  EXPECT_EQ(Parameter(texture.name, GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_TRUE(texture.samplerOverride);

  // The texture's own updates wait while the override holds.
  SamplerState ownLater = own;
  ownLater.wrapS = ownLater.wrapT = GL_MIRRORED_REPEAT;
  // The new wrap mode is stored but not sent: GL keeps GL_REPEAT from the override. It shows up in
  // GL after EndSamplerOverride.
  texture.ApplySampler(ownLater, false);
  EXPECT_EQ(Parameter(texture.name, GL_TEXTURE_WRAP_S), GL_REPEAT);

  // The same override again makes no GL call.
  GlCallCounter::Install();
  texture.BeginSamplerOverride(point);
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::TexParameteri), 0u);
  GlCallCounter::Uninstall();

  // Ending the override restores the latest state the texture was given, not the one it had at the
  // start. The wrap is therefore GL_MIRRORED_REPEAT from ownLater, while the linear filter is the
  // texture's original one.
  texture.EndSamplerOverride();
  EXPECT_FALSE(texture.samplerOverride);
  EXPECT_EQ(Parameter(texture.name, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  EXPECT_EQ(Parameter(texture.name, GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);
}

TEST_F(TextureCommandTest, InvalidatingOneLevelIssuesOneCallAndAnEmptyTextureNone) {
  GlTexture2D texture;
  ASSERT_TRUE(texture.CreateRgba8(4, 4));
  GlCallCounter::Install();
  InvalidateLevelsNow(texture);
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::InvalidateTexImage), 1u);
  GlTexture2D empty;
  // The counter is still running and its counts add up, so the total staying at 1 shows that the
  // texture without storage caused no call.
  InvalidateLevelsNow(empty);
  GenerateMipmapsNow(empty);
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::InvalidateTexImage), 1u);
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::GenerateMipmap), 0u);
  GlCallCounter::Uninstall();
}

TEST(TextureDescriptions, DefaultsAndTheStateOfANewTextureObject) {
  // Depth and samples start at 1 while the other fields start at 0, so a description with just a
  // size and a format means a flat, single-sampled texture.
  const TextureDesc desc;
  EXPECT_EQ(desc.width, 0);
  EXPECT_EQ(desc.height, 0);
  EXPECT_EQ(desc.depth, 1);
  EXPECT_EQ(desc.format, 0);
  EXPECT_EQ(desc.samples, 1);
  EXPECT_EQ(desc.levels, 0);
  EXPECT_EQ(desc.levelLimit, 0);
  EXPECT_EQ(desc.generateMips, 0);
  EXPECT_EQ(desc.linearCpuCached, 0);
  GlTexture base;
  EXPECT_EQ(base.target, kNoTextureTarget);
  EXPECT_EQ(base.name, 0u);
  EXPECT_EQ(base.levelCount, 0);
  EXPECT_TRUE(base.desc == TextureDesc{});
  EXPECT_TRUE(base.sampler == SamplerState{});
  EXPECT_TRUE(base.savedSampler == SamplerState{});
  EXPECT_FALSE(base.samplerOverride);
  // A new object knows its target but has no GL name yet, so it can be made here without a
  // context. The use count of 1 shows that the factory keeps no reference.
  std::shared_ptr<GlTexture2D> object = CreateTexture2DObject();
  EXPECT_EQ(object->target, uint32_t{GL_TEXTURE_2D});
  EXPECT_EQ(object->name, 0u);
  EXPECT_EQ(object.use_count(), 1);
}

TEST_F(TextureCommandTest, DescriptionsChooseLevelsTargetAndSamplerPreset) {
  struct Case {
    int32_t width;
    int32_t height;
    int format;
    uint8_t mipmapped;
    int32_t samples;
    int32_t levels;
    uint32_t target;
    uint32_t filter;  // the preset's filter: 0 for depth formats, 7 otherwise
  };
  // The longer side sets the chain: 256 x 64 halves from 256 down to 1 in 9 levels. Four samples
  // switch the target to the multisample one.
  const Case cases[] = {
      {64, 32, 7, 0, 1, 1, GL_TEXTURE_2D, 7},
      {256, 64, 7, 1, 1, 9, GL_TEXTURE_2D, 7},
      {64, 64, 7, 0, 4, 1, GL_TEXTURE_2D_MULTISAMPLE, 7},
      {64, 64, 15, 0, 1, 1, GL_TEXTURE_2D, 0},
  };
  for (const Case& c : cases) {
    TextureDesc desc;
    desc.width = c.width;
    desc.height = c.height;
    desc.format = c.format;
    desc.generateMips = c.mipmapped;
    desc.samples = c.samples;
    GlTexture2D texture;
    ASSERT_TRUE(texture.AllocateLevels(desc, nullptr, 0)) << c.width << " format " << c.format;
    EXPECT_EQ(texture.levelCount, c.levels) << c.width << " format " << c.format;
    EXPECT_EQ(texture.target, c.target) << c.width << " format " << c.format;
    // GL accepts no sampler parameters on a multisample target, so the filter in that row is not
    // checked.
    if (c.samples == 1) {
      EXPECT_EQ(texture.sampler.filter, c.filter) << "format " << c.format;
    }
  }
}

TEST_F(TextureCommandTest, ACubeMapFromABlobTakesItsFacesInOrderAndAShortBlobFails) {
  constexpr int32_t kSide = 4;
  constexpr int32_t kLevels = 2;
  // Face f: every texel of every level is (f * 40, 255 - f * 40, f, 255).
  std::vector<uint8_t> blob;
  // The blob holds all levels of one face before the next face begins. With 16 + 4 texels of 4
  // bytes a face takes 80 bytes, and six faces take 480.
  for (int face = 0; face < 6; ++face) {
    for (int level = 0; level < kLevels; ++level) {
      const int texels = (kSide >> level) * (kSide >> level);
      for (int t = 0; t < texels; ++t) {
        blob.insert(blob.end(), {static_cast<uint8_t>(face * 40), static_cast<uint8_t>(255 - face * 40),
                                 static_cast<uint8_t>(face), 255});
      }
    }
  }
  ASSERT_EQ(blob.size(), 480u);
  std::shared_ptr<GlTextureCube> cube =
      CreateCubeMapFromBlob(kSide, kSide, blob.data(), blob.size(), kLevels, true, kFormatClassRgba);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->desc.format, 7);
  EXPECT_EQ(cube->levelCount, kLevels);
  EXPECT_EQ(cube->sampler.filter, 7u);
  for (int face = 0; face < 6; ++face) {
    std::vector<uint8_t> texels(4 * 4, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube->name);
    // Level 1 is read because its place depends on the order: for face 1 it starts at 80 + 64 =
    // 144. A loader that took all faces of level 0 first would put other colours here.
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    EXPECT_EQ(texels[0], face * 40) << "face " << face;
    EXPECT_EQ(texels[2], face) << "face " << face;
  }
  // One byte less than the 480 needed must give null and not a cube with an incomplete last face.
  EXPECT_EQ(CreateCubeMapFromBlob(kSide, kSide, blob.data(), blob.size() - 1, kLevels, true, kFormatClassRgba),
            nullptr);
  // Null data with size 0 is not the short-blob case: it gives a real texture with a GL name and
  // no supplied contents.
  std::shared_ptr<GlTextureCube> empty = CreateCubeMapFromBlob(kSide, kSide, nullptr, 0, 1, false, kFormatClassDxt1);
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(empty->name, 0u);
  EXPECT_EQ(empty->desc.format, 25);
}

class DeferredSideTest : public GlTest {};

TEST_F(DeferredSideTest, EachThreadSeesItsOwnSideOfAFramebuffer) {
  // Without a main context: the calling side.
  {
    std::shared_ptr<Framebuffer> loose = MakeSharedFramebuffer();
    EXPECT_EQ(&GetThreadSide(*loose), &loose->mainColourTextures);
    EXPECT_EQ(GetThreadDepthTexture(*loose), nullptr);
  }
  RenderContextConfig config = Config();
  // The flag has to be set before the context is constructed from this configuration, or
  // StartRenderThread would be asked of a context not set up for it.
  config.flags[RenderContextConfig::kRenderThreadFlag] = 1;
  device->SetMainContext(std::make_unique<RenderContext>(config));
  RenderContext& context = *device->MainContext();
  ASSERT_TRUE(context.StartRenderThread());
  std::shared_ptr<Framebuffer> framebuffer = MakeSharedFramebuffer();
  ASSERT_TRUE(RenderTarget::CreateRenderTarget(*framebuffer, 8, 8, 7, 0, 0, 24, RenderTargetFlags::kDiscardContents));
  ASSERT_TRUE(context.BeginFrame());
  EXPECT_EQ(&GetThreadSide(*framebuffer), &framebuffer->mainColourTextures);
  EXPECT_EQ(GetThreadDepthTexture(*framebuffer), framebuffer->mainDepthTexture);
  // Holds -1 until the command runs, then 1 for the right side and 0 for the wrong one, so a
  // command that never ran is told apart from a wrong answer.
  std::atomic<int> renderSide{-1};
  // The command captures a plain pointer and a reference to a local, and owns neither. Both must
  // outlive it, which Finish ensures before the framebuffer is reset.
  Framebuffer* raw = framebuffer.get();
  context.Submit([raw, &renderSide](RenderContext&) {
    renderSide.store(&GetThreadSide(*raw) == &raw->colourTextures && GetThreadDepthTexture(*raw) == raw->depthTexture
                         ? 1
                         : 0);
  });
  context.EndFrame();
  context.Finish();
  EXPECT_EQ(renderSide.load(), 1);
  EXPECT_EQ(framebuffer->mainColourTextures.size(), 1u);
  framebuffer.reset();
  // The framebuffer is released while the render thread still runs, and this second Finish lets
  // work queued by the release complete before the thread stops.
  context.Finish();
  context.StopRenderThread();
}

}  // namespace
}  // namespace hlx::test
