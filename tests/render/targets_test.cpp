// Texture classes (cube, 3-D, array), the sampler filter table, texture
// release, render targets and the pool of named render targets.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "GlTestSupport.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx::test {
namespace {

// Tests call Reset between steps so that a count covers just the step being checked.
uint64_t Calls(GlFunctionId id) { return GlCallCounter::Count(id); }

// Asks GL itself, not the texture object's own fields, so a parameter that was recorded but never
// issued shows up. It needs a current context on the calling thread and leaves 0 bound at the
// target, not the binding it found. A failed query returns the initial 0.
GLint TexParameter(uint32_t target, uint32_t name, GLenum parameter) {
  GLint value = 0;
  glBindTexture(target, name);
  glGetTexParameteriv(target, parameter, &value);
  glBindTexture(target, 0);
  return value;
}

// Plain table lookups, so no GL context is needed. In rows 0 to 7, bit 2 makes the minifying
// filter linear within a level and bit 0 makes it linear between levels: row 3 (011) gives
// NEAREST_MIPMAP_LINEAR, row 6 (110) gives LINEAR_MIPMAP_NEAREST. Row 8 has no mipmap part. Rows
// from 9 on repeat the earlier ones with comparison added, so 16 matches 16 - 9 = 7.
TEST(SamplerTable, RowsFollowTheirBitsAndCompareRowsRepeatThem) {
  EXPECT_EQ(SamplerFilterTable(0).minFilter, static_cast<uint32_t>(GL_NEAREST_MIPMAP_NEAREST));
  EXPECT_EQ(SamplerFilterTable(3).minFilter, static_cast<uint32_t>(GL_NEAREST_MIPMAP_LINEAR));
  EXPECT_EQ(SamplerFilterTable(3).magFilter, static_cast<uint32_t>(GL_LINEAR));
  EXPECT_EQ(SamplerFilterTable(6).minFilter, static_cast<uint32_t>(GL_LINEAR_MIPMAP_NEAREST));
  EXPECT_EQ(SamplerFilterTable(7).minFilter, static_cast<uint32_t>(GL_LINEAR_MIPMAP_LINEAR));
  EXPECT_EQ(SamplerFilterTable(8).minFilter, static_cast<uint32_t>(GL_LINEAR));
  EXPECT_EQ(SamplerFilterTable(7).compareMode, 0u);
  EXPECT_EQ(SamplerFilterTable(16).minFilter, SamplerFilterTable(7).minFilter);
  EXPECT_EQ(SamplerFilterTable(9).compareMode, static_cast<uint32_t>(GL_COMPARE_REF_TO_TEXTURE));
  EXPECT_EQ(SrgbVariant(7), 8);
  EXPECT_EQ(SrgbVariant(25), 26);
  EXPECT_EQ(SrgbVariant(31), 32);
  // Zero is the answer for a format with no sRGB counterpart, as it is below for one with no depth
  // bits.
  EXPECT_EQ(SrgbVariant(18), 0);
  EXPECT_EQ(DepthBits(14), 24);
  EXPECT_EQ(DepthBits(22), 16);
  EXPECT_EQ(DepthBits(11), 0);
  SamplerState a;
  SamplerState b;
  // Just one border component differs. If equality passed over it, ApplySamplerIfChanged would
  // take the new border for the old state and skip it.
  b.border[2] = 0.5f;
  EXPECT_FALSE(a == b) << "float fields take part";
}

TEST_F(GlTest, SamplerFiltersFollowTheLevelCountAndAnisotropyIsCapped) {
  ReadyMainContext();
  // Written over what the driver reported, so the cap is 8 on any machine and the request for 16
  // below has to come out as 8.
  device->capabilities.hasAnisotropy = true;
  device->capabilities.maxAnisotropy = 8.0f;
  GlTexture2D single;
  ASSERT_TRUE(single.Allocate2D(16, 16, 7, 1));
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, single.name, GL_TEXTURE_MIN_FILTER), GL_LINEAR) << "one level";
  GlTexture2D chain;
  // Five levels are the full chain of a 16 x 16 texture (16, 8, 4, 2, 1), so the mipmapped filter
  // stays; the single level above has nothing to blend with and gets plain GL_LINEAR.
  ASSERT_TRUE(chain.Allocate2D(16, 16, 7, 5));
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, chain.name, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, chain.name, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  SamplerState aniso;
  aniso.maxAnisotropy = 16.0f;
  chain.ApplySamplerIfChanged(aniso);
  // Starts at 0 so that a query that writes nothing cannot pass for the capped value.
  GLfloat issued = 0.0f;
  glBindTexture(GL_TEXTURE_2D, chain.name);
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &issued);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(issued, 8.0f);

  // Row 9 on a 2-D depth texture compares; a cube map gets no comparison.
  GlTexture2D depth;
  ASSERT_TRUE(depth.Allocate2D(16, 16, 12, 1));
  SamplerState shadow;
  shadow.filter = 9;
  shadow.compareFunction = GL_LEQUAL;
  GlCallCounter::Install();
  depth.ApplySamplerIfChanged(shadow);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, depth.name, GL_TEXTURE_COMPARE_MODE), GL_COMPARE_REF_TO_TEXTURE);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, depth.name, GL_TEXTURE_COMPARE_FUNC), GL_LEQUAL);
  // Equal state: nothing; override set: nothing; forced: applied.
  GlCallCounter::Reset();
  depth.ApplySamplerIfChanged(shadow);
  EXPECT_EQ(Calls(GlFunctionId::TexParameteri), 0u);
  // PointClamp differs from the state applied before, so the zero count after this call comes from
  // the override flag and not from the equality check.
  depth.samplerOverride = true;
  depth.ApplySamplerIfChanged(SamplerState::PointClamp());
  EXPECT_EQ(Calls(GlFunctionId::TexParameteri), 0u);
  // The override is still set here, so the calls counted next show that the force argument wins
  // over it.
  depth.ApplySampler(shadow, true);
  EXPECT_GT(Calls(GlFunctionId::TexParameteri), 0u);
}

