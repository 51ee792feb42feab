// The main render context on a real GL context (Mesa under the test X server).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "GlTestSupport.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderFrameClock.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexArrayCache.h"
#include "render/shaders/ShaderProgram.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx::test {
namespace {

// Takes the main render context from creation through capability detection to drawing, and checks
// both the GL state it produces and the calls it avoids. Most checks count calls through
// GlCallCounter, whose function table also lets a test swap in its own entry to imitate another
// driver or a failing one. Calls written as gl... bypass that table and so are never counted,
// while calls through Gl() use it. A counter is therefore installed or reset right before the
// calls under test, and a replacement entry goes in after Install.
uint64_t Calls(GlFunctionId id) { return GlCallCounter::Count(id); }

TEST_F(GlTest, NewContextIsNotCreatedUntilDetectionMakesItReady) {
  RenderContext& context = NewMainContext();
  EXPECT_EQ(context.CurrentStatus(), kContextNotCreated);
  EXPECT_EQ(context.BackendId(), 1u);
  EXPECT_TRUE(context.IsDeferred());
  EXPECT_FALSE(context.BeginFrame()) << "no frame without a GL context";

  // Installed before detection so that the buffer swaps made while the context becomes ready are
  // counted.
  GlCallCounter::Install();
  ASSERT_TRUE(context.DetectGpuCapabilities());
  InstallErrorCallback();
  EXPECT_EQ(context.CurrentStatus(), kContextReady);
  // A generation of its own: above the one it had before its GL context, and above every earlier context's.
  const uint64_t generation = context.BackendId();
  EXPECT_GT(generation, 1u);
  EXPECT_FALSE(context.IsDeferred());
  EXPECT_EQ(GetBackendId(), generation);
  EXPECT_EQ(Calls(GlFunctionId::SwapWindow), 2u) << "two black frames";
  // Reads the front buffer to see what was actually shown. The read buffer is put back afterwards,
  // because later pixel reads expect the back buffer.
  glReadBuffer(GL_FRONT);
  const std::vector<uint8_t> shown = ReadPixel(kWidth / 2, kHeight / 2);
  EXPECT_EQ(shown[0], 0);
  EXPECT_EQ(shown[1], 0);
  EXPECT_EQ(shown[2], 0);
  glReadBuffer(GL_BACK);

  const GpuCapabilities& caps = device->capabilities;
  EXPECT_TRUE(caps.capabilitiesDetected);
  EXPECT_FALSE(caps.rendererName.empty());
  EXPECT_GT(caps.maxTextureSize, 0);
  EXPECT_GE(caps.glMajorVersion, 3);
  EXPECT_EQ(caps.shaderLevel, 3);
  EXPECT_GT(device->memory.systemMemoryMb, 0);

  // A fresh GL context of the same device does not detect again.
  const std::string renderer = caps.rendererName;
  // The counts start again so that they cover ResetDevice alone. GetStringi is how GL 3 lists
  // extensions one by one, so a count of 0 means that the list was not walked again.
  GlCallCounter::Reset();
  ASSERT_TRUE(context.ResetDevice());
  InstallErrorCallback();
  EXPECT_EQ(Calls(GlFunctionId::GetStringi), 0u);
  EXPECT_EQ(Calls(GlFunctionId::CompressedTexImage2D), 0u);
  EXPECT_EQ(device->capabilities.rendererName, renderer);
  // The device's detected capabilities carry over, but the generation still moves on by one, since
  // this is a different GL context.
  EXPECT_EQ(context.BackendId(), generation + 1);
}

// Another vendor's driver on GL 3.3, played through the function table.
const GLubyte* GLAPIENTRY VendorIString(GLenum name) {
  // Only the vendor text is replaced. The renderer and version strings still come from the real
  // driver, so whatever changes in the capabilities is due to the vendor.
  if (name == GL_VENDOR) return reinterpret_cast<const GLubyte*>("Intel Open Source Technology Center");
  return RealGlFunctions().GetString(name);
}
void GLAPIENTRY Gl33Integers(GLenum name, GLint* values) {
  // Answers 3 for both the major and the minor version and passes every other query on, so limits
  // such as the texture size remain the real ones.
  if (name == GL_MAJOR_VERSION) {
    *values = 3;
  } else if (name == GL_MINOR_VERSION) {
    *values = 3;
  } else {
    RealGlFunctions().GetIntegerv(name, values);
  }
}

TEST_F(GlTest, VendorQuirksFollowTheVendorText) {
  struct Case {
    const char* name;
    bool vendorI;
    bool gl33;
  };
  // The first case changes the vendor alone, the second the version as well. Comparing them
  // separates quirks tied to the vendor from those that also need GL 3.3.
  const Case cases[] = {{"vendor 1 on the real version", true, false}, {"vendor 1 on GL 3.3", true, true}};
  for (const Case& c : cases) {
    // Detection is not repeated on a device that has been through it, so each case needs a new
    // one. The fixture has already been set up when the body starts, hence the tear-down first;
    // the last set-up is undone by the framework.
    TearDown();
    SetUp();
    GlCallCounter::Install();
    // Must come after Install and before detection, which is when the vendor text is read.
    if (c.vendorI) GlCallCounter::Table().GetString = &VendorIString;
    if (c.gl33) GlCallCounter::Table().GetIntegerv = &Gl33Integers;
    RenderContext& context = NewMainContext();
    ASSERT_TRUE(context.DetectGpuCapabilities()) << c.name;
    const GpuCapabilities& caps = device->capabilities;
    EXPECT_EQ(caps.vendor, kGpuVendorI) << c.name;
    EXPECT_FALSE(caps.hasMapBufferRange) << c.name;
    EXPECT_FALSE(caps.useCopyImage) << c.name;
    // The budget is 0.33 of the system memory with the fraction cut off, for example 330 for 1001
    // MB. The test repeats the same float product and cast so that rounding cannot make the two
    // differ.
    EXPECT_EQ(device->memory.videoMemoryBudgetMb,
              static_cast<int32_t>(static_cast<float>(device->memory.systemMemoryMb) * 0.33f))
        << c.name;
    if (c.gl33) {
      EXPECT_EQ(caps.glMajorVersion, 3);
      EXPECT_FALSE(caps.hasUniformBuffers) << c.name;
      // The has flags say what the driver offers, the use flags what the renderer will rely on.
      // Here pixel buffers and sync objects are offered and still left unused.
      EXPECT_TRUE(caps.hasPixelBufferObjects) << c.name;
      EXPECT_FALSE(caps.usePixelBufferObjects) << c.name;
      EXPECT_TRUE(caps.hasSyncObjects) << c.name;
      EXPECT_FALSE(caps.useSyncObjects) << c.name;
      EXPECT_FALSE(caps.hasTexture3D) << c.name;
      EXPECT_EQ(device->memory.videoMemoryClass, 0) << c.name;
      EXPECT_TRUE(device->memory.lowEndGpu) << c.name;
    } else {
      EXPECT_TRUE(caps.hasTexture3D) << c.name;
      // Only a software rasteriser (Mesa's, here) is weak on the real version.
      EXPECT_EQ(device->memory.lowEndGpu, caps.softwareRasteriser) << c.name;
    }
    GlCallCounter::Uninstall();
  }
}

// Starts at a value that no case expects, so a call that never reaches RecordInterval cannot pass
// by accident.
int gLastInterval = -100;
int GLAPIENTRY RecordInterval(int interval) {
  gLastInterval = interval;
  return 0;
}

TEST_F(GlTest, ASoftwareRasteriserIsNamedByDetectionAndIsALowEndDevice) {
  // The tests' device is Mesa's software rasteriser; the rule's override
  // answers in its place while set.
  for (const int32_t answer : {-1, 0, 1}) {
    TearDown();
    SetUp();
    // -1 leaves the rule to judge the driver's names, 0 makes it answer no and 1 makes it answer
    // yes.
    OverrideSoftwareRasteriserRule(answer);
    RenderContext& context = NewMainContext();
    // The result is stored and the override removed before the assertion. A failing ASSERT returns
    // from the test at once and would otherwise leave the override set for the tests that follow.
    const bool detected = context.DetectGpuCapabilities();
    OverrideSoftwareRasteriserRule(-1);
    ASSERT_TRUE(detected) << answer;
    const GpuCapabilities& caps = device->capabilities;
    // A forced answer is the expected value itself. For -1 the rule is asked directly with the
    // detected names, by which time the override is off again.
    const bool software = answer >= 0 ? answer == 1 : IsSoftwareRasteriser(caps.rendererName, caps.vendorName);
    EXPECT_EQ(caps.softwareRasteriser, software) << answer;
    // In the -1 case the expected value comes from the very rule being tested. This anchors it to
    // a renderer name known to be software.
    if (answer < 0 && caps.rendererName.find("llvmpipe") != std::string::npos) { EXPECT_TRUE(software); }
    // Checked in one direction only: a software rasteriser must be low-end, but a device judged
    // not to be one may still be low-end for another reason.
    if (software) {
      EXPECT_EQ(device->memory.videoMemoryClass, 0) << answer;
      EXPECT_TRUE(device->memory.lowEndGpu) << answer;
    }
  }
}

TEST_F(GlTest, SwapIntervalGoesThroughTheTable) {
  RenderContext& context = ReadyMainContext();
  GlCallCounter::Install();
  GlCallCounter::Table().SetSwapInterval = &RecordInterval;
  // The capabilities are set by hand so that the result does not depend on the driver. With
  // tearing unavailable, mode -1 has to fall back to a plain interval of 1.
  device->capabilities.hasSwapControl = true;
  device->capabilities.hasSwapControlTear = false;
  struct Case {
    int32_t mode;
    int interval;
  };
  // The interval sent to the driver and the stored mode are different things: mode 3 sends 4 and
  // mode 7 sends 0, while the cache keeps 3 and 7.
  for (const Case& c : {Case{3, 4}, Case{7, 0}, Case{-1, 1}, Case{1, 1}}) {
    context.SetSwapInterval(c.mode);
    EXPECT_EQ(gLastInterval, c.interval) << c.mode;
    EXPECT_EQ(context.cache.swapInterval, c.mode);
  }
  device->capabilities.hasSwapControl = false;
  GlCallCounter::Reset();
  context.SetSwapInterval(2);
  EXPECT_EQ(Calls(GlFunctionId::SetSwapInterval), 0u);
  // The 1 is left over from the last case of the loop, so the refused mode 2 changed neither the
  // driver nor the cache.
  EXPECT_EQ(context.cache.swapInterval, 1) << "without swap control the mode is not stored";
}

// Uses raw GL calls, so building the program adds nothing to the counter. The shaders can be
// deleted right after linking, because GL keeps an attached shader until its program is gone.
GLuint BuildProgram(const char* fragment) {
  const char* vertex = "void main() { gl_Position = ftransform(); }";
  GLuint vs = glCreateShader(GL_VERTEX_SHADER);
  glShaderSource(vs, 1, &vertex, nullptr);
  glCompileShader(vs);
  GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
  glShaderSource(fs, 1, &fragment, nullptr);
  glCompileShader(fs);
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked, GL_TRUE);
  return program;
}

