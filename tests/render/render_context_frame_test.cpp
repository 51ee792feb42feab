// The render context on a real GL context (Mesa): the back-buffer-size
// check and its listeners, the release of the built-in objects, objects held
// by a recorded frame, uniforms set by name, and a state block binding two
// textures drawn through the pipeline.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "GlTestSupport.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/programs/CopyShaderSet.h"
#include "render/queue/CommandQueue.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexLayout.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx::test {
namespace {

// Drives a RenderContext on a live GL context and checks what it leaves in GL, in its frames and
// with its listeners. An immediate context runs commands at once, so its effects can be read
// straight after the call. A deferred one records into a CommandFrame that the render thread runs,
// so those tests hand over a further frame or call Finish before they look. SizeRecorder logs size
// notices, and TwoTextureQuad is a drawable whose colour can be worked out by hand. GlCallCounter
// tells a skipped GL call from a repeated one.
uint64_t Calls(GlFunctionId id) { return GlCallCounter::Count(id); }

// Remembers every size it is told, in the order of all recorders.
struct SizeRecorder : BackBufferSizeListener {
  // The log is held by reference, so it must outlive the recorder. Sharing one log between
  // recorders is what makes their relative order testable.
  SizeRecorder(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  void OnBackBufferSize(int32_t width, int32_t height) override {
    log.push_back(name + ":" + std::to_string(width) + "x" + std::to_string(height));
    // The hook runs after the entry is written, so a recorder whose hook removes other listeners
    // has already logged its own notice.
    if (onTold) onTold();
  }
  std::vector<std::string>& log;
  std::string name;
  std::function<void()> onTold;
};

class RenderContextFrameTest : public GlTest {
 protected:
  // The window's size as SDL reports it after asking for width x height.
  std::string Resize(int width, int height) {
    // The size is read back instead of assumed, because a window system may adjust or refuse the
    // request. The result has the same "96x40" form as a recorder's entry, so a test can append it
    // to a name and compare.
    SDL_SetWindowSize(sdlWindow, width, height);
    SDL_PumpEvents();
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(sdlWindow, &w, &h);
    return std::to_string(w) + "x" + std::to_string(h);
  }
};

TEST_F(RenderContextFrameTest, BackBufferSizeListenersAreToldInListOrderOnChangeOrForce) {
  RenderContext& context = ReadyMainContext();
  std::vector<std::string> log;
  // The recorder for list 3 is registered first and the two for list 0 are split by the one for
  // list 1. The expected order 0a, 0b, 1, 3 therefore proves that the list index decides first and
  // the order of registration only within a list.
  SizeRecorder late(log, "list3");
  SizeRecorder first(log, "list0a");
  SizeRecorder second(log, "list0b");
  SizeRecorder middle(log, "list1");
  EXPECT_TRUE(device->AddBackBufferSizeListener(3, &late));
  EXPECT_TRUE(device->AddBackBufferSizeListener(0, &first));
  EXPECT_TRUE(device->AddBackBufferSizeListener(1, &middle));
  EXPECT_TRUE(device->AddBackBufferSizeListener(0, &second));
  EXPECT_FALSE(device->AddBackBufferSizeListener(0, &first)) << "listed once";
  EXPECT_FALSE(device->AddBackBufferSizeListener(4, &first)) << "four lists";
  EXPECT_FALSE(device->AddBackBufferSizeListener(-1, &first));

  // No change: nobody hears of it.
  context.CheckBackBufferSize(false);
  EXPECT_TRUE(log.empty());

  // A real resize of the window: each listener once, list 0 first.
  const std::string size = Resize(96, 40);
  // Without a real change the next unforced check would have nothing to report, so the test stops
  // here instead of failing on an empty log.
  ASSERT_NE(size, "64x64") << "the window did not change size";
  context.CheckBackBufferSize(false);
  EXPECT_EQ(log, (std::vector<std::string>{"list0a:" + size, "list0b:" + size, "list1:" + size, "list3:" + size}));
  EXPECT_EQ(std::to_string(context.Width()) + "x" + std::to_string(context.Height()), size);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::to_string(viewport[2]) + "x" + std::to_string(viewport[3]), size) << "the viewport follows";
  log.clear();
  context.CheckBackBufferSize(false);
  EXPECT_TRUE(log.empty()) << "the same size again";

  // Forced with the same size: told all the same.
  context.CheckBackBufferSize(true);
  EXPECT_EQ(log.size(), 4u);