TEST_F(GlTest, CubeThreeDAndArrayTexturesAllocate) {
  ReadyMainContext();
  // A cube map whose face 3 has no data: the other faces are uploaded.
  std::vector<uint8_t> pixels(8 * 8 * 4, 0x7F);
  MipLevelData level{pixels.data(), pixels.size(), 0};
  const MipLevelData* faces[6] = {&level, &level, &level, nullptr, &level, &level};
  TextureDesc desc;
  desc.width = 8;
  desc.height = 8;
  desc.format = 7;
  GlCallCounter::Install();
  GlTextureCube cube;
  ASSERT_TRUE(cube.AllocateCube(desc, faces));
  EXPECT_EQ(cube.target, static_cast<uint32_t>(GL_TEXTURE_CUBE_MAP));
  // With texture storage all six faces exist before any pixels arrive, so only the five with data
  // need an upload. Without it glTexImage2D both defines and fills a face, so face 3 still needs
  // its call, with no pixels, or the cube would be incomplete: six calls.
  if (device->capabilities.hasTextureStorage) {
    EXPECT_EQ(Calls(GlFunctionId::TexSubImage2D), 5u) << "face 3 stays undefined";
  } else {
    EXPECT_EQ(Calls(GlFunctionId::TexImage2D), 6u);
  }
  std::vector<uint8_t> read(8 * 8 * 4, 0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube.name);
  // Positive Z is face 4, the one right after the empty face, so its pixels show that the missing
  // entry did not end the upload loop.
  glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  EXPECT_EQ(read, pixels);

  // 3-D with a generated chain; an array of four layers with three levels.
  TextureDesc volume;
  volume.width = 8;
  volume.height = 8;
  volume.depth = 4;
  volume.format = 7;
  volume.generateMips = 1;
  GlCallCounter::Reset();
  GlTexture3D texture3d;
  // The level count is left at its default, so the chain comes from the size: 8, 4, 2, 1 makes
  // four levels. One TexImage3D call defines the base and GenerateMipmap makes the other three.
  ASSERT_TRUE(texture3d.Allocate3D(volume, nullptr));
  EXPECT_EQ(texture3d.levelCount, 4);
  EXPECT_EQ(Calls(GlFunctionId::TexImage3D), 1u);
  EXPECT_EQ(Calls(GlFunctionId::GenerateMipmap), 1u);

  // The copied depth of 4 now means four layers, and the explicit count of 3 cuts the chain to 8,
  // 4, 2.
  TextureDesc layers = volume;
  layers.levels = 3;
  GlTextureArray array;
  ASSERT_TRUE(array.AllocateArray(layers));
  EXPECT_EQ(array.target, static_cast<uint32_t>(GL_TEXTURE_2D_ARRAY));
  EXPECT_EQ(array.levelCount, 3);
  GLint depth = 0;
  glBindTexture(GL_TEXTURE_2D_ARRAY, array.name);
  // Level 2 tells the two kinds apart: a 3-D texture of depth 4 would report 1 here (4, 2, 1).
  glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 2, GL_TEXTURE_DEPTH, &depth);
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
  EXPECT_EQ(depth, 4) << "layers do not halve";

  // Release: the name goes, description and level count reset; an empty
  // texture records no command but resets them too.
  const uint32_t name = array.name;
  array.Release();
  EXPECT_EQ(array.name, 0u);
  EXPECT_EQ(array.levelCount, 0);
  EXPECT_EQ(array.desc, TextureDesc{});
  EXPECT_EQ(glIsTexture(name), GL_FALSE);
  GlCallCounter::Reset();
  // Makes the description differ from the default, otherwise the reset by the second Release could
  // not be seen.
  array.desc.width = 5;
  array.Release();
  EXPECT_EQ(array.desc.width, 0);
  EXPECT_EQ(Calls(GlFunctionId::DeleteTextures), 0u);
}