TEST_F(GlTest, UniformsAreLookedUpOnceAndEqualValuesSkipGl) {
  RenderContext& context = ReadyMainContext();
  ShaderProgram program("test");
  // The record is filled in by hand around a program that GL already linked, so its name and
  // status must both be set before the uniform functions use it.
  program.glName = BuildProgram("uniform float uValue; void main() { gl_FragColor = vec4(uValue); }");
  program.status = ShaderProgram::kLinked;
  GlCallCounter::Install();
  const int32_t location = RenderContext::FindUniform(program, "uValue");
  EXPECT_GE(location, 0);
  EXPECT_EQ(RenderContext::FindUniform(program, "uValue"), location);
  EXPECT_EQ(RenderContext::FindUniform(program, "uMissing"), -1);
  EXPECT_EQ(RenderContext::FindUniform(program, "uMissing"), -1);
  // Four calls with two distinct names make two lookups. A missing name is stored with location
  // -1, which spares the driver a query on each later use.
  EXPECT_EQ(Calls(GlFunctionId::GetUniformLocation), 2u) << "hits and misses are both kept";

  RenderContext::SetUniform1f(program, location, 0.5f);
  RenderContext::SetUniform1f(program, location, 0.5f);
  EXPECT_EQ(Calls(GlFunctionId::Uniform1f), 1u);
  RenderContext::SetUniform1f(program, location, 0.25f);
  EXPECT_EQ(Calls(GlFunctionId::Uniform1f), 2u);
  // The value differs from the last one set, so it is the location of -1 that stops the call and
  // not the comparison of values.
  RenderContext::SetUniform1f(program, -1, 0.75f);
  EXPECT_EQ(Calls(GlFunctionId::Uniform1f), 2u);

  EXPECT_EQ(program.locations.BucketCount(), 31u);
  // uValue and uMissing already take two entries, and the 29 names from uName2 to uName30 bring
  // the total to 31. The table stays at 31 buckets while entries do not outnumber them; the 32nd
  // makes it grow to 67. Names the program lacks fill entries too.
  for (int i = 2; i < 31; ++i) RenderContext::FindUniform(program, ("uName" + std::to_string(i)).c_str());
  EXPECT_EQ(program.locations.Size(), 31u);
  EXPECT_EQ(program.locations.BucketCount(), 31u);
  RenderContext::FindUniform(program, "uThirtySecond");
  EXPECT_EQ(program.locations.BucketCount(), 67u);

  GlCallCounter::Uninstall();
  // GL puts off deleting a program that is still current, so it is unbound first.
  context.SetProgram(nullptr);
  glDeleteProgram(program.glName);
}

