// Pipeline states applied on a real GL context (Mesa): the state records,
// shared vertex arrays, sampler units, viewports, clears, draws, recorded
// multi-draws, uniform values, and the same textured, blended quad drawn with
// and without the vertex-array, sync, pixel-buffer and uniform-buffer
// extensions.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "GlTestSupport.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderFrameClock.h"
#include "render/queue/CommandQueue.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexArrayCache.h"
#include "render/resources/VertexLayout.h"
#include "render/shaders/ShaderInputNames.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/textures/GlTexture.h"

namespace hlx::test {
namespace {

using PipelineGlTest = GlTest;

uint64_t Calls(GlFunctionId id) { return GlCallCounter::Count(id); }

GLint Integer(GLenum name) {
  GLint value = -1;
  glGetIntegerv(name, &value);
  return value;
}

TEST_F(PipelineGlTest, StencilTestGivesBothFacesTheFrontSettingsWithRefZeroMaskOne) {
  RenderContext& context = ReadyMainContext();
  DepthStencilState stencil;
  stencil.stencilTest = true;
  stencil.frontFunc = GL_EQUAL;
  stencil.stencilReadMask = 0x0F;
  stencil.stencilWriteMask = 0x3C;
  stencil.backFunc = GL_NEVER;
  stencil.backPass = GL_INVERT;
  stencil.frontPass = GL_REPLACE;
  context.SetDepthStencilState(stencil);
  EXPECT_EQ(Integer(GL_STENCIL_FUNC), GL_EQUAL);
  EXPECT_EQ(Integer(GL_STENCIL_BACK_FUNC), GL_EQUAL);
  EXPECT_EQ(Integer(GL_STENCIL_REF), 0);
  EXPECT_EQ(Integer(GL_STENCIL_BACK_REF), 0);
  EXPECT_EQ(Integer(GL_STENCIL_VALUE_MASK), 1);
  EXPECT_EQ(Integer(GL_STENCIL_BACK_VALUE_MASK), 1);
  EXPECT_EQ(Integer(GL_STENCIL_BACK_PASS_DEPTH_PASS), GL_REPLACE);
  EXPECT_EQ(Integer(GL_STENCIL_WRITEMASK), 0x3C);
  EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST), GL_TRUE);

  // Switching the test off touches nothing but the enable.
  GlCallCounter::Install();
  context.SetDepthStencilState(DepthStencilState{});
  EXPECT_EQ(Calls(GlFunctionId::StencilMask), 0u);
  EXPECT_EQ(Calls(GlFunctionId::StencilFuncSeparate), 0u);
  GlCallCounter::Uninstall();
  EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST), GL_FALSE);
  EXPECT_EQ(Integer(GL_STENCIL_WRITEMASK), 0x3C);

  // Raster: both offsets 0 switch the offset off; units alone switch it on.
  RasterState raster;
  raster.offsetUnits = -2.5f;
  context.SetRasterState(raster);
  EXPECT_EQ(glIsEnabled(GL_POLYGON_OFFSET_FILL), GL_TRUE);
  context.SetRasterState(RasterState{});
  EXPECT_EQ(glIsEnabled(GL_POLYGON_OFFSET_FILL), GL_FALSE);
}

TEST_F(PipelineGlTest, ViewportsCacheWhatGlKeeps) {
  RenderContext& context = ReadyMainContext();
  GlCallCounter::Install();
  const Viewport a{1, 2, 30, 40, 0.0f, 1.0f};
  context.SetViewport(a);
  context.SetViewport(a);
  EXPECT_EQ(Calls(GlFunctionId::Viewport), 1u);
  Viewport far = a;
  far.farValue = 0.5f;
  context.SetViewport(far);
  EXPECT_EQ(Calls(GlFunctionId::Viewport), 1u);
  EXPECT_EQ(Calls(GlFunctionId::DepthRangef), 1u);

  // A list of two leaves the second in GL; the cache must say the same, so
  // setting the first again is issued.
  const Viewport list[2] = {a, Viewport{5, 6, 7, 8, 0.0f, 0.5f}};
  context.cache.ApplyViewports(list, 2);
  GLint box[4];
  glGetIntegerv(GL_VIEWPORT, box);
  EXPECT_EQ(box[0], 5);
  EXPECT_EQ(context.cache.viewport.x, 5);
  GlCallCounter::Reset();
  context.SetViewport(a);
  EXPECT_EQ(Calls(GlFunctionId::Viewport), 1u);
  glGetIntegerv(GL_VIEWPORT, box);
  EXPECT_EQ(box[2], 30);
  GlCallCounter::Uninstall();
}