TEST_F(GlTest, RenderTargetsCreateColourAndDepthOnlyTargets) {
  RenderContext& context = ReadyMainContext();
  auto target = std::make_shared<RenderTarget>();
  ASSERT_TRUE(RenderTarget::CreateRenderTarget(*target, 32, 16, 7, 0, 0, 24, RenderTargetFlags::kKeepContents));
  EXPECT_TRUE(target->created);
  EXPECT_NE(target->framebuffer.load(), 0u);
  ASSERT_EQ(target->ColourTextures().size(), 1u);
  EXPECT_EQ(target->mainColourTextures, target->colourTextures);
  EXPECT_TRUE(target->HasDepth());
  EXPECT_EQ(target->flags, RenderTargetFlags::kKeepContents);
  EXPECT_EQ(context.cache.currentFramebufferName, 0u) << "the cache's framebuffer is bound again";

  auto depthOnly = std::make_shared<RenderTarget>();
  // Colour format 0 asks for no colour texture, which leaves the depth buffer as the sole
  // attachment.
  ASSERT_TRUE(RenderTarget::CreateRenderTarget(*depthOnly, 32, 16, 0, 0, 0, 24, RenderTargetFlags::kDiscardContents));
  EXPECT_TRUE(depthOnly->ColourTextures().empty());
  // The draw buffer is state of the bound framebuffer, so the target has to be bound for the
  // query. GL_NONE is 0, hence the start value of -1 below. A draw buffer that named a missing
  // colour attachment could make the framebuffer incomplete.
  glBindFramebufferEXT(GL_FRAMEBUFFER, depthOnly->framebuffer);
  GLint drawBuffer = -1;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  glBindFramebufferEXT(GL_FRAMEBUFFER, 0);
  EXPECT_EQ(drawBuffer, GL_NONE);

  // A pooled description with the depth-stencil format attaches both points.
  TextureDesc colour;
  colour.width = 16;
  colour.height = 16;
  colour.format = 7;
  TextureDesc depth = colour;
  depth.format = 14;
  uint8_t result = 1;
  auto pooled = std::make_shared<RenderTarget>();
  // The request holds pointers to the descriptions, the result and the target, so these locals
  // must stay alive until the call returns.
  RenderTarget::TextureRequest request;
  request.count = 1;
  request.colourDescs = &colour;
  request.result = &result;
  request.target = pooled.get();
  request.depthDesc = &depth;
  RenderTarget::CreateRenderTargetTextures(request, context);
  ASSERT_EQ(result, 1);
  glBindFramebufferEXT(GL_FRAMEBUFFER, pooled->framebuffer);
  GLint stencilName = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                        &stencilName);
  glBindFramebufferEXT(GL_FRAMEBUFFER, 0);
  // The stencil point must hold the same texture that the target keeps as its depth texture: one
  // object serves both attachments.
  EXPECT_EQ(static_cast<uint32_t>(stencilName), pooled->depthTexture->name);

  // Read before the release, which sets the member to 0; the old name is needed to ask GL whether
  // the object is gone.
  const uint32_t framebuffer = target->framebuffer;
  target->ReleaseGpuObjects();
  EXPECT_EQ(target->framebuffer.load(), 0u);
  EXPECT_FALSE(target->HasDepth());
  EXPECT_TRUE(target->mainColourTextures.empty());
  EXPECT_EQ(glIsFramebufferEXT(framebuffer), GL_FALSE);
}