TEST_F(GlTest, StateCommandsIssueOnlyWhatChanged) {
  RenderContext& context = ReadyMainContext();
  ASSERT_TRUE(context.BeginFrame());
  GlCallCounter::Install();
  context.SetBlendState(context.cache.blend);
  context.SetRasterState(context.cache.raster);
  context.SetDepthStencilState(context.cache.depthStencil);
  EXPECT_EQ(GlCallCounter::Total(), 0u) << "identical blocks";

  // Starting from the cached block leaves a single field different, so the counts show what one
  // changed field costs. The block is compared as a whole, and a difference also reissues settings
  // that stayed the same.
  BlendState maskOnly = context.cache.blend;
  maskOnly.writeMask = 0x7;
  context.SetBlendState(maskOnly);
  EXPECT_EQ(Calls(GlFunctionId::ColorMask), 1u);
  EXPECT_EQ(Calls(GlFunctionId::Disable), 2u) << "alpha to coverage and blending issued again";

  Viewport viewport = context.cache.viewport;
  // Only the depth range differs, and the total of one call shows that the viewport rectangle was
  // not sent again.
  viewport.nearValue = 0.25f;
  GlCallCounter::Reset();
  context.SetViewports(&viewport, 1);
  EXPECT_EQ(Calls(GlFunctionId::DepthRangef), 1u);
  EXPECT_EQ(GlCallCounter::Total(), 1u) << "a changed depth range alone";
  context.SetViewports(&viewport, 1);
  EXPECT_EQ(GlCallCounter::Total(), 1u);

  GlCallCounter::Reset();
  // Scissoring is already off, so a new rectangle alone causes no call.
  context.SetScissor(false, 1, 2, 3, 4);
  EXPECT_EQ(GlCallCounter::Total(), 0u);
  context.SetScissor(true, 1, 2, 3, 4);
  EXPECT_EQ(Calls(GlFunctionId::Enable), 1u);
  EXPECT_EQ(Calls(GlFunctionId::Scissor), 1u);
  // Disabling does not store the rectangle passed with it. The cache keeps 1, 2, 3, 4, so enabling
  // with that rectangle again needs no second Scissor call.
  context.SetScissor(false, 9, 9, 9, 9);
  context.SetScissor(true, 1, 2, 3, 4);
  EXPECT_EQ(Calls(GlFunctionId::Scissor), 1u) << "the cached rectangle survives a disabled scissor";
  {
    // What comes back at the closing brace is the state handed to the scope, x = 5 here, and not
    // the 1, 2, 3, 4 rectangle that was current before it.
    ScissorScope scope(context, ScissorState{true, 5, 6, 7, 8});
    context.SetScissor(false, 0, 0, 0, 0);
  }
  EXPECT_TRUE(context.cache.scissor.enable) << "the scope restores the state it holds";
  EXPECT_EQ(context.cache.scissor.x, 5);

  GlCallCounter::Reset();
  context.SetProgram(nullptr);
  context.SetProgram(nullptr);
  EXPECT_EQ(Calls(GlFunctionId::UseProgram), 2u) << "a null program is always issued";
  context.EndFrame();
}

