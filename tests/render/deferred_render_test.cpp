// The deferred mode: the command queue's hand-over, and a context whose
// render thread executes the frames the main thread records.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GlTestSupport.h"
#include "core/memory/ThreadState.h"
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