// Follows one pool entry through being held, given back, reused under another name and evicted,
// then fills the pool to its limit of 128.
TEST_F(GlTest, TargetPoolReusesByDescriptionAndEvictsAtTheFifthSweep) {
  ReadyMainContext();
  GlobalRTManager manager;
  EXPECT_TRUE(device->IsRegistered(&manager));
  TextureDesc colour;
  colour.width = 8;
  colour.height = 8;
  colour.format = 7;
  TextureDesc noDepth;
  auto first = manager.CreateNamedRenderTarget("ResolvedRT", GL_TEXTURE_2D, &colour, 1, noDepth, RenderTargetFlags::kDiscardContents);
  ASSERT_TRUE(first);
  auto second = manager.CreateNamedRenderTarget("ResolvedRT", GL_TEXTURE_2D, &colour, 1, noDepth, RenderTargetFlags::kDiscardContents);
  ASSERT_TRUE(second);
  EXPECT_NE(first, second) << "a held target is not handed out twice";
  EXPECT_EQ(manager.Entries().size(), 2u);
  // Release empties the caller's reference, so the raw pointer is kept to recognise the target
  // later. It is only compared, never followed.
  RenderTarget* firstTarget = first.get();
  manager.Release(first);
  EXPECT_FALSE(first);
  for (int i = 0; i < 4; ++i) manager.Sweep(false);
  // The name differs from the one the target was made under, yet the same target comes back: the
  // match goes by description, and the entry takes the new name.
  auto reused = manager.CreateNamedRenderTarget("HalfResDepthRT", GL_TEXTURE_2D, &colour, 1, noDepth, RenderTargetFlags::kDiscardContents);
  EXPECT_EQ(reused.get(), firstTarget) << "four trims keep a free target";
  EXPECT_EQ(manager.Entries()[0].name, "HalfResDepthRT");
  manager.Release(reused);
  manager.Release(second);
  // The first target already went through four sweeps before its reuse. That it lasts four more
  // shows that handing it out starts its count again; the second was held during the earlier
  // sweeps, which did not count against it.
  for (int i = 0; i < 4; ++i) manager.Sweep(false);
  EXPECT_EQ(manager.Entries().size(), 2u);
  manager.Sweep(false);
  EXPECT_TRUE(manager.Entries().empty()) << "the fifth trim evicts";

  // 128 entries held elsewhere: a new description gets an empty reference.
  std::vector<std::shared_ptr<RenderTarget>> held;
  for (int i = 0; i < 128; ++i) {
    TextureDesc small = colour;
    // Widths 1 to 128 at height 1 make each description unique, so no entry can be shared and none
    // matches the 8 x 8 one requested afterwards.
    small.width = 1 + i;
    small.height = 1;
    held.push_back(manager.CreateNamedRenderTarget("Held", GL_TEXTURE_2D, &small, 1, noDepth, RenderTargetFlags::kDiscardContents));
    ASSERT_TRUE(held.back()) << i;
  }
  EXPECT_FALSE(manager.CreateNamedRenderTarget("Full", GL_TEXTURE_2D, &colour, 1, noDepth, RenderTargetFlags::kDiscardContents));
  // One given back makes room: it is evicted for the new description.
  manager.Release(held[5]);
  // The freed entry is 6 x 1 and cannot serve an 8 x 8 request, so it has to be replaced, not
  // reused, and the pool stays at 128.
  EXPECT_TRUE(manager.CreateNamedRenderTarget("Room", GL_TEXTURE_2D, &colour, 1, noDepth, RenderTargetFlags::kDiscardContents));
  EXPECT_EQ(manager.Entries().size(), 128u);
}