TEST_F(GlTest, Depth24Stencil8IsOneTextureOnBothPoints) {
  RenderContext& context = ReadyMainContext();
  RenderTarget target;
  ASSERT_TRUE(target.CreateFramebuffer(32, 32));
  auto colour = std::make_unique<GlTexture>();
  ASSERT_TRUE(colour->Allocate2D(32, 32, 7, 1));
  // Adopting the texture moves ownership into the target, so a plain pointer is kept to reach it
  // afterwards. It is valid only as long as the target keeps the texture.
  GlTexture* colourTexture = colour.get();
  target.AdoptTexture(std::move(colour));
  glBindFramebufferEXT(GL_FRAMEBUFFER, target.framebuffer);
  colourTexture->AttachColour(0, 0, 0);
  // The colour texture already exists, so the single GenTextures counted belongs to the
  // depth-stencil texture.
  GlCallCounter::Install();
  ASSERT_TRUE(target.CreateDepthStencil(32, 32, 24, 8));
  EXPECT_EQ(Calls(GlFunctionId::GenTextures), 1u);
  EXPECT_EQ(Calls(GlFunctionId::GenRenderbuffersEXT), 0u);
  ASSERT_NE(target.depthTexture, nullptr);
  EXPECT_EQ(target.depthTexture->formatIndex, kDepthStencilFormat);
  GLint depthName = 0;
  GLint stencilName = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                        &depthName);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &stencilName);
  EXPECT_EQ(static_cast<uint32_t>(depthName), target.depthTexture->name);
  // The same object name on both attachment points proves that one packed texture serves depth and
  // stencil.
  EXPECT_EQ(stencilName, depthName);
  EXPECT_EQ(DepthClearFlags(target.depthTexture), 6u);

  // Without depth textures or packed depth-stencil: separate renderbuffers.
  RenderTarget fallback;
  ASSERT_TRUE(fallback.CreateFramebuffer(32, 32));
  glBindFramebufferEXT(GL_FRAMEBUFFER, fallback.framebuffer);
  device->capabilities.hasDepthTextures = false;
  device->capabilities.hasPackedDepthStencil = false;
  GlCallCounter::Reset();
  // With 0 stencil bits asked for, only the depth renderbuffer is made, which is why one is
  // generated and the stencil name stays 0.
  fallback.CreateDepthStencil(32, 32, 24, 0);
  EXPECT_EQ(Calls(GlFunctionId::GenRenderbuffersEXT), 1u);
  EXPECT_NE(fallback.depthRenderbuffer, 0u);
  EXPECT_EQ(fallback.stencilRenderbuffer, 0u);
  // The framebuffers were bound behind the context's back. Binding the name its cache holds makes
  // GL and the cache agree again; otherwise a later command could skip a bind that is needed.
  glBindFramebufferEXT(GL_FRAMEBUFFER, context.cache.currentFramebufferName);
}