GLbitfield gClearMasks[8];
int gClears = 0;
void GLAPIENTRY RecordClear(GLbitfield mask) {
  if (gClears < 8) gClearMasks[gClears++] = mask;
  RealGlFunctions().Clear(mask);
}

TEST_F(PipelineGlTest, DepthAndStencilClearsAreOneGlClear) {
  RenderContext& context = ReadyMainContext();
  struct Case {
    uint32_t flags;
    GLbitfield mask;
    uint64_t stencilValues;
  };
  for (const Case& c : {Case{kClearDepth | kClearStencil, 0x500, 1}, Case{kClearDepth, GL_DEPTH_BUFFER_BIT, 0},
                        Case{kClearStencil, GL_STENCIL_BUFFER_BIT, 1}}) {
    GlCallCounter::Install();
    GlCallCounter::Table().Clear = &RecordClear;
    gClears = 0;
    context.ClearDepthStencil(nullptr, c.flags, 1.0f, 3);
    ASSERT_EQ(gClears, 1) << c.flags;
    EXPECT_EQ(gClearMasks[0], c.mask) << c.flags;
    EXPECT_EQ(Calls(GlFunctionId::ClearStencil), c.stencilValues) << c.flags;
    GlCallCounter::Uninstall();
  }

  // The one-shot clear of an output state: the first colour, once.
  PipelineState state;
  OutputState& output = state.GetOutput();
  output.clearColours.push_back(ClearColour{1.0f, 0.0f, 0.0f, 1.0f});
  output.clearColours.push_back(ClearColour{0.0f, 1.0f, 0.0f, 1.0f});
  output.clearFlags = kClearColour | kClearDepth | kClearStencil;
  GlCallCounter::Install();
  GlCallCounter::Table().Clear = &RecordClear;
  gClears = 0;
  context.ApplyPipelineState(state);
  context.ApplyPipelineState(state);
  EXPECT_EQ(gClears, 2) << "colour, then depth and stencil, on the first apply only";
  EXPECT_EQ(gClearMasks[0], static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT));
  EXPECT_EQ(gClearMasks[1], static_cast<GLbitfield>(0x500));
  EXPECT_EQ(Calls(GlFunctionId::ClearColor), 1u);
  GlCallCounter::Uninstall();
  EXPECT_EQ(ReadPixel(3, 3), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST_F(PipelineGlTest, RepeatedStateIssuesNothingAndDrawsCountTriangles) {
  RenderContext& context = ReadyMainContext();
  PipelineState state;
  RenderStateBlock& block = state.GetRenderState();
  block.blend = &DefaultRenderStates::Get().blend[2];
  block.depthStencil = &DefaultRenderStates::Get().depthStencil[5];
  block.raster = &DefaultRenderStates::Get().raster[3];
  state.GetOutput().scissors.push_back(ScissorRect{1, 1, 8, 8});
  state.GetOutput().scissors.push_back(ScissorRect{2, 2, 4, 4});
  context.ApplyPipelineState(state);
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(box[2], 8) << "only the first rectangle";
  EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_TRUE);
  GlCallCounter::Install();
  context.ApplyPipelineState(state);
  EXPECT_EQ(GlCallCounter::Total(), Calls(GlFunctionId::UseProgram)) << "the same state again: only no-program";
  state.GetOutput().scissors.clear();
  context.ApplyPipelineState(state);
  EXPECT_EQ(Calls(GlFunctionId::Disable), 1u) << "an empty list switches the scissor test off";

  // A state without a render-state block goes back to presets 0, no program.
  PipelineState plain;
  GlCallCounter::Reset();
  context.ApplyPipelineState(plain);
  EXPECT_EQ(context.cache.blend, DefaultRenderStates::Get().blend[0]);
  EXPECT_EQ(context.cache.depthStencil, DefaultRenderStates::Get().depthStencil[0]);
  EXPECT_EQ(context.cache.raster, DefaultRenderStates::Get().raster[0]);
  EXPECT_EQ(context.cache.currentProgram, nullptr);
  EXPECT_EQ(Calls(GlFunctionId::UseProgram), 1u) << "no program is always issued";
  GlCallCounter::Uninstall();

  // Indexed draws: triangles counted by integer division, no vertex range.
  IndexBuffer indices;
  const uint16_t data[7] = {0, 1, 2, 2, 1, 0, 0};
  ASSERT_TRUE(GpuBuffer::Create(indices, kGlElementArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, sizeof data, 0, data));
  indices.indexType = GL_UNSIGNED_SHORT;
  PipelineState drawState;
  drawState.GetVertexInput().SetIndexBuffer(&indices);
  const int32_t before = context.cache.frame.triangles;
  GlCallCounter::Install();
  context.DrawIndexed(drawState, 0, 7);
  EXPECT_EQ(Calls(GlFunctionId::DrawElements), 1u);
  EXPECT_EQ(Calls(GlFunctionId::DrawRangeElements), 0u);
  GlCallCounter::Uninstall();
  EXPECT_EQ(context.cache.frame.triangles - before, 2);
  drawState.Release();
  IndexBuffer::Release(indices);
}