  // A listener that removes a later one of its list and one of another list
  // while they are told: neither of them hears of it.
  log.clear();
  // The hook runs while the lists are being walked, so the walk has to cope with entries vanishing
  // both from the current list and from one it has not reached. Afterwards list 0 still holds this
  // recorder and list 3 is empty.
  first.onTold = [&] {
    device->RemoveBackBufferSizeListener(&second);
    device->RemoveBackBufferSizeListener(&late);
  };
  context.CheckBackBufferSize(true);
  EXPECT_EQ(log, (std::vector<std::string>{"list0a:" + size, "list1:" + size}));
  EXPECT_EQ(device->BackBufferSizeListenerCount(0), 1u);
  EXPECT_EQ(device->BackBufferSizeListenerCount(3), 0u);
  // The device was given raw pointers to locals, so those still listed are taken out before the
  // recorders go out of scope. The other two were removed by the hook.
  device->RemoveBackBufferSizeListener(&first);
  device->RemoveBackBufferSizeListener(&middle);
}

TEST_F(RenderContextFrameTest, ADeferredCheckRunsOnTheRenderThreadAndIsToldOnTheMainThread) {
  RenderContext& context = StartDeferredMainContext();
  std::vector<std::string> log;
  SizeRecorder listener(log, "main");
  std::thread::id toldOn;
  listener.onTold = [&toldOn] { toldOn = std::this_thread::get_id(); };
  device->AddBackBufferSizeListener(2, &listener);
  const std::string size = Resize(72, 56);
  ASSERT_NE(size, "64x64") << "the window did not change size";
  ASSERT_TRUE(context.BeginFrame());
  context.CheckBackBufferSize(false);
  // On a deferred context the check itself becomes a command of the frame. The size is compared
  // when the render thread runs it, not at this call.
  EXPECT_EQ(context.RecordingFrame()->commands.empty(), false);
  context.EndFrame();
  context.BeginFrame();  // the first frame has run once the next one is handed over
  context.EndFrame();
  EXPECT_TRUE(log.empty()) << "listeners hear of it on the main thread only";
  // This call delivers the size the render thread found, on the calling thread. A second call
  // finds nothing pending, so the log stays at one entry.
  device->NotifyFrameListeners();
  EXPECT_EQ(log, (std::vector<std::string>{"main:" + size}));
  EXPECT_EQ(toldOn, std::this_thread::get_id());
  device->NotifyFrameListeners();
  EXPECT_EQ(log.size(), 1u) << "told once";
  context.Finish();
  device->RemoveBackBufferSizeListener(&listener);
}

TEST_F(RenderContextFrameTest, FrameObjectsAreHeldOnlyByARecordedFrameUntilItIsRecycled) {
  auto object = std::make_shared<int>(7);
  {
    RenderContext& immediate = ReadyMainContext();
    immediate.AddFrameObject(object);
    EXPECT_EQ(object.use_count(), 1) << "an immediate context keeps nothing";
  }
  RenderContext& context = StartDeferredMainContext();
  context.AddFrameObject(object);
  EXPECT_EQ(object.use_count(), 1) << "no frame being recorded";

  ASSERT_TRUE(context.BeginFrame());
  CommandFrame* frame = context.RecordingFrame();
  ASSERT_NE(frame, nullptr);
  std::vector<size_t> capacities;
  for (int i = 0; i < 3; ++i) {
    // Each pass adds one shared reference, so the count climbs from 1 to 4 with the local one. The
    // capacity goes 1, 2, 4 because the list doubles when it is full.
    context.AddFrameObject(object);
    capacities.push_back(frame->objects.capacity());
  }
  EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4}));
  EXPECT_EQ(object.use_count(), 4) << "duplicates are kept";
  // The render thread adds nothing to the frame it runs.
  context.Submit([object](RenderContext& c) { c.AddFrameObject(object); });
  context.EndFrame();
  // Beginning the second frame means the first one has run. Its list still has exactly three
  // entries, so running a frame neither drops its objects nor lets the submitted command add a
  // fourth.
  context.BeginFrame();
  context.EndFrame();
  EXPECT_EQ(frame->objects.size(), 3u) << "kept until the frame is recorded again";
  // The queue's two frames alternate: the third frame reuses the first.
  ASSERT_TRUE(context.BeginFrame());
  EXPECT_EQ(context.RecordingFrame(), frame);
  EXPECT_TRUE(frame->objects.empty());
  // Back to the local reference alone: recycling the frame dropped the three list entries, and the
  // copy captured by the submitted command is gone as well.
  EXPECT_EQ(object.use_count(), 1);
  context.EndFrame();
  context.Finish();
}