TEST_F(GlTest, StripMultiDrawCountsTrianglesPerElement) {
  RenderContext& context = ReadyMainContext();
  VertexBuffer buffer;
  const float vertices[15] = {};
  ASSERT_TRUE(GpuBuffer::Create(buffer, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, sizeof vertices, 0,
                                vertices));
  ASSERT_TRUE(context.BeginFrame());
  Gl().BindBuffer(GL_ARRAY_BUFFER, buffer.name);
  Gl().EnableVertexAttribArray(0);
  Gl().VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  const int32_t firsts[2] = {0, 0};
  const int32_t counts[2] = {4, 5};
  const int32_t before = context.cache.frame.triangles;
  context.MultiDrawArrays(GL_TRIANGLE_STRIP, firsts, counts, 2);
  EXPECT_EQ(context.cache.frame.triangles - before, 2);
  // Two strips in one multi-draw count as one draw call, because the counter follows calls into GL
  // and not the strips inside them.
  EXPECT_EQ(context.cache.frame.drawCalls, 1);

  // The flag suppresses a single draw. The next draw command consumes it, so a caller has to set
  // it again for each draw it wants left out.
  context.skipDraw = true;
  GlCallCounter::Install();
  context.MultiDrawArrays(GL_TRIANGLE_STRIP, firsts, counts, 2);
  EXPECT_EQ(Calls(GlFunctionId::MultiDrawArrays), 0u);
  EXPECT_FALSE(context.skipDraw) << "a skipped draw clears the flag";
  GlCallCounter::Uninstall();
  Gl().DisableVertexAttribArray(0);
  Gl().BindBuffer(GL_ARRAY_BUFFER, 0);
  context.EndFrame();
  VertexBuffer::Release(buffer);
}