// A program drawing aPos/aTexCoord (QuadVertexText) with a texture on sTexture.
std::string QuadFragmentText() {
  ShaderSourceStream stream(kFragmentStage);
  stream << "#if __VERSION__ >= 130\n#define VARYING in\n#else\n#define VARYING varying\n#endif\n"
            "uniform sampler2D sTexture;\nuniform vec4 uTint;\nVARYING vec2 vUv;\n"
            "void main() { gl_FragColor = texture2D(sTexture, vUv) * uTint; }\n";
  return stream.str();
}

const char* const kQuadAttributes[] = {"aPos", "aTexCoord"};

TEST_F(PipelineGlTest, EqualBlocksShareOneVertexArrayAndIdleEntriesGo) {
  RenderContext& context = ReadyMainContext();
  if (!device->capabilities.hasVertexArrayObjects) GTEST_SKIP() << "no vertex-array objects";
  VertexArrayCache* cache = VertexArrayCache::Instance();
  ASSERT_NE(cache, nullptr);
  VertexLayout layout;
  layout.SetAttributes(GetStaticVertexLists().positionTexCoord, 2);
  VertexBuffer vertices;
  ASSERT_TRUE(GpuBuffer::Create(vertices, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, 80, 0, nullptr));
  const size_t before = cache->Size();
  PipelineState first;
  first.GetVertexInput().SetVertexBuffer(&layout, &vertices);
  PipelineState second;
  second.GetVertexInput().SetVertexBuffer(&layout, &vertices);
  context.ApplyPipelineState(first);
  GlCallCounter::Install();
  context.ApplyPipelineState(second);
  EXPECT_EQ(Calls(GlFunctionId::GenVertexArrays), 0u);
  EXPECT_EQ(Calls(GlFunctionId::VertexAttribPointer), 0u) << "attributes are recorded once per array";
  GlCallCounter::Uninstall();
  ASSERT_TRUE(first.VertexInput()->vertexArray);
  EXPECT_EQ(first.VertexInput()->vertexArray, second.VertexInput()->vertexArray);
  EXPECT_EQ(cache->Size(), before + 1);

  // A stream recreated under a new GL name gives a new entry.
  VertexBuffer other;
  ASSERT_TRUE(GpuBuffer::Create(other, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, 80, 0, nullptr));
  second.GetVertexInput().SetVertexBuffer(&layout, &other);
  context.ApplyPipelineState(second);
  EXPECT_EQ(cache->Size(), before + 2);
  EXPECT_NE(first.VertexInput()->vertexArray, second.VertexInput()->vertexArray);

  // 31 s idle: an entry held by a block stays, one held by the cache alone
  // goes, and its GL vertex array with it (nothing else could delete it).
  const float lastUse = first.VertexInput()->vertexArray->lastUse;
  const GLuint firstName = first.VertexInput()->vertexArray->name;
  const GLuint secondName = second.VertexInput()->vertexArray->name;
  ASSERT_NE(firstName, 0u);
  ASSERT_NE(secondName, 0u);
  second.Release();
  cache->ExpireIdle(lastUse + 31.0f);
  EXPECT_EQ(cache->Size(), before + 1);
  EXPECT_EQ(glIsVertexArray(secondName), GL_FALSE) << "the expired entry's vertex array is deleted";
  EXPECT_EQ(glIsVertexArray(firstName), GL_TRUE) << "the held one is not";
  first.Release();
  cache->ExpireIdle(lastUse + 29.0f);
  EXPECT_EQ(cache->Size(), before + 1) << "not idle long enough";
  EXPECT_EQ(glIsVertexArray(firstName), GL_TRUE);
  cache->ExpireIdle(lastUse + 31.0f);
  EXPECT_EQ(cache->Size(), before);
  EXPECT_EQ(glIsVertexArray(firstName), GL_FALSE);
  VertexBuffer::Release(vertices);
  VertexBuffer::Release(other);
}

