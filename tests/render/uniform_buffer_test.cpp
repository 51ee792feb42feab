// Uniform buffers on a real GL context (Mesa): writes only when the bytes
// changed, release, and the same tinted quad drawn through a uniform block
// with GL uniform buffers and, with the extension hidden, through the
// block's members set as plain uniforms.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GlTestSupport.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/UniformBuffer.h"
#include "render/resources/VertexLayout.h"
#include "render/shaders/ShaderInputNames.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSourceStream.h"

namespace hlx::test {
namespace {

using UniformBufferTest = GlTest;

// Adds up the three GL calls that can carry the bytes, so the tests hold whichever way the buffer
// chooses to write.
uint64_t Uploads() {
  return GlCallCounter::Count(GlFunctionId::MapBufferRange) + GlCallCounter::Count(GlFunctionId::MapBuffer) +
         GlCallCounter::Count(GlFunctionId::BufferSubData);
}

// Reads what GL really holds, not the client-side copy. It needs the context current on the
// calling thread and leaves no uniform buffer bound.
std::vector<uint8_t> GlBytes(uint32_t name, size_t size) {
  std::vector<uint8_t> bytes(size, 0);
  glBindBuffer(GL_UNIFORM_BUFFER, name);
  glGetBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(size), bytes.data());
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  return bytes;
}

TEST_F(UniformBufferTest, EqualBytesAreNotWrittenChangedBytesOnceAndReleaseFreesAll) {
  ReadyMainContext();
  if (!device->capabilities.hasUniformBuffers) GTEST_SKIP() << "no uniform buffers";
  std::vector<uint8_t> first(32);
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(i);
  UniformBuffer buffer;
  // The fourth argument asks for a client-side copy of the bytes; later updates are compared with
  // that copy, so GL need not be read back.
  ASSERT_TRUE(UniformBuffer::Create(buffer, 32, first.data(), true, nullptr, 0));
  ASSERT_NE(buffer.name, 0u);
  EXPECT_FALSE(buffer.clientOnly);
  EXPECT_EQ(buffer.copy, first);

  // Counting starts after creation, so the calls that made the buffer do not enter the totals.
  GlCallCounter::Install();
  UniformBuffer::UpdateIfChanged(buffer, 32, first.data());
  EXPECT_EQ(GlCallCounter::Total(), 0u) << "equal bytes: no GL call";
  std::vector<uint8_t> second = first;
  // One differing byte out of 32 is enough to cause a write. Repeating the same update afterwards
  // must cost nothing, which shows that the write refreshed the copy too.
  second[17] = 200;
  UniformBuffer::UpdateIfChanged(buffer, 32, second.data());
  EXPECT_EQ(Uploads(), 1u);
  GlCallCounter::Reset();
  UniformBuffer::UpdateIfChanged(buffer, 32, second.data());
  EXPECT_EQ(GlCallCounter::Total(), 0u);
  std::vector<uint8_t> longer(64, 7);
  UniformBuffer::UpdateIfChanged(buffer, 64, longer.data());
  EXPECT_EQ(GlCallCounter::Total(), 0u) << "longer than the buffer: refused";
  GlCallCounter::Uninstall();
  // The refused 64-byte update must have left both sides alone: GL and the copy still hold the
  // second set of bytes.
  EXPECT_EQ(GlBytes(buffer.name, 32), second);
  EXPECT_EQ(buffer.copy, second);

  // Without a kept copy every write goes to GL.
  UniformBuffer plain;
  ASSERT_TRUE(UniformBuffer::Create(plain, 16, nullptr, false, nullptr, 0));
  EXPECT_EQ(GlBytes(plain.name, 16), std::vector<uint8_t>(16, 0)) << "no data: zeros";
  GlCallCounter::Install();
  // The two updates are identical, but with no copy to compare against neither can be skipped,
  // hence two uploads.
  UniformBuffer::UpdateIfChanged(plain, 16, first.data());
  UniformBuffer::UpdateIfChanged(plain, 16, first.data());
  EXPECT_EQ(Uploads(), 2u);
  GlCallCounter::Uninstall();

  // Release sets the name to 0, so it is saved here to ask GL afterwards whether the buffer object
  // is gone.
  const uint32_t name = buffer.name;
  UniformBuffer::Release(buffer);
  EXPECT_EQ(buffer.name, 0u);
  EXPECT_EQ(buffer.size, 0u);
  EXPECT_EQ(buffer.capacity, 0u);
  EXPECT_FALSE(buffer.mapped);
  EXPECT_TRUE(buffer.copy.empty());
  EXPECT_EQ(buffer.copy.capacity(), 0u) << "the copy is freed";
  EXPECT_EQ(glIsBuffer(name), GL_FALSE);
  GlCallCounter::Install();
  UniformBuffer::UpdateIfChanged(buffer, 16, first.data());
  UniformBuffer::Release(buffer);
  EXPECT_EQ(GlCallCounter::Total(), 0u) << "a released buffer does nothing";
  GlCallCounter::Uninstall();
  UniformBuffer::Release(plain);
  // Nothing to make.
  EXPECT_FALSE(UniformBuffer::Create(buffer, 0, nullptr, true, nullptr, 0));
}

// Here this thread only records, and GL belongs to the render thread. Anything that asks GL
// directly therefore goes through a closure run over there, while the update and the release are
// called from this side.
TEST_F(UniformBufferTest, ARecordingThreadHandsItsWriteToTheRenderThread) {
  RenderContext& context = StartDeferredMainContext();
  const std::vector<uint8_t> first(16, 1);
  std::vector<uint8_t> second(16, 1);
  second[3] = 9;
  UniformBuffer buffer;
  bool made = false;
  RenderCommandClosure create;
  MakeRenderClosure(create, [&](RenderContext&) {
    made = UniformBuffer::Create(buffer, 16, first.data(), true, nullptr, 0) && !buffer.clientOnly;
  });
  // The call has to wait for the closure, because the result is read on the very next line and the
  // closure refers to locals of this test.
  context.RunOnRenderThread(create, true);
  if (!made) {
    // The skip macro returns from the test at once, so the render thread has to be stopped before
    // it.
    context.StopRenderThread();
    GTEST_SKIP() << "no uniform buffers";
  }
  ASSERT_TRUE(context.BeginFrame());
  UniformBuffer::UpdateIfChanged(buffer, 16, second.data());
  context.EndFrame();
  // The recorded write must have run before GL is asked for the bytes; the copy on this side is
  // checked separately.
  context.Finish();
  EXPECT_EQ(buffer.copy, second) << "the recording side's copy";
  std::vector<uint8_t> back;
  RenderCommandClosure read;
  MakeRenderClosure(read, [&](RenderContext&) { back = GlBytes(buffer.name, 16); });
  context.RunOnRenderThread(read, true);
  EXPECT_EQ(back, second);
  const uint32_t name = buffer.name;
  // The name is cleared at once on this side, but the GL object lives until the recorded deletion
  // is executed, so a finish has to come before the check.
  UniformBuffer::Release(buffer);
  EXPECT_EQ(buffer.name, 0u);
  context.Finish();
  // Starts as true so that a check which never ran would fail the test instead of passing it.
  GLboolean still = GL_TRUE;
  RenderCommandClosure check;
  MakeRenderClosure(check, [&](RenderContext&) { still = glIsBuffer(name); });
  context.RunOnRenderThread(check, true);
  EXPECT_EQ(still, GL_FALSE) << "the recorded deletion ran";
  context.StopRenderThread();
}

// ---------------------------------------------------------------- fallback

constexpr const char* kChildVariable = "HLX_UNIFORM_BLOCK_CHILD";

// The macros around the members let one text serve both as a uniform block and as plain uniforms.
// The order of the members has to agree with the offsets given to the buffer: the matrix first,
// the tint at byte 64.
std::string TintFragmentText() {
  ShaderSourceStream stream(kFragmentStage);
  stream << "UNIFORM_BUFFER_BEGIN(TintBlock)\nuniform mat4 uModelMatrix;\nuniform vec4 uTint;\nUNIFORM_BUFFER_END\n"
            "void main() { gl_FragColor = uModelMatrix * uTint; }\n";
  return stream.str();
}

const char* const kAttributes[] = {"aPos", "aTexCoord"};

// Does the drawing for the fallback test in a process of its own, since Mesa takes its overrides
// from the environment when GL starts up. In an ordinary run the variable is not set and the test
// skips itself. Its results leave as key=value lines on standard output.
TEST_F(UniformBufferTest, TintedQuadChild) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs as the child of the fallback test";
  RenderContext& context = ReadyMainContext();
  ASSERT_TRUE(context.BeginFrame());
  ShaderProgram program("tint");
  ASSERT_TRUE(program.InitFromSource(QuadVertexText(), TintFragmentText(), kAttributes, 2, 0)) << program.infoLog;
  // Four corners of five floats each, position then texture coordinate; they span -1 to 1, so the
  // quad covers the whole viewport and the pixel read later is surely inside it.
  const float quad[20] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1, 1, 0, 1, 1, -1, 1, 0, 0, 1};
  const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
  VertexBuffer vertices;
  ASSERT_TRUE(CreateVertexBuffer(vertices, sizeof quad, quad));
  IndexBuffer indices;
  ASSERT_TRUE(CreateIndexBuffer(indices, sizeof corners, corners, GL_UNSIGNED_SHORT));
  VertexLayout layout;
  layout.SetAttributes(GetStaticVertexLists().positionTexCoord, 2);

  // A matrix (a swap of red and green) and the tint after it (std140 offset 64).
  static const UniformMember kMembers[] = {{&Input(ShaderInput::uModelMatrix), 0, 1},
                                           {&Input(ShaderInput::uTint), 64, 1}};
  // Twenty floats, 80 bytes: four matrix columns, then the tint (0, 1, 0, 1). The product is the
  // second column plus the fourth, (1, 0, 0, 1), so a green tint must come out red. A draw that
  // ignored the matrix would show green.
  float block[20] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 1};
  UniformBuffer tint;
  ASSERT_TRUE(UniformBuffer::Create(tint, sizeof block, block, true, kMembers, 2));

  PipelineState state;
  state.GetVertexInput().SetVertexBuffer(&layout, &vertices);
  state.GetVertexInput().SetIndexBuffer(&indices);
  RenderStateBlock& rs = state.GetRenderState();
  rs.program = &program;
  rs.depthStencil = &DefaultRenderStates::Get().depthStencil[6];
  rs.raster = &DefaultRenderStates::Get().raster[3];
  rs.uniformBuffers.push_back(UniformBufferBinding{0, &tint});
  const Viewport full{0, 0, kWidth, kHeight, 0.0f, 1.0f};
  state.GetOutput().SetViewports(&full, 1);
  context.DrawIndexed(state, 0, 6);
  glFinish();
  const std::vector<uint8_t> first = ReadPixel(32, 32);
  // The tint becomes (1, 0, 0, 1), which the matrix turns into green. Nothing else changes between
  // the draws, so a different second pixel can only come from the updated block.
  block[16] = 1.0f;
  block[17] = 0.0f;
  UniformBuffer::UpdateIfChanged(tint, sizeof block, block);
  context.DrawIndexed(state, 0, 6);
  glFinish();
  const std::vector<uint8_t> second = ReadPixel(32, 32);
  // The parent looks these names up by their exact spelling, so both sides have to change
  // together.
  std::printf("ubo=%d\nnamed=%d\nclientOnly=%d\nskipped=%d\n", device->capabilities.hasUniformBuffers ? 1 : 0,
              tint.name != 0 ? 1 : 0, tint.clientOnly ? 1 : 0, context.skipDraw ? 1 : 0);
  std::printf("first=%d.%d.%d.%d\nsecond=%d.%d.%d.%d\n", first[0], first[1], first[2], first[3], second[0], second[1],
              second[2], second[3]);
  // Flushed before the cleanup, so that the report is out even if something below goes wrong.
  std::fflush(stdout);
  state.Release();
  UniformBuffer::Release(tint);
  VertexBuffer::Release(vertices);
  IndexBuffer::Release(indices);
  // The program is a local of this test, so the context lets go of it before it is destroyed.
  context.SetProgram(nullptr);
}