TEST_F(GlTest, MapWithLengthZeroMapsToTheEndAndAFailedMapIsNull) {
  RenderContext& context = ReadyMainContext();
  GpuBuffer buffer;
  ASSERT_TRUE(GpuBuffer::Create(buffer, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, 64, 0, nullptr));
  MappedRange range;
  // Offset 16 with length 0 in a 64-byte buffer maps the remaining 48 bytes.
  GpuBuffer::Map(range, buffer, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, 1, 16, 0);
  ASSERT_NE(range.data, nullptr);
  // The map length can only be queried on a bound buffer, so it is bound for the query and unbound
  // again.
  glBindBuffer(GL_ARRAY_BUFFER, buffer.name);
  GLint length = 0;
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_MAP_LENGTH, &length);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  EXPECT_EQ(length, 48);
  std::memset(range.data, 0xAB, 48);
  EXPECT_TRUE(GpuBuffer::Unmap(buffer, kGlArrayBuffer));

  // A driver that refuses the mapping: null, not null plus the offset.
  GlCallCounter::Install();
  GlCallCounter::Table().MapBuffer = [](GLenum, GLenum) -> void* { return nullptr; };
  // Turning this capability off sends Map down the MapBuffer path. That GL call takes no offset,
  // so the 16 has to be added to the returned pointer, and a null result must be caught first or
  // it would look like the address 16.
  device->capabilities.hasMapBufferRange = false;
  GpuBuffer::Map(range, buffer, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, 1, 16, 0);
  EXPECT_EQ(range.data, nullptr);
  EXPECT_FALSE(buffer.mapped);
  GlCallCounter::Uninstall();
  GpuBuffer::Release(buffer, kGlArrayBuffer);
  EXPECT_EQ(buffer.name, 0u);
  GpuBuffer::Release(buffer, kGlArrayBuffer);  // an empty record: nothing
  (void)context;
}

