// Device reset on the real window: the phases in category order, a new
// backend generation, work of the old generation skipped, the same picture
// afterwards, objects held across it that leave the new context's alone, and
// a failed re-creation reported as fatal.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GlTestSupport.h"
#include "core/diag/DiagnosticSink.h"
#include "render/device/DeviceReset.h"
#include "render/device/FrameCommands.h"
#include "render/programs/CopyShaderSet.h"
#include "render/resources/RetiredBufferQueue.h"
#include "render/resources/DeviceResource.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx::test {
namespace {

// A device resource that owns a texture and builds it again after a reset.
class TextureResource : public DeviceResource {
 public:
  TextureResource(std::string name, int32_t category, std::vector<std::string>& log)
      : DeviceResource(category), name_(std::move(name)), log_(log) {
    Build();
  }
  void ReleaseGpuObjects() override { texture.Release(); }
  void OnDeviceReset(int32_t phase) override {
    log_.push_back(name_ + " " + std::to_string(phase));
    if (phase == 0) {
      texture.Release();
      if (onPhase0) onPhase0();
    }
    if (phase == 1) Build();
  }
  void Build() { test::AllocateSolidTexture(texture, 0xFF336699u); }
  GlTexture2D texture;
  std::function<void()> onPhase0;

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

class RecordingSink : public DiagnosticSink {
 public:
  void Report(const char*, const char*, int, const char* format, va_list args) override {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    reports.emplace_back(text);
  }
  std::vector<std::string> reports;
  void Fail(const char*, const char*, int, const char* format, va_list args) override {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    failures.emplace_back(text);
  }
  std::vector<std::string> failures;
};

class NoWindow : public RenderWindow {
 public:
  SDL_Window* GetSdlWindow() const override { return nullptr; }
  bool GetSize(RenderContextDesc&) override { return false; }
};

// One frame: a clear, read back before the present.
std::vector<uint8_t> DrawFrame(RenderContext& context) {
  context.BeginFrame();
  context.ClearCurrent(0.25f, 0.5f, 0.75f, 1.0f);
  std::vector<uint8_t> pixels(4 * 4 * 4, 0);
  glReadPixels(10, 10, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  context.EndFrame();
  context.Swap();
  return pixels;
}

std::vector<uint8_t> TextureTexels(const GlTexture& texture) {
  std::vector<uint8_t> texels(4 * 4 * 4, 0);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

TEST_F(GlTest, DeviceResetRebuildsEveryResourceOnAFreshContext) {
  RenderContext& context = ReadyMainContext();
  std::vector<std::string> log;
  TextureResource first("cat0", 0, log);
  TextureResource last("cat3", 3, log);
  const std::vector<uint8_t> before = DrawFrame(context);
  const std::vector<uint8_t> texelsBefore = TextureTexels(first.texture);
  const uint64_t backend = context.BackendId();

  // Work recorded against the old generation while the device goes away.
  bool staleRan = false;
  first.onPhase0 = [&] {
    std::thread recorder([&] { context.Submit([&staleRan](RenderContext&) { staleRan = true; }); });
    recorder.join();
  };
  ASSERT_TRUE(DeviceReset(context, context.Desc()));
  InstallErrorCallback();
  EXPECT_EQ(log, (std::vector<std::string>{"cat0 0", "cat3 0", "cat3 1", "cat0 1"}))
      << "category 0 is released first and recreated last";
  EXPECT_EQ(context.BackendId(), backend + 1);
  EXPECT_EQ(context.CurrentStatus(), kContextReady);
  EXPECT_NE(context.GlContext(), nullptr);
  EXPECT_FALSE(device->WalkingResources());

  context.BeginFrame();
  context.EndFrame();
  EXPECT_FALSE(staleRan) << "a command of the old generation is skipped";
  EXPECT_EQ(DrawFrame(context), before) << "the next frame draws the same pixels";
  EXPECT_EQ(TextureTexels(first.texture), texelsBefore);
  EXPECT_EQ(first.texture.backendId, backend + 1);

  // Work recorded in the new generation runs.
  bool freshRan = false;
  std::thread recorder([&] { context.Submit([&freshRan](RenderContext&) { freshRan = true; }); });
  recorder.join();
  context.BeginFrame();
  context.EndFrame();
  EXPECT_TRUE(freshRan);
}

// A colour target of 16 x 16 with a depth buffer, on the current context.
std::unique_ptr<RenderTarget> ColourTarget(RenderContext& context) {
  auto target = std::make_unique<RenderTarget>();
  EXPECT_TRUE(target->CreateFramebuffer(16, 16));
  target->BindForEdit(context);
  auto texture = std::make_unique<GlTexture>();
  TextureDesc desc;
  desc.width = 16;
  desc.height = 16;
  desc.format = 7;
  desc.levels = 1;
  EXPECT_TRUE(texture->AllocateLevels(desc, nullptr, 0));
  texture->AttachColour(0, 0, 0);
  target->AdoptTexture(std::move(texture));
  EXPECT_TRUE(target->CreateDepthStencil(16, 16, 24, 0));
  glBindFramebuffer(GL_FRAMEBUFFER, context.cache.currentFramebufferName);
  return target;
}

// One frame that copies a green target into a red one with the copy
// programs, and the copied pixel read back.
std::vector<uint8_t> ProgramCopyFrame(RenderContext& context) {
  auto source = ColourTarget(context);
  auto destination = ColourTarget(context);
  RestoreBoundTexture();
  EXPECT_TRUE(context.BeginFrame());
  context.SetFramebuffer(destination.get());
  context.ClearCurrent(1.0f, 0.0f, 0.0f, 1.0f);
  context.SetFramebuffer(source.get());
  context.ClearCurrent(0.0f, 1.0f, 0.0f, 1.0f);
  context.CopyToRenderTarget(destination.get(), kCopyColour | kCopyWithPrograms);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, destination->framebuffer);
  std::vector<uint8_t> pixel(4, 0);
  glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  context.SetFramebuffer(nullptr);
  context.EndFrame();
  return pixel;
}

TEST_F(GlTest, TheCopyProgramsDrawAgainAfterAReset) {
  RenderContext& context = ReadyMainContext();
  const std::vector<uint8_t> green = {0, 255, 0, 255};
  EXPECT_EQ(ProgramCopyFrame(context), green);
  ASSERT_TRUE(DeviceReset(context, context.Desc()));
  InstallErrorCallback();
  // The built-in objects are live objects of the new context.
  ASSERT_NE(context.cache.copyShaders, nullptr);
  const ShaderProgram& colourCopy = context.cache.copyShaders->programs[CopyShaderSet::kColour];
  EXPECT_NE(colourCopy.glName, 0u);
  EXPECT_EQ(glIsProgram(colourCopy.glName), GL_TRUE);
  ASSERT_NE(context.cache.embeddedTexture, nullptr);
  EXPECT_EQ(glIsTexture(context.cache.embeddedTexture->name), GL_TRUE);
  if (device->capabilities.hasVertexArrayObjects) {
    EXPECT_EQ(glIsVertexArray(context.cache.defaultVertexArray.name), GL_TRUE);
  }
  EXPECT_EQ(ProgramCopyFrame(context), green) << "a program copy draws after the reset";
  // A second reset keeps it so.
  ASSERT_TRUE(DeviceReset(context, context.Desc()));
  InstallErrorCallback();
  EXPECT_EQ(ProgramCopyFrame(context), green);
}

// Clears a target to a colour and reads one of its pixels back.
std::vector<uint8_t> ClearAndRead(RenderContext& context, RenderTarget& target, float r, float g, float b) {
  EXPECT_TRUE(context.BeginFrame());
  context.SetFramebuffer(&target);
  context.ClearCurrent(r, g, b, 1.0f);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
  std::vector<uint8_t> pixel(4, 0);
  glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  context.SetFramebuffer(nullptr);
  context.EndFrame();
  return pixel;
}

TEST_F(GlTest, ObjectsHeldAcrossAResetLeaveTheNewContextsObjectsAlone) {
  RenderContext& context = ReadyMainContext();
  GlobalRTManager pool;
  TextureDesc colour;
  colour.width = 8;
  colour.height = 8;
  colour.format = 7;
  // Kept by their holders across the reset: a texture, a target of their
  // own and one from the pool.
  GlTexture2D staleTexture;
  ASSERT_TRUE(staleTexture.Allocate2D(8, 8, 7, 1));
  auto staleTarget = std::make_shared<RenderTarget>();
  ASSERT_TRUE(RenderTarget::CreateRenderTarget(*staleTarget, 8, 8, 7, 0, 0, 0, RenderTargetFlags::kDiscardContents));
  auto held = pool.CreateNamedRenderTarget("Held", GL_TEXTURE_2D, &colour, 1, TextureDesc{}, RenderTargetFlags::kDiscardContents);
  ASSERT_TRUE(held);
  const uint32_t oldFramebuffer = std::max<uint32_t>(staleTarget->framebuffer, held->framebuffer);
  const uint32_t oldTexture = std::max({staleTexture.name, staleTarget->ColourTextures()[0]->name,
                                        held->ColourTextures()[0]->name});

  ASSERT_TRUE(DeviceReset(context, context.Desc()));
  InstallErrorCallback();
  // The new context's own targets, made until it has handed out the numbers
  // of the old context's objects again.
  std::vector<std::shared_ptr<RenderTarget>> others;
  uint32_t largestFramebuffer = 0;
  uint32_t largestTexture = 0;
  while (others.size() < 64 && (largestFramebuffer < oldFramebuffer || largestTexture < oldTexture)) {
    auto made = std::make_shared<RenderTarget>();
    ASSERT_TRUE(RenderTarget::CreateRenderTarget(*made, 8, 8, 7, 0, 0, 0, RenderTargetFlags::kDiscardContents));
    largestFramebuffer = std::max<uint32_t>(largestFramebuffer, made->framebuffer);
    largestTexture = std::max(largestTexture, made->ColourTextures()[0]->name);
    others.push_back(std::move(made));
  }
  ASSERT_TRUE(largestFramebuffer >= oldFramebuffer && largestTexture >= oldTexture)
      << "the new context reuses the old numbers";
  const std::vector<uint8_t> red = {255, 0, 0, 255};
  const std::vector<uint8_t> green = {0, 255, 0, 255};
  ASSERT_NE(held->framebuffer.load(), 0u) << "the held target is live on the new context";
  for (const auto& other : others) EXPECT_NE(other->framebuffer.load(), held->framebuffer.load());
  EXPECT_EQ(ClearAndRead(context, *held, 1, 0, 0), red);

  // The holders finally let go of what they kept from before the reset.
  staleTexture.Release();
  staleTarget.reset();
  pool.Release(held);
  held.reset();
  pool.Sweep(true);
  context.BeginFrame();
  context.EndFrame();
  for (size_t i = 0; i < others.size(); ++i) {
    RenderTarget& other = *others[i];
    EXPECT_EQ(glIsFramebuffer(other.framebuffer), GL_TRUE) << i;
    EXPECT_EQ(glIsTexture(other.ColourTextures()[0]->name), GL_TRUE) << i;
    EXPECT_EQ(ClearAndRead(context, other, 0, 1, 0), green) << "another target still draws: " << i;
  }
}

// A client that goes and the next one of the same process: each has a main
// context of its own, and GL numbers the second context's objects from the
// start again. What an object of the first still holds when it lets go at
// last is that earlier context's and leaves the second's alone.
TEST_F(GlTest, ObjectsHeldFromAnEarlierMainContextLeaveTheNextContextsObjectsAlone) {
  const uint64_t earlier = ReadyMainContext().BackendId();
  GlTexture2D staleTexture;
  ASSERT_TRUE(staleTexture.Allocate2D(8, 8, 7, 1));
  const uint32_t oldTexture = staleTexture.name;

  RenderContext& context = ReadyMainContext();  // the earlier context goes with its GL context
  EXPECT_NE(context.BackendId(), earlier) << "a generation of its own";
  // The new context's own textures, made until it has handed out the old number again.
  std::vector<std::unique_ptr<GlTexture2D>> others;
  uint32_t largest = 0;
  while (others.size() < 64 && largest < oldTexture) {
    auto made = std::make_unique<GlTexture2D>();
    ASSERT_TRUE(test::AllocateSolidTexture(*made, 0xFF336699u));
    largest = std::max(largest, made->name);
    others.push_back(std::move(made));
  }
  ASSERT_GE(largest, oldTexture) << "the new context reuses the old numbers";
  const std::vector<uint8_t> texels = TextureTexels(*others.front());

  staleTexture.Release();
  context.BeginFrame();
  context.EndFrame();
  for (size_t i = 0; i < others.size(); ++i) {
    EXPECT_EQ(glIsTexture(others[i]->name), GL_TRUE) << i;
    EXPECT_EQ(TextureTexels(*others[i]), texels) << "another texture keeps its texels: " << i;
  }
}

TEST_F(GlTest, AFailedRecreationIsFatalAndLeavesNoWalkOpen) {
  RenderContext& context = ReadyMainContext();
  std::vector<std::string> log;
  TextureResource resource("cat1", 1, log);
  RecordingSink sink;
  PushDiagnosticSink(sink);
  RenderContextConfig broken = context.Desc();
  broken.window = std::make_shared<NoWindow>();
  const bool result = DeviceReset(context, broken);
  PopDiagnosticSink(sink);
  EXPECT_FALSE(result);
  ASSERT_EQ(sink.failures.size(), 1u);
  EXPECT_NE(sink.failures[0].find(kDeviceResetFailedMessage), std::string::npos);
  EXPECT_EQ(log, (std::vector<std::string>{"cat1 0"})) << "released, never told phase 1";
  EXPECT_FALSE(device->WalkingResources());
  EXPECT_NE(context.CurrentStatus(), kContextReady);
  EXPECT_FALSE(context.BeginFrame());
}

// A resource that only notes the phases it is told.
class PhaseLog : public DeviceResource {
 public:
  explicit PhaseLog(std::vector<int32_t>& phases) : DeviceResource(0), phases_(phases) {}
  void ReleaseGpuObjects() override {}
  void OnDeviceReset(int32_t phase) override { phases_.push_back(phase); }

 private:
  std::vector<int32_t>& phases_;
};

// Nothing installs the reset hooks in this client, whose main context is
// immediate. A deferred context reset without them would go on running the
// frames recorded against its old GL context: the reset is refused and
// reported, no resource is told anything, and the context draws on as before.
TEST_F(GlTest, ADeferredContextWithoutResetHooksIsNotReset) {
  ASSERT_EQ(GetDeviceResetHooks(), nullptr);
  RenderContextConfig config = Config();
  config.flags[RenderContextConfig::kRenderThreadFlag] = 1;
  device->SetMainContext(std::make_unique<RenderContext>(config));
  RenderContext& context = *device->MainContext();
  ASSERT_TRUE(context.StartRenderThread());
  const uint64_t backend = context.BackendId();
  std::vector<int32_t> phases;
  {
    PhaseLog resource(phases);
    RecordingSink sink;
    PushDiagnosticSink(sink);
    const bool result = DeviceReset(context, context.Desc());
    PopDiagnosticSink(sink);
    EXPECT_FALSE(result);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_NE(sink.reports[0].find(kDeferredResetWithoutHooksMessage), std::string::npos);
    EXPECT_TRUE(sink.failures.empty());
  }
  EXPECT_TRUE(phases.empty()) << "no resource was told a phase";
  EXPECT_EQ(context.BackendId(), backend) << "the same GL context";
  EXPECT_FALSE(device->WalkingResources());
  EXPECT_TRUE(context.BeginFrame()) << "the context draws on";
  context.EndFrame();
  context.Finish();
  context.StopRenderThread();
}

TEST_F(GlTest, RetiredBuffersGoWhenTheirCountdownRunsOutAtTheFront) {
  ReadyMainContext();
  RetiredBufferQueue queue;
  VertexBuffer older;
  VertexBuffer younger;
  ASSERT_TRUE(GpuBuffer::Create(older, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, 64, 0, nullptr));
  ASSERT_TRUE(GpuBuffer::Create(younger, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, 64, 0, nullptr));
  const uint32_t olderName = older.name;
  const uint32_t youngerName = younger.name;
  queue.Append(older, 2);
  queue.Append(younger, 0);
  EXPECT_EQ(older.name, 0u) << "the queue owns the buffer";
  RetiredBufferQueue::Age(queue);
  RetiredBufferQueue::Age(queue);
  EXPECT_EQ(queue.Size(), 2u) << "the younger one waits behind the front";
  EXPECT_EQ(glIsBuffer(youngerName), GL_TRUE);
  RetiredBufferQueue::Age(queue);
  EXPECT_EQ(queue.Size(), 0u) << "the third ageing releases both";
  EXPECT_EQ(glIsBuffer(olderName), GL_FALSE);
  EXPECT_EQ(glIsBuffer(youngerName), GL_FALSE);
  VertexBuffer cleared;
  ASSERT_TRUE(GpuBuffer::Create(cleared, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, 64, 0, nullptr));
  queue.Append(cleared, 10);
  RetiredBufferQueue::Clear(queue);
  EXPECT_EQ(queue.Size(), 0u);
}

TEST_F(GlTest, TheStatusCommandEndsFramesOnTheContext) {
  RenderContext& context = ReadyMainContext();
  EXPECT_TRUE(context.BeginFrame());
  context.EndFrame();
  RecordSwap(context);
  SetContextStatus(context, kContextNotCreated);
  EXPECT_FALSE(context.BeginFrame());
  SetContextStatus(context, kContextReady);
}

}  // namespace
}  // namespace hlx::test