// The filter has to match the suite and test names as written in the macro; the suite takes the
// alias's name, not that of the fixture class behind it.
std::map<std::string, std::string> RunTintChild(const std::string& environment) {
  return RunChildTest(environment, kChildVariable, "UniformBufferTest.TintedQuadChild");
}

TEST(UniformBufferFallback, ABlockDrawsTheSameAsPlainUniformsWithoutUniformBuffers) {
  const auto full = RunTintChild("HLX_UNUSED=0");
  // Both overrides are needed: uniform buffers are core from GL 3.1 on, so hiding the extension
  // alone would not rule them out.
  const auto reduced =
      RunTintChild("MESA_GL_VERSION_OVERRIDE=2.1 MESA_EXTENSION_OVERRIDE='-GL_ARB_uniform_buffer_object'");
  // An empty report stops the test here, before the lookups below, which throw on a missing key.
  ASSERT_FALSE(full.empty()) << "the child reported nothing";
  ASSERT_FALSE(reduced.empty()) << "the reduced child reported nothing";
  EXPECT_EQ(full.at("ubo"), "1");
  EXPECT_EQ(full.at("named"), "1");
  EXPECT_EQ(full.at("clientOnly"), "0");
  // Without the feature the block has no GL name and lives only in client memory, yet it must give
  // the same two colours.
  EXPECT_EQ(reduced.at("ubo"), "0");
  EXPECT_EQ(reduced.at("named"), "0");
  EXPECT_EQ(reduced.at("clientOnly"), "1");
  for (const auto* fields : {&full, &reduced}) {
    EXPECT_EQ(fields->at("skipped"), "0");
    EXPECT_EQ(fields->at("first"), "255.0.0.255") << "green tint through the swapping matrix";
    EXPECT_EQ(fields->at("second"), "0.255.0.255") << "the changed block reached the program";
  }
}

}  // namespace
}  // namespace hlx::test