TEST_F(RenderContextFrameTest, RecordedClearsKeepTheirFramebufferUntilTheFrameRan) {
  RenderContext& context = StartDeferredMainContext();
  ASSERT_TRUE(context.BeginFrame());
  CommandFrame* frame = context.RecordingFrame();
  std::shared_ptr<Framebuffer> colour = MakeSharedFramebuffer();
  std::shared_ptr<Framebuffer> depth = MakeSharedFramebuffer();
  // Weak pointers observe the framebuffers without owning them, so expiry shows exactly when the
  // last owner let go.
  std::weak_ptr<Framebuffer> colourWatch = colour;
  std::weak_ptr<Framebuffer> depthWatch = depth;
  // Only a raw pointer is passed, so the frame has to obtain shared ownership itself. Two clears
  // of one framebuffer and one of the other give two retained entries, unlike frame objects, where
  // duplicates are kept.
  context.Clear(colour.get(), 0.0f, 0.0f, 0.0f, 1.0f);
  context.Clear(colour.get(), 1.0f, 0.0f, 0.0f, 1.0f);  // held once
  context.ClearDepthStencil(depth.get(), kClearDepth, 1.0f, 0);
  EXPECT_EQ(frame->retained.size(), 2u);
  // From here the frame's retained list is the only owner. Without it the recorded clears would
  // name destroyed framebuffers when the render thread reaches them.
  colour.reset();
  depth.reset();
  EXPECT_FALSE(colourWatch.expired()) << "the recorded clear still names it";
  EXPECT_FALSE(depthWatch.expired());
  context.EndFrame();
  context.BeginFrame();
  context.EndFrame();
  context.Finish();
  EXPECT_TRUE(colourWatch.expired()) << "let go once the frame ran";
  EXPECT_TRUE(depthWatch.expired());
}

// ---------------------------------------------------------------- textures, uniforms, built-in objects

std::string TwoTextureFragmentText() {
  ShaderSourceStream stream(kFragmentStage);
  // GLSL 1.30 replaced the varying keyword with in for fragment inputs, so the macro picks one by
  // __VERSION__ and the same text serves either language version.
  stream << "#if __VERSION__ >= 130\n#define VARYING in\n#else\n#define VARYING varying\n#endif\n"
            "uniform sampler2D sFirst;\nuniform sampler2D sSecond;\nuniform float uWeight;\nuniform vec4 uBias;\n"
            "VARYING vec2 vUv;\n"
            "void main() { gl_FragColor = texture2D(sFirst, vUv) + texture2D(sSecond, vUv) * uWeight + uBias; }\n";
  return stream.str();
}

// The length is passed separately as the 2 in InitFromSource, so a name added here needs that
// count raised too.
const char* const kAttributes[] = {"aPos", "aTexCoord"};

// A full-window quad sampling two one-colour textures.
struct TwoTextureQuad {
  // Builds everything in order and stops at the first failure. Callers print program.infoLog then,
  // which explains a shader failure but not a failed texture or buffer.
  bool Create() {
    if (!program.InitFromSource(QuadVertexText(), TwoTextureFragmentText(), kAttributes, 2, 0)) return false;
    const uint8_t red[4] = {255, 0, 0, 255};
    // Alpha is 0 here so that the sum with red stays easy to follow: red plus green at weight 1 is
    // 255, 255, 0, 255, with the alpha coming from red alone.
    const uint8_t green[4] = {0, 255, 0, 0};
    if (!Fill(first, red) || !Fill(second, green)) return false;
    // Four vertices of five floats, position x, y, z and then u, v, starting at the lower left and
    // going counter-clockwise. The indices split them into triangles 0-1-2 and 0-2-3.
    const float quad[20] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1, 1, 0, 1, 1, -1, 1, 0, 0, 1};
    const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
    if (!GpuBuffer::Create(vertices, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, sizeof quad, 0, quad)) {
      return false;
    }
    if (!GpuBuffer::Create(indices, kGlElementArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, sizeof corners, 0,
                           corners)) {
      return false;
    }
    // Must agree with the uint16_t element type of corners, or the draw would read the index bytes
    // at the wrong width.
    indices.indexType = GL_UNSIGNED_SHORT;
    layout.SetAttributes(GetStaticVertexLists().positionTexCoord, 2);
    state.GetVertexInput().SetVertexBuffer(&layout, &vertices);
    state.GetVertexInput().SetIndexBuffer(&indices);
    RenderStateBlock& block = state.GetRenderState();
    block.program = &program;
    block.depthStencil = &DefaultRenderStates::Get().depthStencil[6];
    block.raster = &DefaultRenderStates::Get().raster[3];
    const SamplerState* point = &GetSamplerPreset(kPresetPointClamp);
    // Slots 2 and 5 are neither adjacent nor equal to the list positions 0 and 1, so a mix-up of
    // slot, position and texture unit shows. The draw binds slot n on unit n + 1.
    block.AddTextureBinding(2, &first, RenderContext::FindUniform(program, "sFirst"), point, 0);
    block.AddTextureBinding(5, &second, RenderContext::FindUniform(program, "sSecond"), point, 1);
    const Viewport full{0, 0, 64, 64, 0.0f, 1.0f};  // the test window
    state.GetOutput().SetViewports(&full, 1);
    return true;
  }

  // Taking the texel as a reference to an array of four makes the compiler reject any other
  // length, which matches the row size of 4 bytes given for the single texel.
  static bool Fill(GlTexture2D& texture, const uint8_t (&texel)[4]) {
    TextureDesc desc;
    desc.width = 1;
    desc.height = 1;
    desc.format = 7;
    desc.levels = 1;
    MipLevelData level{texel, 4, 0};
    return texture.AllocateLevels(desc, &level, 4);
  }

  // The state goes first because its vertex input was given pointers to both buffers. It also runs
  // after a failed Create, when some of the members were never filled.
  ~TwoTextureQuad() {
    state.Release();
    VertexBuffer::Release(vertices);
    IndexBuffer::Release(indices);
  }

  ShaderProgram program{"two textures"};
  GlTexture2D first;
  GlTexture2D second;
  VertexBuffer vertices;
  IndexBuffer indices;
  VertexLayout layout;
  PipelineState state;
};