TEST_F(GlTest, RegionUploadsWidenTheLevelLimitAndCopiesFromOtherThreadsOwnTheirPixels) {
  RenderContext& context = ReadyMainContext();
  TextureDesc desc;
  desc.width = 64;
  desc.height = 64;
  desc.format = 7;
  desc.levels = 7;
  desc.generateMips = 1;
  desc.levelLimit = 3;
  GlTexture2D texture;
  std::vector<uint32_t> base(64 * 64, 0xFF000000u);
  MipLevelData level{base.data(), base.size() * 4, 0};
  // Only the 64 x 64 base is supplied; generateMips covers the other six levels. A limit of 3 lets
  // sampling reach levels 0 to 2, hence the maximum level of 2.
  ASSERT_TRUE(texture.AllocateLevels(desc, &level, level.size));
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, texture.name, GL_TEXTURE_MAX_LEVEL), 2) << "the limit outlives the sampler";
  const std::vector<uint32_t> pixels(4, 0xFF445566u);
  GlCallCounter::Install();
  // Level 5 of a 64-texel texture is 2 x 2 (64 >> 5), so the region fills it. It lies beyond the
  // maximum level of 2, which is why the range is widened for the write; level 1 further down is
  // within the limit and needs no parameter call.
  texture.UploadRegion(5, 0, 0, 2, 2, 7, pixels.data());
  EXPECT_EQ(Calls(GlFunctionId::TexParameteri), 2u) << "the full range while writing, the limit again after";
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, texture.name, GL_TEXTURE_MAX_LEVEL), 2);
  GlCallCounter::Reset();
  texture.UploadRegion(1, 0, 0, 2, 2, 7, pixels.data());
  EXPECT_EQ(Calls(GlFunctionId::TexParameteri), 0u);

  // From a thread without a GL context the update is recorded with a copy of
  // the pixels, which the caller may free at once.
  std::thread uploader([&] {
    std::vector<uint32_t> own(4, 0xFF778899u);
    texture.UpdateRegion(0, 0, 0, 2, 2, 7, own.data());
  });
  // The join comes before the frame, so the update is already recorded when the frame runs it, and
  // the thread's own pixel vector is destroyed by then.
  uploader.join();
  context.BeginFrame();
  context.EndFrame();
  std::vector<uint32_t> level0(64 * 64, 0);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  // Index 65 is row 1, column 1 (64 + 1), the far corner of the 2 x 2 region, so both rows must
  // have arrived.
  EXPECT_EQ(level0[65], 0xFF778899u);
}

TEST_F(GlTest, FramebufferCopiesUseImageCopiesOnlyBetweenEqualTargets) {
  RenderContext& context = ReadyMainContext();
  auto source = std::make_shared<RenderTarget>();
  ASSERT_TRUE(RenderTarget::CreateRenderTarget(*source, 16, 16, 7, 0, 0, 0, RenderTargetFlags::kDiscardContents));
  GlTexture2D destination;
  ASSERT_TRUE(destination.Allocate2D(16, 16, 7, 1));
  context.SetFramebuffer(source.get());
  context.ClearCurrent(0.0f, 1.0f, 0.0f, 1.0f);
  struct Case {
    bool copyImage;
    uint64_t imageCopies;
    uint64_t subImageCopies;
  };
  // The order matters: the assignment below can only turn the capability off. The first case keeps
  // what the driver reported and the second clears it, so swapping them would leave image copies
  // untested.
  for (const Case& c : {Case{true, 1, 0}, Case{false, 0, 1}}) {
    device->capabilities.hasCopyImage = c.copyImage && device->capabilities.hasCopyImage;
    GlCallCounter::Install();
    context.CopyFramebufferToTexture(&destination, 0, 0, 0, 0, 0, 16, 16);
    if (c.copyImage && !device->capabilities.hasCopyImage) continue;  // the driver has no image copies
    EXPECT_EQ(Calls(GlFunctionId::CopyImageSubData), c.imageCopies);
    EXPECT_EQ(Calls(GlFunctionId::CopyTexSubImage2D), c.subImageCopies);
    GlCallCounter::Uninstall();
  }
  context.SetFramebuffer(nullptr);
  std::vector<uint32_t> copied(16 * 16, 0);
  glBindTexture(GL_TEXTURE_2D, destination.name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, copied.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  // Opaque green as the bytes 00 FF 00 FF, read as a little-endian 32-bit value.
  EXPECT_EQ(copied[0], 0xFF00FF00u);
}

}  // namespace
}  // namespace hlx::test