// The render device outlives an application that was not shut down, and
// its vertex-array cache with it: the next application's fresh GL context
// (a new generation of GL objects) finds entries whose names that context
// never made, or gave to other vertex arrays since. Such an entry is made
// again on the new context, never bound, so that a draw reads its own
// buffers and not those of whatever array now has the number.
TEST_F(PipelineGlTest, AVertexArrayAnEarlierContextMadeIsMadeAgainNotBound) {
  RenderContext& context = ReadyMainContext();
  if (!device->capabilities.hasVertexArrayObjects) GTEST_SKIP() << "no vertex-array objects";
  VertexLayout layout;
  layout.SetAttributes(GetStaticVertexLists().positionTexCoord, 2);
  VertexBuffer vertices;
  ASSERT_TRUE(GpuBuffer::Create(vertices, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, 80, 0, nullptr));
  PipelineState earlier;
  earlier.GetVertexInput().SetVertexBuffer(&layout, &vertices);
  context.ApplyPipelineState(earlier);
  ASSERT_TRUE(earlier.VertexInput()->vertexArray);
  const GLuint earlierName = earlier.VertexInput()->vertexArray->name;
  ASSERT_NE(earlierName, 0u);
  earlier.Release();

  const uint64_t generation = context.BackendId();
  context.cache.backendId = TakeBackendGeneration();  // as a fresh GL context starts
  // Another block of the new context, with the same buffer and layout: the
  // cache's entry is the earlier context's.
  PipelineState later;
  later.GetVertexInput().SetVertexBuffer(&layout, &vertices);
  GlCallCounter::Install();
  context.ApplyPipelineState(later);
  EXPECT_EQ(Calls(GlFunctionId::GenVertexArrays), 1u) << "the entry is made again on the new context";
  EXPECT_GT(Calls(GlFunctionId::VertexAttribPointer), 0u) << "with its attributes recorded again";
  GlCallCounter::Uninstall();
  ASSERT_TRUE(later.VertexInput()->vertexArray);
  EXPECT_EQ(later.VertexInput()->vertexArray->backendId, context.BackendId());
  EXPECT_NE(Integer(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(earlierName)) << "the earlier context's name is bound";
  GLint attributeBuffer = 0;
  glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &attributeBuffer);
  EXPECT_EQ(attributeBuffer, static_cast<GLint>(vertices.name)) << "the draw reads its own buffer";
  // Applied again, it is this context's own: bound as it is.
  GlCallCounter::Install();
  context.ApplyPipelineState(later);
  EXPECT_EQ(Calls(GlFunctionId::GenVertexArrays), 0u);
  GlCallCounter::Uninstall();

  // The program's later tests share this GL context: its generation back,
  // and the two arrays' names, which no generation check lets go, deleted.
  const GLuint laterName = later.VertexInput()->vertexArray->name;
  later.Release();
  context.cache.backendId = generation;
  VertexBuffer::Release(vertices);
  context.BeginFrame();  // runs the queued deletion
  context.EndFrame();
  const GLuint names[2] = {earlierName, laterName};
  glDeleteVertexArrays(2, names);
}