TEST_F(GlTest, ReleaseFromAnotherThreadRunsOnTheOwningThread) {
  RenderContext& context = ReadyMainContext();
  GpuBuffer buffer;
  ASSERT_TRUE(GpuBuffer::Create(buffer, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, 16, 0, nullptr));
  // Release sets the record's name to 0 at once, so the old name is kept to ask GL about the
  // object itself.
  const GLuint name = buffer.name;
  std::thread worker([&buffer] { GpuBuffer::Release(buffer, kGlArrayBuffer); });
  worker.join();
  EXPECT_EQ(buffer.name, 0u);
  EXPECT_EQ(glIsBuffer(name), GL_TRUE) << "the delete waits for the owning thread";
  // The owning thread carries out waiting deletes when it begins a frame, so the buffer exists
  // before this call and is gone after it.
  context.BeginFrame();
  EXPECT_EQ(glIsBuffer(name), GL_FALSE);
  context.EndFrame();

  // An immediate context keeps nothing for frames it has already run.
  auto object = std::make_shared<int>(5);
  context.RetainForFrame(object, 0);
  context.KeepAliveForFrame(object);
  EXPECT_EQ(object.use_count(), 1);
}

TEST_F(GlTest, ThreadUseTableMarksLastThreeFrameStarts) {
  // A context that never became immediate counts as deferred; this thread is
  // not its render thread, so marks are recorded.
  RenderContext& context = NewMainContext();
  int object = 0;
  int other = 0;
  int absent = 0;
  // Marking twice still makes one entry. The other object is cleared again, and clearing one that
  // was never marked does nothing, so a single entry with a countdown of 3 remains.
  RenderContext::MarkInUse(&object);
  RenderContext::MarkInUse(&object);
  RenderContext::MarkInUse(&other);
  RenderContext::ClearInUse(&other);
  RenderContext::ClearInUse(&absent);
  EXPECT_EQ(context.ThreadUseCount(), 1u);
  EXPECT_EQ(context.ThreadUseCountdown(&object), 3);
  // The render thread's side: checks and ageing keep the table held.
  EXPECT_FALSE(context.IsInUse(&object)) << "marked and not published by the frame";
  // Mind the sense of the answer: it is true for an object with no mark and for null, and false
  // for the one whose mark is still counting down.
  EXPECT_TRUE(context.IsInUse(&other));
  EXPECT_TRUE(context.IsInUse(nullptr));
  // Each call lowers the countdown by one, 3 to 2 to 1, and the entry leaves the table only when
  // the third call brings it to 0.
  context.AgeThreadUseTable();
  context.AgeThreadUseTable();
  EXPECT_EQ(context.ThreadUseCount(), 1u);
  context.AgeThreadUseTable();
  EXPECT_EQ(context.ThreadUseCount(), 0u) << "gone at the third frame start";
}

TEST_F(GlTest, IdleVertexArraysExpireAfterThirtySeconds) {
  ReadyMainContext();
  VertexArrayCache* cache = VertexArrayCache::Instance();
  ASSERT_NE(cache, nullptr);
  struct Case {
    float lastUse;
    uint32_t buffer;
  };
  // At time 100 these arrays have been idle for 30.1 and exactly 30 seconds. Only the first
  // expires, so the limit has to be exceeded and not just reached.
  for (const Case& c : {Case{69.9f, 1}, Case{70.0f, 2}}) {
    auto array = std::make_shared<VertexArray>();
    array->lastUse = c.lastUse;
    VertexArrayKey key;
    // Using the last of the eight slots shows that the later purge compares all of them and not
    // just the leading ones.
    key.vertexBuffers[7] = c.buffer;
    cache->FindOrInsert(key, array);
  }
  VertexArrayKey held;
  held.indexBuffer = 9;
  // This reference stands in for a draw that is using the array. While it exists the cache is not
  // the sole owner, so neither expiry nor a purge removes the entry.
  auto heldArray = std::make_shared<VertexArray>();
  cache->FindOrInsert(held, heldArray);
  cache->ExpireIdle(100.0f);
  EXPECT_EQ(cache->Size(), 2u);
  VertexArrayKey kept;
  kept.vertexBuffers[7] = 2;
  EXPECT_TRUE(cache->Find(kept));
  cache->PurgeVertexBuffer(2);
  EXPECT_EQ(cache->Size(), 1u) << "the eighth buffer name matches";
  // 9 is an index buffer name in the held entry, so the vertex purge has no match at all. The
  // index purge does match and is stopped only by the outstanding reference.
  cache->PurgeVertexBuffer(9);
  cache->PurgeIndexBuffer(9);
  EXPECT_EQ(cache->Size(), 1u) << "an entry a draw still holds stays";
  heldArray.reset();
  cache->PurgeIndexBuffer(9);
  EXPECT_EQ(cache->Size(), 0u);
}