// GL answers the binding query for the active unit only, so the unit is switched for the query and
// then put back, leaving the GL state as it was found.
GLint BoundTexture(GLenum unit) {
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(unit);
  GLint name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  glActiveTexture(static_cast<GLenum>(active));
  return name;
}

TEST_F(RenderContextFrameTest, TwoTextureBindingsOfABlockAreBoundOnTheirUnitsAndSampled) {
  RenderContext& context = ReadyMainContext();
  ASSERT_TRUE(context.BeginFrame());
  TwoTextureQuad quad;
  ASSERT_TRUE(quad.Create()) << quad.program.infoLog;
  const auto& bindings = quad.state.GetRenderState().textures;
  ASSERT_EQ(bindings.size(), 2u);
  EXPECT_EQ(bindings[0].texture, &quad.first) << "the order of the calls";
  EXPECT_EQ(bindings[1].binding, 5);
  EXPECT_EQ(bindings[1].flag, 1);
  RenderContext::SetUniformFloat(quad.program, "uWeight", 1.0f);
  RenderContext::SetUniformFloat4(quad.program, "uBias", 0.0f, 0.0f, 0.0f, 0.0f);
  context.DrawIndexed(quad.state, 0, 6);
  glFinish();
  EXPECT_EQ(BoundTexture(GL_TEXTURE3), static_cast<GLint>(quad.first.name)) << "slot 2 is unit 3";
  EXPECT_EQ(BoundTexture(GL_TEXTURE6), static_cast<GLint>(quad.second.name)) << "slot 5 is unit 6";
  GLint unit = -1;
  // A sampler uniform holds the number of its texture unit, so this checks the shader's side of
  // the binding, while the two checks before it cover the texture's side.
  glGetUniformiv(quad.program.glName, RenderContext::FindUniform(quad.program, "sSecond"), &unit);
  EXPECT_EQ(unit, 6);
  EXPECT_EQ(ReadPixel(32, 32), (std::vector<uint8_t>{255, 255, 0, 255})) << "both textures sampled";
  context.EndFrame();
  // The program is a member of the local quad, so it is unbound before the quad is destroyed at
  // the end of the test.
  context.SetProgram(nullptr);
}