TEST_F(PipelineGlTest, SamplerUniformFollowsItsUnitAndUniformValuesAreCachedOnlyWhenUploaded) {
  RenderContext& context = ReadyMainContext();
  ShaderProgram program("quad");
  ASSERT_TRUE(program.InitFromSource(QuadVertexText(), QuadFragmentText(), kQuadAttributes, 2, 0)) << program.infoLog;
  GlTexture2D texture;
  ASSERT_TRUE(texture.CreateRgba8(2, 2));
  const int32_t location = program.FindUniform(Input(ShaderInput::sTexture));
  ASSERT_GE(location, 0);
  PipelineState state;
  state.GetRenderState().program = &program;
  GlCallCounter::Install();
  for (int32_t binding : {2, 4, 2}) {  // units 3, 5, 3
    state.GetRenderState().textures.clear();
    state.GetRenderState().AddTextureBinding(binding, &texture, location, nullptr, 0);
    GlCallCounter::Reset();
    context.ApplyPipelineState(state);
    EXPECT_EQ(Calls(GlFunctionId::Uniform1i), 1u) << binding;
    GLint unit = -1;
    glGetUniformiv(program.glName, location, &unit);
    EXPECT_EQ(unit, binding + 1);
  }
  GlCallCounter::Reset();
  context.ApplyPipelineState(state);
  EXPECT_EQ(Calls(GlFunctionId::Uniform1i), 0u);
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0) << "unit 0 stays active for uploads";

  // A texture without a GL name is skipped whole.
  GlTexture2D unnamed;
  state.GetRenderState().textures.clear();
  state.GetRenderState().AddTextureBinding(6, &unnamed, location, nullptr, 0);
  GlCallCounter::Reset();
  context.cache.Apply(state);
  EXPECT_EQ(Calls(GlFunctionId::Uniform1i) + Calls(GlFunctionId::ActiveTexture) + Calls(GlFunctionId::BindTexture), 0u);

  // Uniform values: equal values cost nothing; a missing name caches nothing.
  const ShaderInputName& tint = Input(ShaderInput::uTint);
  GlCallCounter::Reset();
  program.SetUniformVector4(tint, 1.0f, 0.5f, 0.25f, 1.0f);
  program.SetUniformVector4(tint, 1.0f, 0.5f, 0.25f, 1.0f);
  EXPECT_EQ(Calls(GlFunctionId::Uniform4fv), 1u);
  const size_t cached = program.values.Blocks().size();
  program.SetUniformVector3(Input(ShaderInput::uSunColour), 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(program.values.Blocks().size(), cached);

  // An upload the program could not take is not remembered as sent.
  program.status.store(ShaderProgram::kLinkIssued);
  program.SetUniformVector4(tint, 0.0f, 1.0f, 0.0f, 1.0f);
  program.status.store(ShaderProgram::kLinked);
  GlCallCounter::Reset();
  program.SetUniformVector4(tint, 0.0f, 1.0f, 0.0f, 1.0f);
  EXPECT_EQ(Calls(GlFunctionId::Uniform4fv), 1u);
  GLfloat value[4] = {0, 0, 0, 0};
  glGetUniformfv(program.glName, program.FindUniform(tint), value);
  EXPECT_EQ(value[1], 1.0f);
  GlCallCounter::Uninstall();
  state.Release();
  context.SetProgram(nullptr);

  // A program outside the program cache takes its layout from the list.
  ShaderProgram listed("listed");
  ASSERT_TRUE(listed.InitFromSourceAsync(QuadVertexText(), QuadFragmentText(), GetStaticVertexLists().positionTexCoord, 2));
  listed.WaitUntilReady();
  EXPECT_EQ(listed.State(), ShaderProgram::kLinked);
  EXPECT_EQ(listed.layout.strides[0], 20u);
  EXPECT_EQ(listed.attributes, (std::vector<std::string>{"aPos", "aTexCoord"}));
}

GLsizei gRecordedCounts[4];
uintptr_t gRecordedOffsets[4];
GLsizei gRecordedDraws = -1;
void GLAPIENTRY RecordMultiDraw(GLenum, const GLsizei* counts, GLenum, const void* const* offsets, GLsizei n) {
  gRecordedDraws = n;
  for (GLsizei i = 0; i < n && i < 4; ++i) {
    gRecordedCounts[i] = counts[i];
    gRecordedOffsets[i] = reinterpret_cast<uintptr_t>(offsets[i]);
  }
}