TEST_F(GlTest, BufferArrayResizesWithRecordsPresent) {
  ReadyMainContext();
  GpuBufferArray array;
  GpuBufferArray::Resize(array, 4);
  ASSERT_EQ(array.records.size(), 4u);
  // The buffer goes into the last of the four records, so it has to survive growth to 8 and then
  // falls past the end when the count drops to 2.
  ASSERT_TRUE(GpuBuffer::Create(array.records[3], kGlPixelPackBuffer, GL_STREAM_READ, GL_STREAM_READ, 16, 0, nullptr));
  const GLuint name = array.records[3].name;
  GpuBufferArray::Resize(array, 8);
  EXPECT_EQ(array.records.size(), 8u) << "growing with records present grows";
  EXPECT_EQ(array.records[3].name, name);
  GpuBufferArray::Resize(array, 2);
  EXPECT_EQ(array.records.size(), 2u);
  EXPECT_EQ(glIsBuffer(name), GL_FALSE) << "records past the new count are released";
  GpuBufferArray::Resize(array, 0);
  EXPECT_TRUE(array.records.empty());
}

TEST_F(GlTest, TriangleThroughBuffersStateCacheAndDrawCommands) {
  RenderContext& context = ReadyMainContext();
  const float vertices[9] = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f};
  VertexBuffer buffer;
  ASSERT_TRUE(GpuBuffer::Create(buffer, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, sizeof vertices, 0,
                                vertices));
  // The second pass sets the same states again, so it also catches a cache that skips a call the
  // new frame still needs.
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(context.BeginFrame());
    context.SetFramebuffer(nullptr);
    const Viewport viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    context.SetViewports(&viewport, 1);
    context.Clear(nullptr, 0.0f, 0.0f, 1.0f, 1.0f);
    RasterState noCulling;
    noCulling.cullFace = 0;
    context.SetRasterState(noCulling);
    DepthStencilState noDepth;
    noDepth.depthTest = false;
    context.SetDepthStencilState(noDepth);
    // With no program bound, the fixed pipeline draws in GL's initial current colour, opaque
    // white, and takes positions from attribute 0. That is where the expected white centre comes
    // from.
    context.SetProgram(nullptr);
    Gl().BindBuffer(GL_ARRAY_BUFFER, buffer.name);
    Gl().EnableVertexAttribArray(0);
    Gl().VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    context.DrawArrays(GL_TRIANGLES, 3);
    Gl().DisableVertexAttribArray(0);
    Gl().BindBuffer(GL_ARRAY_BUFFER, 0);
    // Both pixels are read before Swap, since the back buffer's contents are undefined afterwards.
    // The centre lies inside the triangle, while the corner shows the blue clear.
    const std::vector<uint8_t> centre = ReadPixel(kWidth / 2, kHeight / 2);
    const std::vector<uint8_t> corner = ReadPixel(1, kHeight - 2);
    EXPECT_EQ(centre, (std::vector<uint8_t>{255, 255, 255, 255})) << "frame " << frame;
    EXPECT_EQ(corner, (std::vector<uint8_t>{0, 0, 255, 255})) << "frame " << frame;
    EXPECT_EQ(context.cache.frame.drawCalls, 1);
    EXPECT_EQ(context.cache.frame.triangles, 1);
    context.EndFrame();
    context.Swap();
  }
  // After the second pass the previous-frame record holds the first frame's counts, because
  // BeginFrame moves them over before it starts counting anew.
  EXPECT_EQ(context.cache.previousFrame.drawCalls, 1) << "rolled at the second frame start";
  VertexBuffer::Release(buffer);
}

}  // namespace
}  // namespace hlx::test
