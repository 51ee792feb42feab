// The deferred mode: the command queue's hand-over, and a context whose
// render thread executes the frames the main thread records.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GlTestSupport.h"
#include "core/hash/HashFnv1.h"
#include "core/memory/ThreadState.h"
#include "render/gl/GlFunctions.h"
#include "render/resources/GpuBuffer.h"
#include "render/shaders/ShaderInputNames.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/textures/GlTexture.h"
#include "render/queue/CommandQueue.h"

namespace hlx {
namespace {

TEST(CommandQueue, SwapHandsTheRecordedFrameToTheRenderThread) {
  CommandQueue queue;
  EXPECT_EQ(queue.FrameCount(), 2);
  EXPECT_EQ(queue.CurrentFrame(), queue.FrameAt(0)) << "frame 0 is recorded first";
  EXPECT_NE(queue.FrameAt(1), queue.FrameAt(0));
  CommandFrame* received = nullptr;
  std::thread render([&] { received = queue.AcquireReadFrame(); });
  queue.SwapFrames();
  render.join();
  EXPECT_EQ(received, queue.FrameAt(0));
  EXPECT_EQ(queue.CurrentFrame(), queue.FrameAt(1));
}

TEST(CommandQueue, FlushWakesTheRenderThreadWithNoFrame) {
  CommandQueue queue;
  std::atomic<bool> returned{false};
  CommandFrame* received = queue.FrameAt(0);
  std::thread render([&] {
    received = queue.AcquireReadFrame();
    returned.store(true);
  });
  queue.Flush();
  render.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(received, nullptr);
  EXPECT_FALSE(queue.Flushing());
  EXPECT_EQ(queue.CurrentFrame(), queue.FrameAt(0)) << "a flush swaps nothing";
}

TEST(CommandQueue, StopFreesEveryWaiterAndLaterCallsReturnAtOnce) {
  {
    CommandQueue queue;
    CommandFrame* received = queue.FrameAt(0);
    std::thread render([&] { received = queue.AcquireReadFrame(); });
    // The render thread may or may not be waiting yet; either way it returns.
    std::this_thread::yield();
    queue.Stop();
    render.join();
    EXPECT_EQ(received, nullptr);
    EXPECT_EQ(queue.AcquireReadFrame(), nullptr);
    queue.SwapFrames();
    queue.Flush();
  }
  {
    CommandQueue queue;
    std::thread recorder([&] { queue.SwapFrames(); });
    std::this_thread::yield();
    queue.Stop();
    recorder.join();
    EXPECT_TRUE(queue.Stopped());
  }
}

// A stop that lands while the render thread is between its look at the
// stop flag and its arrival at the barrier: the arrival must not wait for a
// cycle nobody completes any more. Swept over small delays so that some
// rounds land in that gap; a round that never ends is said and left behind.
TEST(CommandQueue, AStopBetweenTheRenderThreadsLookAndItsArrivalStillFreesIt) {
  constexpr int kRounds = 4000;
  for (int round = 0; round < kRounds; ++round) {
    auto* queue = new CommandQueue();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread render([queue, done] {
      while (queue->AcquireReadFrame() != nullptr || !queue->Stopped()) {
      }
      done->store(true);
    });
    std::atomic<int> spin{0};
    while (spin.fetch_add(1, std::memory_order_relaxed) < (round % 97) * 8) {
    }
    queue->Stop();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done->load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (!done->load()) {
      render.detach();  // the queue it waits in stays alive with it
      FAIL() << "round " << round << ": the render thread still waits at the barrier 10 s after the stop";
    }
    render.join();
    delete queue;
  }
}

TEST(CommandQueue, DestroyingAQueueReleasesCommandsAndReferencesOnce) {
  auto object = std::make_shared<int>(7);
  auto counter = std::make_shared<int>(0);
  {
    CommandQueue queue;
    for (int32_t index = 0; index < 2; ++index) {
      CommandFrame* frame = queue.FrameAt(index);
      frame->retained.push_back(FrameReference{object, 0});
      RenderCommandClosure closure;
      struct Count {
        std::shared_ptr<int> counter;
        void operator()(RenderContext&) const {}
      };
      MakeRenderClosure(closure, Count{counter});
      frame->commands.emplace_back(closure);
    }
    EXPECT_EQ(object.use_count(), 3);
    EXPECT_EQ(counter.use_count(), 3);
  }
  EXPECT_EQ(object.use_count(), 1);
  EXPECT_EQ(counter.use_count(), 1);
}

class DeferredRenderTest : public test::GlTest {
 protected:
  // Records the test frame: a clear and a scissored clear, then the read of
  // two pixels into `pixels`.
  static void RecordFrame(RenderContext& context, std::vector<uint8_t>& pixels, std::string* threadName) {
    context.ClearCurrent(0.25f, 0.5f, 0.75f, 1.0f);
    context.SetScissor(true, 0, 0, 8, 8);
    context.ClearCurrent(1.0f, 0.0f, 0.0f, 1.0f);
    context.SetScissor(false, 0, 0, 0, 0);
    context.Submit([&pixels, threadName](RenderContext&) {
      pixels.assign(8, 0);
      Gl().ReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      Gl().ReadPixels(40, 40, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data() + 4);
      if (threadName != nullptr) *threadName = GetThreadName();
    });
  }
};

TEST_F(DeferredRenderTest, AFrameRecordedOnTheMainThreadRunsOnTheRenderThread) {
  // The immediate path first.
  std::vector<uint8_t> immediate;
  {
    RenderContext& context = ReadyMainContext();
    ASSERT_TRUE(context.BeginFrame());
    RecordFrame(context, immediate, nullptr);
    context.EndFrame();
    ASSERT_EQ(immediate.size(), 8u);
    EXPECT_EQ(immediate[0], 255);
    EXPECT_NEAR(immediate[6], 191, 1);
  }
  RenderContext& context = StartDeferredMainContext();
  EXPECT_NE(std::string(GetThreadName()), "Deferred Render");
  std::vector<uint8_t> deferred;
  std::string threadName;
  ASSERT_TRUE(context.BeginFrame());
  EXPECT_NE(context.RecordingFrame(), nullptr);
  RecordFrame(context, deferred, &threadName);
  EXPECT_TRUE(deferred.empty()) << "nothing ran while recording";
  context.EndFrame();
  EXPECT_EQ(context.RecordingFrame(), nullptr);
  // The next hand-over waits until the render thread took the next frame,
  // so the first one has run by then.
  context.BeginFrame();
  context.EndFrame();
  EXPECT_EQ(threadName, "Deferred Render");
  EXPECT_EQ(deferred, immediate);

  // Work the caller waits for runs on the render thread through the slot.
  std::string slotThread;
  RenderCommandClosure closure;
  MakeRenderClosure(closure, [&slotThread](RenderContext&) { slotThread = GetThreadName(); });
  context.RunOnRenderThread(closure, true);
  EXPECT_EQ(slotThread, "Deferred Render");
  // Submitted between frames: the fallback list, run first in the next frame.
  bool ranLater = false;
  context.Submit([&ranLater](RenderContext&) { ranLater = true; });
  EXPECT_EQ(context.FallbackCount(), 1u);
  context.Finish();
  EXPECT_TRUE(ranLater);
  EXPECT_EQ(context.FallbackCount(), 0u);
}

// A textured program over the whole target: the texture comes from the
// unit the sampler uniform names, times the tint uniform (zero until set).
struct TexturedScene {
  static constexpr int32_t kUnit = 1;
  bool Build() {
    const char* const attributes[] = {"aVertexPosition"};
    ShaderSourceStream vertex(kVertexStage);
    vertex << "attribute vec2 aVertexPosition;\nout vec2 vUV;\n"
              "void main() { vUV = aVertexPosition * 0.5 + 0.5; gl_Position = vec4(aVertexPosition, 0.0, 1.0); }\n";
    ShaderSourceStream fragment(kFragmentStage);
    fragment << "in vec2 vUV;\nuniform sampler2D uTexture;\nuniform vec4 uTint;\n"
                "void main() { gl_FragColor = texture2D(uTexture, vUV) * uTint; }\n";
    if (!program.InitFromSource(vertex.str(), fragment.str(), attributes, 1, 0)) return false;
    if (!test::AllocateSolidTexture(texture, 0xFF00FF00u)) return false;  // opaque green
    const float corners[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    return GpuBuffer::Create(quad, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, sizeof corners, 0, corners);
  }
  void Release() {
    program.Release();
    texture.Release();
    VertexBuffer::Release(quad);
  }
  ShaderProgram program{"textured"};
  GlTexture2D texture;
  VertexBuffer quad;
};

// Records one frame with the scene: the uniforms are set by name on the
// recording thread; the draw and the read run where the context's commands run.
void RecordTexturedFrame(RenderContext& context, TexturedScene& scene, std::vector<uint8_t>& pixel) {
  context.ClearCurrent(0.0f, 0.0f, 0.0f, 1.0f);
  RasterState noCulling;
  noCulling.cullFace = 0;
  context.SetRasterState(noCulling);
  DepthStencilState noDepth;
  noDepth.depthTest = false;
  context.SetDepthStencilState(noDepth);
  context.SetProgram(&scene.program);
  const ShaderInputName sampler{"uTexture", HashFnv1("uTexture"), 9, 0, 0};
  scene.program.SetUniformInt(sampler, TexturedScene::kUnit);
  RenderContext::SetUniformFloat4(scene.program, "uTint", 1.0f, 1.0f, 1.0f, 1.0f);
  context.Submit([&scene, &pixel](RenderContext& executing) {
    const GlFunctions& gl = Gl();
    executing.cache.UseProgram(&scene.program);
    executing.cache.BindDefaultVertexArray();
    gl.ActiveTexture(GL_TEXTURE0 + TexturedScene::kUnit);
    gl.BindTexture(GL_TEXTURE_2D, scene.texture.name);
    gl.BindBuffer(GL_ARRAY_BUFFER, scene.quad.name);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.DisableVertexAttribArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    pixel.assign(4, 0);
    gl.ReadPixels(20, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  });
}

TEST_F(DeferredRenderTest, ATexturedProgramDrawsTheSamePixelsThroughTheRenderThread) {
  std::vector<uint8_t> immediate;
  {
    RenderContext& context = ReadyMainContext();
    TexturedScene scene;
    ASSERT_TRUE(scene.Build()) << scene.program.infoLog;
    ASSERT_TRUE(context.BeginFrame());
    RecordTexturedFrame(context, scene, immediate);
    context.EndFrame();
    scene.Release();
  }
  ASSERT_EQ(immediate, (std::vector<uint8_t>{0, 255, 0, 255})) << "green, untinted";

  RenderContext& context = StartDeferredMainContext();
  TexturedScene scene;
  bool built = false;
  RenderCommandClosure build;
  MakeRenderClosure(build, [&scene, &built](RenderContext&) { built = scene.Build(); });
  context.RunOnRenderThread(build, true);
  ASSERT_TRUE(built) << scene.program.infoLog;
  std::vector<uint8_t> deferred;
  ASSERT_TRUE(context.BeginFrame());
  RecordTexturedFrame(context, scene, deferred);
  context.EndFrame();
  context.Finish();
  EXPECT_EQ(deferred, immediate) << "the uniforms named on the recording thread reach the program";
  // The locations were found, not kept as unknown.
  EXPECT_GE(RenderContext::FindUniform(scene.program, "uTint"), 0);
  RenderCommandClosure release;
  MakeRenderClosure(release, [&scene](RenderContext&) { scene.Release(); });
  context.RunOnRenderThread(release, true);
}

TEST_F(DeferredRenderTest, CommandsOfAnOlderBackendIdAreSkipped) {
  RenderContext& context = StartDeferredMainContext();
  const uint64_t before = GetBackendId();
  EXPECT_EQ(before, context.BackendId());
  std::atomic<bool> first{false};
  std::atomic<bool> stale{false};
  std::atomic<bool> fresh{false};
  ASSERT_TRUE(context.BeginFrame());
  context.Submit([&first](RenderContext&) { first.store(true); });
  // A new GL generation begins while the frame runs (as a device reset does).
  context.Submit([](RenderContext& c) { c.cache.backendId += 1; });
  context.Submit([&stale](RenderContext&) { stale.store(true); });
  context.EndFrame();
  context.Finish();
  context.BeginFrame();
  context.Submit([&fresh](RenderContext&) { fresh.store(true); });
  context.EndFrame();
  context.Finish();
  EXPECT_TRUE(first.load());
  EXPECT_FALSE(stale.load()) << "stamped with the old id";
  EXPECT_TRUE(fresh.load()) << "stamped after the new generation began";
  EXPECT_EQ(GetBackendId(), before + 1);
}

TEST_F(DeferredRenderTest, StoppingTheRenderThreadEndsItAndDropsTheGlContext) {
  RenderContext& context = StartDeferredMainContext();
  auto kept = std::make_shared<int>(1);
  ASSERT_TRUE(context.BeginFrame());
  context.RetainForFrame(kept, 0);
  EXPECT_EQ(kept.use_count(), 2);
  context.EndFrame();
  context.StopRenderThread();
  EXPECT_FALSE(context.HasRenderThread());
  EXPECT_EQ(context.GlContext(), nullptr);
  EXPECT_EQ(context.CurrentStatus(), kContextLost);
  EXPECT_EQ(kept.use_count(), 1) << "the frame's reference went with the render thread";
  // Without its render thread the context runs nothing it is handed.
  bool ran = false;
  RenderCommandClosure closure;
  MakeRenderClosure(closure, [&ran](RenderContext&) { ran = true; });
  context.RunOnRenderThread(closure, false);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace hlx