TEST_F(PipelineGlTest, RecordedMultiDrawKeepsItsCountsAfterTheCallerOverwritesThem) {
  RenderContext& context = ReadyMainContext();
  GlCallCounter::Install();
  GlCallCounter::Table().MultiDrawElements = &RecordMultiDraw;
  gRecordedDraws = -1;
  int32_t counts[3] = {3, 6, 9};
  uint64_t offsets[3] = {0, 6, 18};
  std::thread recorder([&] {
    context.MultiDrawElements(GL_TRIANGLES, counts, offsets, 3, GL_UNSIGNED_SHORT);
    counts[0] = counts[1] = counts[2] = 0;  // the caller reuses its arrays at once
    offsets[0] = offsets[1] = offsets[2] = 99;
  });
  recorder.join();
  EXPECT_EQ(gRecordedDraws, -1) << "queued for the owning thread";
  context.BeginFrame();
  ASSERT_EQ(gRecordedDraws, 3);
  EXPECT_EQ(gRecordedCounts[2], 9);
  EXPECT_EQ(gRecordedOffsets[1], 6u);
  context.EndFrame();

  // On the owning thread it draws from the caller's arrays at once.
  gRecordedDraws = -1;
  int32_t direct[1] = {3};
  uint64_t directOffsets[1] = {0};
  context.MultiDrawElements(GL_TRIANGLES, direct, directOffsets, 1, GL_UNSIGNED_SHORT);
  EXPECT_EQ(gRecordedDraws, 1);
  GlCallCounter::Uninstall();
}

TEST_F(PipelineGlTest, DeferredContextRecordsCopiesOfTheStateBlocks) {
  RenderContext& context = StartDeferredMainContext();
  ASSERT_TRUE(context.IsDeferred());

  PipelineState state;
  state.GetRenderState();  // blend preset 0: every channel written
  OutputState& output = state.GetOutput();
  const Viewport full{0, 0, kWidth, kHeight, 0.0f, 1.0f};
  output.SetViewports(&full, 1);

  // Before the first frame there are no frame pools: the command owns its copy.
  output.clearColours.push_back(ClearColour{0.0f, 0.0f, 1.0f, 1.0f});
  output.clearFlags = kClearColour;
  context.ApplyPipelineState(state);
  EXPECT_EQ(context.FallbackCount(), 1u);

  ASSERT_TRUE(context.BeginFrame());
  CommandFrame* frame = context.RecordingFrame();
  ASSERT_NE(frame, nullptr);
  output.clearColours.push_back(ClearColour{1.0f, 0.0f, 0.0f, 1.0f});
  output.clearFlags = kClearColour;
  context.ApplyPipelineState(state);
  EXPECT_EQ(frame->outputs.Used(), 1u);
  EXPECT_EQ(frame->renderStates.Used(), 1u);
  EXPECT_EQ(output.clearFlags, 0u) << "the request is consumed at once on the calling side";
  // The caller changes its blocks before the frame runs; the recorded copy stays.
  state.GetRenderState().blend = &DefaultRenderStates::Get().blend[7];
  output.clearColours.push_back(ClearColour{0.0f, 1.0f, 0.0f, 1.0f});
  const size_t before = frame->commands.size();
  {
    ScopedRenderState scope(context);
    context.SetBlendState(DefaultRenderStates::Get().blend[8]);
  }
  EXPECT_EQ(frame->commands.size() - before, 4u) << "one blend, then the three restores";
  EXPECT_EQ(context.requestedBlend, BlendState{});
  std::vector<uint8_t> pixel;
  uint8_t writeMask = 0;
  context.Submit([&pixel, &writeMask](RenderContext& c) {
    pixel.assign(4, 0);
    Gl().ReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    writeMask = c.cache.blend.writeMask;
  });
  context.EndFrame();
  context.BeginFrame();
  context.EndFrame();
  EXPECT_EQ(pixel, (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(writeMask, 15);
  context.Finish();
  state.Release();
}

// ---------------------------------------------------------------- fallbacks

constexpr const char* kQuadChildVariable = "HLX_PIPELINE_QUAD_CHILD";

TEST_F(PipelineGlTest, TexturedQuadChild) {
  if (std::getenv(kQuadChildVariable) == nullptr) GTEST_SKIP() << "runs as the child of the fallback test";
  RenderContext& context = ReadyMainContext();
  ASSERT_TRUE(context.BeginFrame());
  ShaderProgram program("quad");
  ASSERT_TRUE(program.InitFromSource(QuadVertexText(), QuadFragmentText(), kQuadAttributes, 2, 0)) << program.infoLog;
  // Four texels of different colours and alphas.
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 64, 255, 255, 255, 192};
  GlTexture2D texture;
  TextureDesc desc;
  desc.width = 2;
  desc.height = 2;
  desc.format = 7;
  desc.levels = 1;
  MipLevelData level{texels, sizeof texels, 0};
  ASSERT_TRUE(texture.AllocateLevels(desc, &level, sizeof texels));

  const float quad[20] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1, 1, 0, 1, 1, -1, 1, 0, 0, 1};
  const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
  VertexBuffer vertices;
  ASSERT_TRUE(GpuBuffer::Create(vertices, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, sizeof quad, 0, quad));
  IndexBuffer indices;
  ASSERT_TRUE(
      GpuBuffer::Create(indices, kGlElementArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, sizeof corners, 0, corners));
  indices.indexType = GL_UNSIGNED_SHORT;
  VertexLayout layout;
  layout.SetAttributes(GetStaticVertexLists().positionTexCoord, 2);

  PipelineState state;
  state.GetVertexInput().SetVertexBuffer(&layout, &vertices);
  state.GetVertexInput().SetIndexBuffer(&indices);
  RenderStateBlock& block = state.GetRenderState();
  block.program = &program;
  block.blend = &DefaultRenderStates::Get().blend[2];
  block.depthStencil = &DefaultRenderStates::Get().depthStencil[6];
  block.raster = &DefaultRenderStates::Get().raster[3];
  block.AddTextureBinding(0, &texture, program.FindUniform(Input(ShaderInput::sTexture)),
                          &GetSamplerPreset(kPresetPointClamp), 0);
  OutputState& output = state.GetOutput();
  const Viewport full{0, 0, kWidth, kHeight, 0.0f, 1.0f};
  output.SetViewports(&full, 1);
  output.clearColours.push_back(ClearColour{0.0f, 0.0f, 1.0f, 1.0f});
  output.clearFlags = kClearColour;
  program.SetUniformVector4(Input(ShaderInput::uTint), 1.0f, 1.0f, 1.0f, 1.0f);
  context.DrawIndexed(state, 0, 6);
  context.DrawIndexed(state, 0, 6);  // blends over the first draw
  glFinish();
  const RenderDevice& d = *device;
  std::printf("vao=%d\nsync=%d\npbo=%d\nubo=%d\n", d.capabilities.hasVertexArrayObjects, d.capabilities.hasSyncObjects,
              d.capabilities.hasPixelBufferObjects, d.capabilities.hasUniformBuffers);
  for (int y : {16, 48}) {
    for (int x : {16, 48}) {
      const std::vector<uint8_t> p = ReadPixel(x, y);
      std::printf("pixel%d_%d=%d.%d.%d.%d\n", x, y, p[0], p[1], p[2], p[3]);
    }
  }
  std::fflush(stdout);
  state.Release();
  VertexBuffer::Release(vertices);
  IndexBuffer::Release(indices);
  context.SetProgram(nullptr);
}

