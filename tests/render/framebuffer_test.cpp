// Framebuffer objects: binding through the state cache, end-of-frame
// invalidation of the bound ones, shared creation and release, on a real
// context (and a deferred one for the recorded release).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "GlTestSupport.h"
#include "render/textures/RenderTarget.h"

namespace hlx::test {
namespace {

// Drives framebuffer binding, end-of-frame invalidation and release through a real RenderContext
// and checks the result by counting GL calls or asking GL itself. The fixture's helper makes the
// 16 x 16 colour targets that most tests bind with SetFramebuffer. GlCallCounter is installed
// after creation and set-up, so that only the calls under test are counted. The last test runs a
// render thread instead: there creation, release and the check are recorded commands, and their
// order of recording is what the result depends on.
class FramebufferTest : public GlTest {
 protected:
  // Uses EXPECT because ASSERT returns void and cannot stand in a method that returns a value;
  // after a failed creation the caller still gets the framebuffer object.
  std::shared_ptr<Framebuffer> Colour(RenderTargetFlags flags) {
    std::shared_ptr<Framebuffer> framebuffer = MakeSharedFramebuffer();
    EXPECT_TRUE(RenderTarget::CreateRenderTarget(*framebuffer, 16, 16, 7, 0, 0, 0, flags));
    return framebuffer;
  }
};

TEST_F(FramebufferTest, BindingTheSameFramebufferTwiceMakesOneBindCall) {
  RenderContext& context = ReadyMainContext();
  std::shared_ptr<Framebuffer> framebuffer = Colour(RenderTargetFlags::kDiscardContents);
  // Puts the cache in a known state first. Without it the creation could have left this
  // framebuffer bound, and the first counted call would then need no bind.
  context.cache.BindFramebuffer(nullptr);
  GlCallCounter::Install();
  context.SetFramebuffer(framebuffer.get());
  context.SetFramebuffer(framebuffer.get());
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::BindFramebufferEXT), 1u);
  context.SetFramebuffer(nullptr);
  context.SetFramebuffer(nullptr);
  // The count runs on from the check above: one bind for the framebuffer plus one for the default,
  // with both repeats answered by the cache.
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::BindFramebufferEXT), 2u) << "null binds the default once";
  GlCallCounter::Uninstall();
}

TEST_F(FramebufferTest, BoundFramebuffersAreInvalidatedAtFrameEndUnlessTheyKeepTheirContents) {
  RenderContext& context = ReadyMainContext();
  const GpuCapabilities& caps = device->capabilities;
  // The noted value serves twice: as the registry's size after the bind and as the number of
  // invalidation calls EndFrame should make.
  struct Case {
    RenderTargetFlags flags;
    size_t noted;
  };
  for (const Case& c : {Case{RenderTargetFlags::kDiscardContents, 1}, Case{RenderTargetFlags::kKeepContents, 0}}) {
    std::shared_ptr<Framebuffer> framebuffer = Colour(c.flags);
    ASSERT_TRUE(context.BeginFrame());
    context.SetFramebuffer(framebuffer.get());
    EXPECT_EQ(BoundFramebufferCount(), c.noted) << static_cast<uint32_t>(c.flags);
    GlCallCounter::Install();
    context.EndFrame();
    // Invalidation can go through either of two GL entry points, so the sum is compared instead of
    // one of them.
    const uint64_t invalidations = GlCallCounter::Count(GlFunctionId::InvalidateFramebuffer) +
                                   GlCallCounter::Count(GlFunctionId::InvalidateTexImage);
    GlCallCounter::Uninstall();
    // The number of GL calls is tested only where the capability is on; the registry checks around
    // it hold on every device.
    if (caps.useInvalidateSubdata) {
      EXPECT_EQ(invalidations, c.noted) << static_cast<uint32_t>(c.flags);
    }
    EXPECT_EQ(BoundFramebufferCount(), 0u) << "the registry is empty at the start of every frame";
    context.SetFramebuffer(nullptr);
  }
  // A framebuffer that goes away leaves the registry at once.
  {
    std::shared_ptr<Framebuffer> framebuffer = Colour(RenderTargetFlags::kDiscardContents);
    context.SetFramebuffer(framebuffer.get());
    // No EndFrame follows in this block, so the empty registry checked after it cannot be the
    // frame end's doing.
    EXPECT_EQ(BoundFramebufferCount(), 1u);
    context.SetFramebuffer(nullptr);
  }
  EXPECT_EQ(BoundFramebufferCount(), 0u);
}

TEST_F(FramebufferTest, ADepthOnlyFramebufferHasNoDrawOrReadBuffer) {
  RenderContext& context = ReadyMainContext();
  std::shared_ptr<Framebuffer> framebuffer = MakeSharedFramebuffer();
  // Compared with Colour, the first format number is 0 and the last is 24, which gives a depth
  // attachment and no colour texture.
  ASSERT_TRUE(RenderTarget::CreateRenderTarget(*framebuffer, 16, 16, 0, 0, 0, 24, RenderTargetFlags::kDiscardContents));
  EXPECT_TRUE(framebuffer->colourTextures.empty());
  EXPECT_TRUE(framebuffer->HasDepth());
  context.SetFramebuffer(framebuffer.get());
  // GL_NONE is 0, so starting from -1 keeps a query that wrote nothing from passing as a correct
  // answer.
  GLint draw = -1;
  GLint read = -1;
  glGetIntegerv(GL_DRAW_BUFFER, &draw);
  glGetIntegerv(GL_READ_BUFFER, &read);
  EXPECT_EQ(draw, GL_NONE);
  EXPECT_EQ(read, GL_NONE);
  // Under the older completeness rules a framebuffer without colour attachments is complete only
  // if its draw and read buffers are GL_NONE, so this depends on the two values above.
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  context.SetFramebuffer(nullptr);
}