TEST_F(RenderContextFrameTest, UniformsByNameSkipUnusedNamesAndRepeatedValues) {
  RenderContext& context = ReadyMainContext();
  TwoTextureQuad quad;
  ASSERT_TRUE(quad.Create()) << quad.program.infoLog;
  // Installed after Create so that the calls which build the program, textures and buffers are not
  // counted.
  GlCallCounter::Install();
  RenderContext::SetUniformFloat(quad.program, "uNotUsedHere", 3.0f);
  RenderContext::SetUniformFloat4(quad.program, "uNotUsedHere4", 1.0f, 2.0f, 3.0f, 4.0f);
  EXPECT_EQ(Calls(GlFunctionId::Uniform1f) + Calls(GlFunctionId::Uniform4f), 0u);
  GlCallCounter::Reset();
  RenderContext::SetUniformFloat(quad.program, "uNotUsedHere", 3.0f);
  EXPECT_EQ(GlCallCounter::Total(), 0u) << "the miss is remembered: no GL call at all";

  GlCallCounter::Reset();
  RenderContext::SetUniformFloat(quad.program, "uWeight", 0.5f);
  RenderContext::SetUniformFloat(quad.program, "uWeight", 0.5f);
  RenderContext::SetUniformFloat4(quad.program, "uBias", 0.25f, 0.5f, 0.75f, 1.0f);
  RenderContext::SetUniformFloat4(quad.program, "uBias", 0.25f, 0.5f, 0.75f, 1.0f);
  EXPECT_EQ(Calls(GlFunctionId::Uniform1f), 1u);
  EXPECT_EQ(Calls(GlFunctionId::Uniform4f), 1u);
  // Only the last component differs from the previous value, so a comparison that stopped short of
  // all four would wrongly skip this call.
  RenderContext::SetUniformFloat4(quad.program, "uBias", 0.25f, 0.5f, 0.75f, 0.0f);
  EXPECT_EQ(Calls(GlFunctionId::Uniform4f), 2u) << "one component changed";
  GlCallCounter::Uninstall();
  GLfloat weight = 0.0f;
  // Read back from GL itself, which shows that the values reached the program and are not merely
  // remembered on the CPU side.
  glGetUniformfv(quad.program.glName, RenderContext::FindUniform(quad.program, "uWeight"), &weight);
  EXPECT_EQ(weight, 0.5f);
  GLfloat bias[4] = {0, 0, 0, 0};
  glGetUniformfv(quad.program.glName, RenderContext::FindUniform(quad.program, "uBias"), bias);
  EXPECT_EQ(bias[2], 0.75f);
  EXPECT_EQ(bias[3], 0.0f);
  context.SetProgram(nullptr);
}

TEST_F(RenderContextFrameTest, ReleasingTheBuiltinObjectsDeletesThemAndDrawingGoesOn) {
  RenderContext& context = ReadyMainContext();
  GlStateCache& cache = context.cache;
  ASSERT_NE(cache.copyShaders, nullptr);
  ASSERT_NE(cache.embeddedTexture, nullptr);
  // The names are copied now because the release sets the records to 0, and the GL queries further
  // down still need the old names.
  const uint32_t texture = cache.embeddedTexture->name;
  const uint32_t quadBuffer = cache.copyShaders->quadBuffer;
  const uint32_t vertexArray = cache.defaultVertexArray.name;
  ASSERT_NE(texture, 0u);
  ASSERT_NE(quadBuffer, 0u);

  // From another thread it waits for the owning thread's next frame.
  std::thread other([&context] { context.ReleaseBuiltinObjects(); });
  other.join();
  // The call on the other thread has returned, yet the texture is untouched. The release takes
  // effect inside BeginFrame on the owning thread.
  EXPECT_EQ(cache.embeddedTexture->name, texture);
  ASSERT_TRUE(context.BeginFrame());
  EXPECT_EQ(cache.embeddedTexture->name, 0u);
  EXPECT_EQ(glIsTexture(texture), GL_FALSE);
  EXPECT_EQ(cache.copyShaders->quadBuffer, 0u);
  EXPECT_EQ(glIsBuffer(quadBuffer), GL_FALSE);
  for (const ShaderProgram& program : cache.copyShaders->programs) EXPECT_EQ(program.glName, 0u);
  EXPECT_EQ(cache.defaultVertexArray.name, 0u);
  // A name of 0 means there was no default vertex array to begin with, so there is no deletion to
  // check.
  if (vertexArray != 0) {
    EXPECT_EQ(glIsVertexArray(vertexArray), GL_FALSE);
  }
  context.ReleaseBuiltinObjects();  // nothing left: no GL error

  // Drawing needs none of them.
  TwoTextureQuad quad;
  ASSERT_TRUE(quad.Create()) << quad.program.infoLog;
  // With weight 0 the green texture drops out and the bias adds blue: red 255, 0, 0, 255 plus 0,
  // 0, 255, 0 gives 255, 0, 255, 255.
  RenderContext::SetUniformFloat(quad.program, "uWeight", 0.0f);
  RenderContext::SetUniformFloat4(quad.program, "uBias", 0.0f, 0.0f, 1.0f, 0.0f);
  context.DrawIndexed(quad.state, 0, 6);
  glFinish();
  EXPECT_EQ(ReadPixel(10, 50), (std::vector<uint8_t>{255, 0, 255, 255}));
  context.EndFrame();
  context.SetProgram(nullptr);
}

}  // namespace
}  // namespace hlx::test