std::map<std::string, std::string> RunQuadChild(const std::string& environment) {
  return RunChildTest(environment, kQuadChildVariable, "PipelineGlTest.TexturedQuadChild");
}

TEST(PipelineFallbacks, QuadReadsBackTheSameWithoutTheExtensions) {
  const auto full = RunQuadChild("HLX_UNUSED=0");
  // Version 2.1: vertex arrays and uniform buffers otherwise follow from 3.x.
  const auto reduced = RunQuadChild(
      "MESA_GL_VERSION_OVERRIDE=2.1 MESA_EXTENSION_OVERRIDE='-GL_ARB_vertex_array_object -GL_ARB_sync "
      "-GL_ARB_pixel_buffer_object -GL_ARB_uniform_buffer_object'");
  ASSERT_FALSE(full.empty()) << "the child reported nothing";
  ASSERT_FALSE(reduced.empty()) << "the reduced child reported nothing";
  EXPECT_EQ(full.at("vao"), "1");
  EXPECT_EQ(reduced.at("vao"), "0");
  EXPECT_EQ(reduced.at("sync"), "0");
  // Pixel-buffer objects are core from GL 2.1, the lowest version the test
  // context can ask for, so the reduced child keeps them.
  EXPECT_EQ(reduced.at("ubo"), "0");
  for (const char* key : {"pixel16_16", "pixel48_16", "pixel16_48", "pixel48_48"}) {
    ASSERT_EQ(full.count(key), 1u) << key;
    EXPECT_EQ(full.at(key), reduced.at(key)) << key;
  }
  // The texture reached the screen: red opaque in one corner, blended blue elsewhere.
  EXPECT_EQ(full.at("pixel16_16"), "255.0.0.255");
  EXPECT_NE(full.at("pixel48_16"), full.at("pixel16_48"));
}

}  // namespace
}  // namespace hlx::test