TEST_F(FramebufferTest, ASharedFramebufferHasOneUserAndItsLastReferenceReleasesIt) {
  RenderContext& context = ReadyMainContext();
  std::shared_ptr<Framebuffer> framebuffer = Colour(RenderTargetFlags::kDiscardContents);
  EXPECT_EQ(framebuffer.use_count(), 1);
  EXPECT_EQ(framebuffer->backendId, context.BackendId());
  // Code holding only the object reaches a shared reference through it.
  std::shared_ptr<Framebuffer> again = framebuffer->shared_from_this();
  // A count of 2 shows that both pointers share one control block; a second block would leave this
  // at 1 and delete the object twice.
  EXPECT_EQ(framebuffer.use_count(), 2);
  again.reset();
  // The name is copied out because the object is gone by the time GL is asked about it again.
  const uint32_t name = framebuffer->framebuffer.load();
  ASSERT_NE(name, 0u);
  ASSERT_EQ(glIsFramebuffer(name), GL_TRUE);
  context.SetFramebuffer(framebuffer.get());
  context.SetFramebuffer(nullptr);
  framebuffer.reset();
  EXPECT_EQ(glIsFramebuffer(name), GL_FALSE);
}

TEST_F(FramebufferTest, RestoringTheDefaultFramebufferBindsItOnlyWhenAnotherIsBound) {
  RenderContext& context = ReadyMainContext();
  std::shared_ptr<Framebuffer> framebuffer = Colour(RenderTargetFlags::kDiscardContents);
  context.SetFramebuffer(nullptr);
  GlCallCounter::Install();
  context.RestoreDefaultFramebuffer();
  EXPECT_EQ(GlCallCounter::Total(), 0u) << "already bound: no GL call";
  context.SetFramebuffer(framebuffer.get());
  // Drops the bind that SetFramebuffer has just made, so the count below belongs to the restore
  // alone.
  GlCallCounter::Reset();
  context.RestoreDefaultFramebuffer();
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::BindFramebufferEXT), 1u);
  EXPECT_EQ(context.requestedRenderTarget, nullptr);
  EXPECT_EQ(context.cache.currentFramebufferName, context.cache.defaultFramebuffer);
  GlCallCounter::Uninstall();
  // Asks the driver as well, since the cache's own fields would agree with each other even if no
  // bind had reached GL.
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<uint32_t>(bound), context.cache.defaultFramebuffer);

  // Releasing the bound framebuffer puts the default one back first.
  context.SetFramebuffer(framebuffer.get());
  const uint32_t name = framebuffer->framebuffer.load();
  framebuffer.reset();
  EXPECT_EQ(glIsFramebuffer(name), GL_FALSE);
  EXPECT_EQ(context.requestedRenderTarget, nullptr);
  EXPECT_EQ(context.cache.currentFramebufferName, context.cache.defaultFramebuffer);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<uint32_t>(bound), context.cache.defaultFramebuffer);
}

// Kept apart from FramebufferTest because its test builds its own context with the render thread
// flag instead of calling ReadyMainContext.
class DeferredFramebufferTest : public GlTest {};

TEST_F(DeferredFramebufferTest, AReleaseRecordedBeforeTheCreationRanLeaksNothing) {
  RenderContextConfig config = Config();
  config.flags[RenderContextConfig::kRenderThreadFlag] = 1;
  device->SetMainContext(std::make_unique<RenderContext>(config));
  RenderContext& context = *device->MainContext();
  ASSERT_TRUE(context.StartRenderThread());
  std::shared_ptr<Framebuffer> framebuffer = MakeSharedFramebuffer();
  // Atomics, because the render thread writes both values and the main thread reads them. The -1
  // below means that the check has not run.
  std::atomic<uint32_t> created{0};
  std::atomic<int> stillAFramebuffer{-1};
  ASSERT_TRUE(context.BeginFrame());
  // A creation recorded for the render thread, then released by the main
  // thread before that frame has run: the name is still 0 here.
  Framebuffer* raw = framebuffer.get();
  // The command holds a plain pointer and adds no owner, so the object's life up to this point in
  // the queue rests on the release recorded after it.
  context.Submit([raw, &created](RenderContext&) {
    raw->CreateFramebuffer(16, 16);
    created.store(raw->framebuffer.load());
  });
  EXPECT_EQ(framebuffer->framebuffer.load(), 0u);
  framebuffer->ReleaseGpuObjects();
  framebuffer.reset();  // the recorded release keeps it alive until it ran
  // Recorded after the release, so it sees the state the release left behind.
  context.Submit([&created, &stillAFramebuffer](RenderContext&) {
    stillAFramebuffer.store(Gl().IsFramebuffer(created.load()) == GL_TRUE ? 1 : 0);
  });
  context.EndFrame();
  context.BeginFrame();
  context.EndFrame();
  // Both atomics are locals captured by reference, so the recorded work has to be finished before
  // they are read and before the test returns.
  context.Finish();
  EXPECT_NE(created.load(), 0u);
  EXPECT_EQ(stillAFramebuffer.load(), 0) << "the framebuffer made by the creation was deleted";
  context.StopRenderThread();
}

}  // namespace
}  // namespace hlx::test
