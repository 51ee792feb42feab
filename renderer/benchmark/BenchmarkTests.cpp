/*
 * Runs five GPU workloads into an off-screen target and adds up their timings. BenchmarkTestSet
 * owns that target and the two shared programs, and Create lends both to each test, so
 * RecreateTarget has to come first. A test makes its buffers, textures and own programs in
 * CreateResources; its Draw fills a PipelineState through SetUpDraw, sets uniforms and issues the
 * calls, or returns early when something it needs is absent. Accumulate then turns frame times
 * into a record and a running or done state. On a device loss the objects are released and later
 * made again in place.
 */
#include "renderer/benchmark/BenchmarkTests.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/hash/HashFnv1.h"
#include "core/math/Matrix.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/resources/RendererConstants.h"
#include "render/shaders/ShaderInputNames.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/textures/RenderTarget.h"
#include "render/views/ViewMatrices.h"
#include "renderer/benchmark/BenchmarkSphere.h"

namespace hlx {

namespace {

constexpr uint32_t kFloat2 = 1;
constexpr uint32_t kFloat3 = 2;
constexpr uint32_t kFloat4 = 3;
// Bytes per vertex. The coloured one is a position (12) and a colour (16). The textured one is a
// position (12), four coordinate pairs (32), four blend weights (16) and a colour (16), so its
// parts start at 0, 12, 44 and 60.
constexpr int32_t kColourStride = 28;
constexpr int32_t kTexturedStride = 76;
// These factors suit a rand() that reaches 2^31 - 1: a result of 2^30 times the first gives 10,
// which the draws shift by -10 to the middle of their range.
constexpr float kRandToOffset = 9.313226e-9f;  // 20 / 2^31
constexpr float kRandToDepth = 4.656613e-9f;   // 10 / 2^31
constexpr float kRandToUnit = 4.656613e-10f;   // 2^-31

// The shared presets by their labels: D1..D8, R1..R5 and B1..B13 are the
// depth, raster and blend presets 0 onwards.
const DepthStencilState& DepthPreset(int label) { return DefaultRenderStates::Get().depthStencil[label - 1]; }
const RasterState& RasterPreset(int label) { return DefaultRenderStates::Get().raster[label - 1]; }
const BlendState& BlendPreset(int label) { return DefaultRenderStates::Get().blend[label - 1]; }

// Null until there is a device, so creation and draw code asks again each time instead of keeping
// the pointer.
RenderContext* BenchmarkContext() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->MainContext() : nullptr;
}

void SetMatrix(ShaderProgram& program, const char* name, const Matrix& matrix) {
  program.SetUniformMatrix4ArrayAt(RenderContext::FindUniform(program, name), 1, matrix.m);
}

// Writes only elements 12 to 14, the translation in column order; the others stay as Matrix's
// default constructor leaves them.
Matrix Translation(float x, float y, float z) {
  Matrix m;
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// The tests' camera: from (0, 0, -15) toward the origin, 90 degrees
// vertically at 4:3, near about 0.001 and far about 1000.
Matrix SphereCameraViewProjection() {
  // Clip depth runs from 0 to w here. A point 15 units ahead gets z = 15 * 1.000001 - 0.001 =
  // 14.999 and w = 15; at 0.001 the depth is about 0, and at 1000 z equals w. The 0.75 is the
  // inverse of the 4:3 aspect.
  Matrix view;
  LookAtMatrix(view, Vector3(0.0f, 0.0f, -15.0f), Vector3(0.0f, 0.0f, 0.0f), kRendererAxisY, 1.0f);
  Matrix projection;
  const float columns[16] = {0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.000001f, 1, 0, 0, -0.001f, 0};
  std::memcpy(projection.m, columns, sizeof columns);
  ViewMatrices matrices;
  ViewMatrices::FromViewProjection(matrices, view, projection);
  return matrices.viewProjection;
}

Matrix IdentityViewProjection() {
  ViewMatrices matrices;
  ViewMatrices::FromViewProjection(matrices, Matrix::kIdentity, Matrix::kIdentity);
  return matrices.viewProjection;
}

// The attribute declarations are generated from the same list that is given to the program, so
// shader names and vertex layout cannot drift apart. The list follows the order of the data in the
// vertex. The result is only that of starting the build; Usable asks at draw time whether the
// program has linked.
bool BuildProgram(ShaderProgram& program, const char* name, const std::vector<VertexAttribute>& attributes,
                  const std::string& vertexBody, const std::string& fragmentBody) {
  ShaderSourceStream vertex(kVertexStage);
  for (const VertexAttribute& a : attributes) {
    const char* type = a.format == kFloat2 ? "vec2" : a.format == kFloat3 ? "vec3" : "vec4";
    vertex << "attribute " << type << " " << a.name << ";\n";
  }
  vertex << vertexBody;
  ShaderSourceStream fragment(kFragmentStage);
  fragment << fragmentBody;
  program.name = name;
  return program.InitFromSourceAsync(vertex.str(), fragment.str(), attributes.data(),
                                     static_cast<uint32_t>(attributes.size()));
}

VertexAttribute Attribute(const char* name, uint32_t format) {
  VertexAttribute entry;
  VertexAttribute::Init(entry, 0, name, format, 0, 0, 0);
  return entry;
}

// Put in front of the vertex shader bodies. The draw methods look both uniforms up by these exact
// names, so a rename has to reach them too.
const char* kMatrices = "uniform mat4 uWorldMat;\nuniform mat4 uViewProjMat;\n";

// Gives null for a program that is not linked at this moment. The draws then skip their work for
// that frame and ask again on the next one.
ShaderProgram* Usable(ShaderProgram& program) {
  if (!program.PrepareForUse() || program.State() != ShaderProgram::kLinked) return nullptr;
  return &program;
}

}  // namespace

// ---- programs -------------------------------------------------------------

BenchmarkPrograms::BenchmarkPrograms() : DeviceResource(1) {}

BenchmarkPrograms::~BenchmarkPrograms() { ReleaseGpuObjects(); }

bool BenchmarkPrograms::Build() {
  const std::vector<VertexAttribute> colour = {Attribute("aPos", kFloat3), Attribute("aColour", kFloat4)};
  // The two builds are kept as separate results, so a failure of the first does not stop the
  // second from being tried.
  const bool colourOk =
      BuildProgram(colour_, "BENCHMARK_COLOUR", colour,
                   std::string(kMatrices) +
                       "out vec4 vColour;\nvoid main()\n{\n"
                       "    gl_Position = uViewProjMat * uWorldMat * vec4(aPos, 1.0);\n    vColour = aColour;\n}\n",
                   "in vec4 vColour;\nvoid main()\n{\n    gl_FragColor = vColour;\n}\n");
  const std::vector<VertexAttribute> textured = {
      Attribute("aPos", kFloat3),       Attribute("aTexCoord0", kFloat2),       Attribute("aTexCoord1", kFloat2),
      Attribute("aTexCoord2", kFloat2), Attribute("aTexCoord3", kFloat2),       Attribute("aTexBlendWeights", kFloat4),
      Attribute("aColour", kFloat4)};
  // The fragment shader adds four texels by weight and multiplies the sum by the vertex colour.
  // With the 0.25 weights of BuildVertices, four equal textures give back their own colour, while
  // all four still have to be sampled.
  const bool texturedOk = BuildProgram(
      textured_, "BENCHMARK_TEXTURED", textured,
      std::string(kMatrices) +
          "out vec2 vTexCoord0;\nout vec2 vTexCoord1;\nout vec2 vTexCoord2;\nout vec2 vTexCoord3;\n"
          "out vec4 vWeights;\nout vec4 vColour;\nvoid main()\n{\n"
          "    gl_Position = uViewProjMat * uWorldMat * vec4(aPos, 1.0);\n"
          "    vTexCoord0 = aTexCoord0;\n    vTexCoord1 = aTexCoord1;\n    vTexCoord2 = aTexCoord2;\n"
          "    vTexCoord3 = aTexCoord3;\n    vWeights = aTexBlendWeights;\n    vColour = aColour;\n}\n",
      "uniform sampler2D sTexture0;\nuniform sampler2D sTexture1;\nuniform sampler2D sTexture2;\n"
      "uniform sampler2D sTexture3;\nin vec2 vTexCoord0;\nin vec2 vTexCoord1;\nin vec2 vTexCoord2;\n"
      "in vec2 vTexCoord3;\nin vec4 vWeights;\nin vec4 vColour;\nvoid main()\n{\n"
      "    vec4 texel = texture2D(sTexture0, vTexCoord0) * vWeights.x + texture2D(sTexture1, vTexCoord1) * vWeights.y\n"
      "               + texture2D(sTexture2, vTexCoord2) * vWeights.z + texture2D(sTexture3, vTexCoord3) * vWeights.w;\n"
      "    gl_FragColor = texel * vColour;\n}\n");
  // Set even when a build failed, because ReleaseGpuObjects does nothing without it and a
  // half-built pair still has to be released.
  built_ = true;
  return colourOk && texturedOk;
}

void BenchmarkPrograms::ReleaseGpuObjects() {
  // Programs that were never built have nothing to release (and no GL
  // context may exist to ask).
  if (!built_) return;
  built_ = false;
  colour_.Release();
  textured_.Release();
}

// The programs stay the same objects across a reset, so the reference each test holds remains
// valid. The result of the rebuild is not passed on; a program that failed shows up as null from
// Colour or Textured.
void BenchmarkPrograms::OnDeviceReset(int32_t phase) {
  if (phase == 0) {
    ReleaseGpuObjects();
  } else if (phase == 1) {
    Build();
  }
}

ShaderProgram* BenchmarkPrograms::Colour() { return Usable(colour_); }
ShaderProgram* BenchmarkPrograms::Textured() { return Usable(textured_); }

// ---- the common base ------------------------------------------------------

BenchmarkTest::BenchmarkTest(int32_t testId, BenchmarkTestHost& host, BenchmarkPrograms& programs)
    : DeviceResource(1), id(testId), host_(host), programs_(programs) {}

BenchmarkTest::~BenchmarkTest() = default;

int32_t BenchmarkTest::Accumulate(BenchmarkRecord& record, float frameSeconds, float drawSeconds) {
  record.name = id;
  // Compares the time gathered before this frame, so the test ends one call after the limit is
  // passed. With a duration of 5 s and 4.99 s elapsed, a frame of 0.02 s still reports running and
  // leaves 5.01 s; the next call reports done.
  state = static_cast<float>(durationSeconds) <= record.elapsed ? kStateDone : kStateRunning;
  record.state = state;
  record.drawSeconds += drawSeconds;
  const float rate = host_.FrameRate();
  // Converting a float outside the int32_t range is undefined, so NaN, infinities and anything
  // from 2^31 upwards become 0. The upper bound is exclusive because 2^31 is exact as a float but
  // one too large for the integer.
  record.frameRate = std::isfinite(rate) && rate > -2147483648.0f && rate < 2147483648.0f ? static_cast<int32_t>(rate) : 0;
  // An overlong frame, such as a hitch, is counted but its time is left out of the elapsed total.
  // Once kMaxSkippedFrames is reached, long frames add their time as well; otherwise a device on
  // which every frame is slow would never finish the test.
  if (frameSeconds > kSkippedFrameSeconds && record.skippedFrames < kMaxSkippedFrames) {
    record.skippedFrames += 1;
  } else {
    record.elapsed += frameSeconds;
  }
  return state;
}

void BenchmarkTest::ReleaseResources() {
  ReleaseBuffers();
  ReleaseTextures();
}

// Event 0 has to arrive before event 1. CreateResources keeps whatever still has a GL name, so
// without the release it would take the lost device's objects for usable ones.
void BenchmarkTest::OnDeviceEvent(int32_t event) {
  if (event == 0) {
    ReleaseResources();
  } else if (event == 1) {
    CreateResources();
  }
}

// The parameter `state` hides the test's own `state` member, which holds running or done. The
// presets and the program are stored by address and must outlive the caller's use of the pipeline
// state. Viewport and framebuffer default to the shared target; StateChangeTest replaces both
// afterwards.
void BenchmarkTest::SetUpDraw(PipelineState& state, ShaderProgram& program, const DepthStencilState& depth,
                              const BlendState& blend, const RasterState& raster, bool indexed) {
  VertexInputState& input = state.GetVertexInput();
  input.SetVertexBuffer(&program.layout, &vertexBuffer);
  if (indexed) input.SetIndexBuffer(&indexBuffer);
  RenderStateBlock& render = state.GetRenderState();
  render.depthStencil = &depth;
  render.blend = &blend;
  render.raster = &raster;
  render.program = &program;
  OutputState& output = state.GetOutput();
  const Viewport viewport{0, 0, viewportWidth, viewportHeight, 0.0f, 1.0f};
  output.SetViewports(&viewport, 1);
  output.framebuffer = target;
}

// Makes both buffers or neither. The stride and counts are set only on success, and the draws read
// a count of 0 as nothing to draw. `vertices` must hold kSphereVertexCount vertices of `stride`
// bytes, as the indices reach up to the last one.
bool BenchmarkTest::CreateSphereBuffers(const std::vector<uint8_t>& vertices, int32_t stride) {
  if (BenchmarkContext() == nullptr) return false;
  std::vector<uint32_t> indices(kSphereIndexCount);
  GenerateSphereIndices(indices.data());
  const bool vertexOk = GpuBuffer::Create(vertexBuffer, GL_ARRAY_BUFFER, GL_STATIC_DRAW, GL_STATIC_DRAW,
                                          static_cast<uint32_t>(vertices.size()), 0, vertices.data());
  const bool indexOk = CreateIndexBuffer(indexBuffer, static_cast<uint32_t>(indices.size() * sizeof(uint32_t)),
                                         indices.data(), GL_UNSIGNED_INT);
  if (vertexOk && indexOk) {
    vertexStride = stride;
    vertexCount = static_cast<int32_t>(kSphereVertexCount);
    indexCount = static_cast<int32_t>(kSphereIndexCount);
    return true;
  }
  ReleaseBuffers();
  return false;
}

// The counts are cleared along with the buffers, since they are what the draws test before issuing
// a call. The name checks let this run when only one buffer, or none, was made.
void BenchmarkTest::ReleaseBuffers() {
  vertexStride = 0;
  vertexCount = 0;
  indexCount = 0;
  if (indexBuffer.name != 0) IndexBuffer::Release(indexBuffer);
  if (vertexBuffer.name != 0) VertexBuffer::Release(vertexBuffer);
}

void BenchmarkTest::ReleaseTextures() {
  for (GlTexture2D& texture : textures) GlTexture::Release(texture);
}

// ---- fill rate ----------------------------------------------------------------

bool FillRateTest::CreateResources() {
  // Four corners of a triangle strip, top left, top right, bottom left, bottom right, each a
  // position and then a colour with alpha 0.1. At -1 and 1 they span the whole of clip space, as
  // FillRateTest::Draw uses identity matrices.
  static constexpr float kVertices[28] = {
      -1.0f, 1.0f,  0.0f, 1.0f, 1.0f, 0.0f, 0.1f,  //
      1.0f,  1.0f,  0.0f, 1.0f, 1.0f, 1.0f, 0.1f,  //
      -1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.1f,  //
      1.0f,  -1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.1f,
  };
  if (vertexBuffer.name != 0) return true;
  if (BenchmarkContext() == nullptr) return false;
  if (!GpuBuffer::Create(vertexBuffer, GL_ARRAY_BUFFER, GL_STATIC_DRAW, GL_STATIC_DRAW, sizeof kVertices, 0,
                         kVertices)) {
    return false;
  }
  vertexStride = kColourStride;
  vertexCount = 4;
  return true;
}

void FillRateTest::Draw(uint64_t) {
  RenderContext* context = BenchmarkContext();
  ShaderProgram* program = programs_.Colour();
  if (context == nullptr || program == nullptr || vertexCount == 0) return;
  PipelineState state;
  SetUpDraw(state, *program, DepthPreset(6), BlendPreset(3), RasterPreset(1), false);
  SetMatrix(*program, "uViewProjMat", IdentityViewProjection());
  // Each pass covers the full viewport, so the pixel load is kQuads times width times height: 10
  // quads on a 1000 by 1000 viewport would be 10 million pixels.
  for (int32_t quad = 0; quad < kQuads; ++quad) {
    SetMatrix(*program, "uWorldMat", Matrix::kIdentity);
    context->ApplyPipelineState(state);
    context->DrawArrays(GL_TRIANGLE_STRIP, 4);
  }
  state.Release();
}

// ---- shader arithmetic ----------------------------------------------------------

bool ShaderAluTest::CreateResources() {
  // The vertex buffer can stand for everything here: it is made after the program was built, and
  // any failure on the way releases all of it. A non-zero name therefore means that program and
  // sphere are both present.
  if (vertexBuffer.name != 0) return true;
  if (BenchmarkContext() == nullptr) return false;
  const std::vector<VertexAttribute> layout = {Attribute("aPos", kFloat3)};
  if (!program) program = std::make_unique<ShaderProgram>();
  // The sphere is flattened onto the middle of the depth range so that,
  // scaled by 8, it covers the whole target: every pixel runs the loop.
  const bool programOk = BuildProgram(
      *program, "ALUPerf", layout,
      std::string(kMatrices) +
          "out vec3 vPos;\nvoid main()\n{\n    vec4 clip = uViewProjMat * uWorldMat * vec4(aPos, 1.0);\n"
          "    gl_Position = vec4(clip.xy, 0.0, clip.w);\n    vPos = aPos;\n}\n",
      "uniform float uT;\nuniform int uViewportWidth;\nuniform int uViewportHeight;\n"
      "uniform mat4 uMatA;\nuniform mat4 uMatAInv;\nin vec3 vPos;\nvoid main()\n{\n"
      "    vec2 uv = gl_FragCoord.xy / vec2(float(uViewportWidth), float(uViewportHeight));\n"
      "    vec4 v = vec4(uv, uT, 1.0);\n    float acc = 0.0;\n"
      "    for (int i = 0; i < 32; ++i)\n    {\n"
      "        v = uMatAInv * (uMatA * v);\n"
      "        acc += sin(v.x * 12.9898 + float(i)) * cos(v.y * 78.233 - acc) + sqrt(abs(v.z) + 1.0);\n"
      "        v.xyz = fract(v.xyz + vec3(0.013, 0.021, 0.034) * acc);\n    }\n"
      "    gl_FragColor = vec4(fract(acc), v.x, abs(vPos.z), 1.0);\n}\n");
  std::vector<uint8_t> vertices(uint64_t{kSphereVertexCount} * 12);
  GenerateSpherePositions(vertices.data(), nullptr, 12);
  // On failure of either part everything is dropped, so a later call starts afresh instead of
  // returning early at the vertex buffer check.
  if (programOk && CreateSphereBuffers(vertices, 12)) return true;
  ReleaseResources();
  return false;
}

void ShaderAluTest::ReleaseResources() {
  BenchmarkTest::ReleaseResources();
  program.reset();
}

void ShaderAluTest::Draw(uint64_t nowMs) {
  RenderContext* context = BenchmarkContext();
  ShaderProgram* alu = program ? Usable(*program) : nullptr;
  if (context == nullptr || alu == nullptr || indexCount == 0) return;
  PipelineState state;
  SetUpDraw(state, *alu, DepthPreset(6), BlendPreset(3), RasterPreset(1), true);
  SetMatrix(*alu, "uViewProjMat", IdentityViewProjection());
  // Name and hash describe the same uniform and have to be changed together.
  const ShaderInputName width{"uViewportWidth", HashFnv1("uViewportWidth"), 9, 0, 0};
  const ShaderInputName height{"uViewportHeight", HashFnv1("uViewportHeight"), 9, 0, 0};
  alu->SetUniformInt(width, viewportWidth);
  alu->SetUniformInt(height, viewportHeight);
  // Keeps only the fraction of a second, so uT stays in 0..1: 12345 ms becomes 0.345. The
  // subtraction is done in double because a large millisecond count would lose its fraction in a
  // float.
  const double t = static_cast<double>(nowMs) * 0.001;
  alu->SetUniformFloatAt(RenderContext::FindUniform(*alu, "uT"), static_cast<float>(t - std::floor(t)));
  // Both matrices are the identity, so the pair of products in the shader loop hands v back
  // unchanged. They are there for the arithmetic; passing them as uniforms keeps their values out
  // of the shader source.
  Matrix inverse = Matrix::kIdentity;
  inverse.Invert();
  SetMatrix(*alu, "uMatA", Matrix::kIdentity);
  SetMatrix(*alu, "uMatAInv", inverse);
  Matrix scale;
  scale.m[0] = 8.0f;
  scale.m[5] = 8.0f;
  scale.m[10] = 8.0f;
  SetMatrix(*alu, "uWorldMat", scale);
  context->DrawIndexed(state, 0, indexCount);
  state.Release();
}

// ---- state changes --------------------------------------------------------------

bool StateChangeTest::Initialise() {
  // The lists hold pointers to the shared presets and no GPU objects. ReleaseResources leaves them
  // alone, so a device reset needs only CreateResources; Shutdown is what empties them.
  depthStates = {&DepthPreset(1), &DepthPreset(3), &DepthPreset(5), &DepthPreset(6), &DepthPreset(7)};
  rasterStates = {&RasterPreset(1), &RasterPreset(2), &RasterPreset(3), &RasterPreset(4)};
  blendStates = {&BlendPreset(1), &BlendPreset(2), &BlendPreset(3), &BlendPreset(4), &BlendPreset(5), &BlendPreset(7), &BlendPreset(8), &BlendPreset(10), &BlendPreset(11), &BlendPreset(12)};
  return CreateResources();
}

void StateChangeTest::Shutdown() {
  ReleaseResources();
  depthStates.clear();
  blendStates.clear();
  rasterStates.clear();
}

// Each list is walked at its own length, so the mix changes from one iteration to the next. With 5
// depth, 10 blend and 4 raster states, iteration 7 takes depth preset 5, blend preset 10 and
// raster preset 4, and the same three come together again after 20 iterations. An empty list
// leaves its pointer null.
StateChangeTest::Iteration StateChangeTest::IterationStates(int32_t i) const {
  Iteration it{i % kTargetCount, nullptr, nullptr, nullptr};
  if (!depthStates.empty()) it.depth = depthStates[static_cast<size_t>(i) % depthStates.size()];
  if (!blendStates.empty()) it.blend = blendStates[static_cast<size_t>(i) % blendStates.size()];
  if (!rasterStates.empty()) it.raster = rasterStates[static_cast<size_t>(i) % rasterStates.size()];
  return it;
}

// The result speaks for the targets alone. If the sphere could not be made, indexCount stays 0 and
// Draw still applies its states but issues no draw call.
bool StateChangeTest::CreateResources() {
  if (vertexBuffer.name == 0) {
    std::vector<uint8_t> vertices(uint64_t{kSphereVertexCount} * kColourStride);
    GenerateSpherePositions(vertices.data(), nullptr, kColourStride);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    for (uint32_t v = 0; v < kSphereVertexCount; ++v) {
      std::memcpy(vertices.data() + uint64_t{v} * kColourStride + 12, red, sizeof red);
    }
    CreateSphereBuffers(vertices, kColourStride);
  }
  bool targetsOk = true;
  for (int32_t t = 0; t < kTargetCount; ++t) {
    // Sides double from target to target: 2, 4, 8 and so on. The viewport is set before the check
    // below, so it is filled in for targets that are kept as well.
    const int32_t size = 2 << t;
    viewports[t] = Viewport{0, 0, size, size, 0.0f, 1.0f};
    if (targets[t] && targets[t]->framebuffer.load() != 0) continue;
    if (BenchmarkContext() == nullptr) {
      targetsOk = false;
      continue;
    }
    targets[t] = MakeSharedFramebuffer();
    if (!RenderTarget::CreateRenderTarget(*targets[t], size, size, BenchmarkTestSet::kTargetFormat, 0, 0, 24,
                                      RenderTargetFlags::kDiscardContents)) {
      // Dropping the failed target lets the next call try it again.
      targets[t].reset();
      targetsOk = false;
    }
  }
  return targetsOk;
}

void StateChangeTest::ReleaseResources() {
  for (std::shared_ptr<RenderTarget>& t : targets) t.reset();
  BenchmarkTest::ReleaseResources();
}

void StateChangeTest::Draw(uint64_t) {
  RenderContext* context = BenchmarkContext();
  ShaderProgram* program = programs_.Colour();
  // Testing one list is enough for the dereferences below, as Initialise and Shutdown fill and
  // clear all three together.
  if (context == nullptr || program == nullptr || depthStates.empty()) return;
  SetMatrix(*program, "uViewProjMat", SphereCameraViewProjection());
  const int32_t worldLocation = RenderContext::FindUniform(*program, "uWorldMat");
  // `last` starts with a value the program was never given, so lastSet forces the first upload.
  // After that a matrix is sent only when its bytes differ from the previous one.
  Matrix last;
  bool lastSet = false;
  for (int32_t i = 0; i < kIterations; ++i) {
    const Iteration it = IterationStates(i);
    PipelineState state;
    SetUpDraw(state, *program, *it.depth, *it.blend, *it.raster, true);
    OutputState& output = state.GetOutput();
    // Replaces the shared target and full viewport that SetUpDraw has just put in; the two must
    // match, since both come from the same index.
    output.SetViewports(&viewports[it.target], 1);
    output.framebuffer = targets[it.target].get();
    for (int32_t d = 0; d < kDrawsPerIteration; ++d) {
      // Separate statements fix the order of the rand() calls. Written as arguments of
      // Translation, their order would be up to the compiler, and one seed could give different
      // positions.
      const int r1 = std::rand();
      const int r2 = std::rand();
      const int r3 = std::rand();
      const Matrix world = Translation(static_cast<float>(r3) * kRandToOffset - 10.0f,
                                       static_cast<float>(r2) * kRandToOffset - 10.0f,
                                       -(static_cast<float>(r1) * kRandToDepth) - 20.0f);
      if (worldLocation >= 0 && (!lastSet || std::memcmp(world.m, last.m, sizeof world.m) != 0)) {
        program->SetUniformMatrix4ArrayAt(worldLocation, 1, world.m);
        last = world;
        lastSet = true;
      }
      context->ApplyPipelineState(state);
      if (indexCount > 0) context->DrawIndexed(GL_TRIANGLES, indexCount, 0, GL_UNSIGNED_INT);
    }
    state.Release();
  }
}

// ---- texture upload ---------------------------------------------------------------

TextureUploadTest::TextureUploadTest(BenchmarkTestHost& host, BenchmarkPrograms& programs)
    : BenchmarkTest(kId, host, programs), pixels(uint64_t{kSize} * kSize * 4, 0) {}

bool TextureUploadTest::CreateResources() {
  if (texture.name != 0) return true;
  if (BenchmarkContext() == nullptr) return false;
  return texture.Allocate2D(kSize, kSize, BenchmarkTestSet::kTargetFormat, 1);
}

void TextureUploadTest::ReleaseResources() {
  GlTexture::Release(texture);
  BenchmarkTest::ReleaseResources();
}

void TextureUploadTest::Draw(uint64_t) {
  if (texture.name == 0) return;
  // The upload itself is the workload: the whole level is sent again from the same zero-filled
  // array, and nothing is drawn to the target. The array must hold kSize * kSize * 4 bytes.
  texture.UpdateRegion(0, 0, 0, kSize, kSize, BenchmarkTestSet::kTargetFormat, pixels.data());
}

// ---- textured spheres ----------------------------------------------------------------

bool IsWeakBenchmarkDevice() {
  // Having no device counts as weak. Otherwise the major version decides below GL 4.1: 3.3 is
  // weak, 4.0 is not.
  const RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return true;
  return !device->capabilities.isGl41OrLater && device->capabilities.glMajorVersion <= 3;
}

std::vector<uint8_t> TexturedSphereTest::BuildVertices() {
  std::vector<uint8_t> vertices(uint64_t{kSphereVertexCount} * kTexturedStride);
  // Clears kSphereClearStride bytes per vertex, which must equal kTexturedStride; a larger value
  // would write past the end of the vector.
  ClearVertices(vertices.data(), kSphereVertexCount);
  GenerateSpherePositions(vertices.data(), vertices.data() + 12, kTexturedStride);
  for (uint32_t v = 0; v < kSphereVertexCount; ++v) {
    uint8_t* vertex = vertices.data() + uint64_t{v} * kTexturedStride;
    // Copies the coordinate pair at byte 12 to 20, 28 and 36, so all four textures are sampled at
    // the same place.
    for (int copy = 0; copy < 3; ++copy) std::memcpy(vertex + 20 + 8 * copy, vertex + 12, 8);
    const float weights[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    std::memcpy(vertex + 44, weights, sizeof weights);
    // Blue is drawn before green; swapping the two lines would change the colours a given seed
    // produces.
    const float b = static_cast<float>(std::rand()) * kRandToUnit;
    const float g = static_cast<float>(std::rand()) * kRandToUnit;
    const float colour[4] = {1.0f, g, b, 1.0f};
    std::memcpy(vertex + 60, colour, sizeof colour);
  }
  return vertices;
}

bool TexturedSphereTest::CreateResources() {
  if (vertexBuffer.name == 0) CreateSphereBuffers(BuildVertices(), kTexturedStride);
  constexpr int32_t kSize = TextureUploadTest::kSize;
  // Opaque green. Four of these at weight 0.25 add up to (0, 1, 0, 1), and the vertex colour (1,
  // g, b, 1) then leaves (0, g, 0, 1): only the random green shows.
  std::vector<uint8_t> image(uint64_t{kSize} * kSize * 4);
  for (uint64_t p = 0; p < image.size(); p += 4) {
    image[p] = 0;
    image[p + 1] = 255;
    image[p + 2] = 0;
    image[p + 3] = 255;
  }
  bool texturesOk = BenchmarkContext() != nullptr;
  for (GlTexture2D& texture : textures) {
    // After the first failure the remaining textures are left alone. Those already made are kept,
    // and a later call skips them by their name.
    if (!texturesOk) break;
    if (texture.name != 0) continue;
    if (!texture.Allocate2D(kSize, kSize, BenchmarkTestSet::kTargetFormat, 1)) {
      texturesOk = false;
      continue;
    }
    texture.UpdateRegion(0, 0, 0, kSize, kSize, BenchmarkTestSet::kTargetFormat, image.data());
  }
  return texturesOk;
}

void TexturedSphereTest::Draw(uint64_t) {
  if (IsWeakBenchmarkDevice()) return;
  RenderContext* context = BenchmarkContext();
  ShaderProgram* program = programs_.Textured();
  if (context == nullptr || program == nullptr) return;
  PipelineState state;
  SetUpDraw(state, *program, DepthPreset(6), BlendPreset(3), RasterPreset(1), true);
  RenderStateBlock& render = state.GetRenderState();
  // Binds texture n to unit n under the sampler name the fragment shader declares, sTexture0 to
  // sTexture3. The textures are handed over by address, so they have to stay in place until the
  // draws are done.
  for (int32_t unit = 0; unit < 4; ++unit) {
    char name[24];  // room for any int: not every build can tell that unit stays below 4
    std::snprintf(name, sizeof name, "sTexture%d", unit);
    render.AddTextureBinding(unit, &textures[unit], RenderContext::FindUniform(*program, name), nullptr, 0);
  }
  SetMatrix(*program, "uViewProjMat", SphereCameraViewProjection());
  for (int32_t d = 0; d < kDraws; ++d) {
    const int r1 = std::rand();
    const int r2 = std::rand();
    const int r3 = std::rand();
    // Depth lies in 0..10, which is 15 to 25 units in front of the camera at z = -15.
    SetMatrix(*program, "uWorldMat",
              Translation(static_cast<float>(r3) * kRandToOffset - 10.0f, static_cast<float>(r2) * kRandToOffset - 10.0f,
                          static_cast<float>(r1) * kRandToDepth));
    context->ApplyPipelineState(state);
    if (indexCount > 0) context->DrawIndexed(GL_TRIANGLES, indexCount, 0, GL_UNSIGNED_INT);
  }
  state.Release();
}

void TexturedSphereTest::OnFinished(BenchmarkRecord& record) {
  // Draw does nothing on such a device, so the measured rate would be that of an empty frame; a
  // fixed rate takes its place.
  if (IsWeakBenchmarkDevice()) record.frameRate = kWeakDeviceFrameRate;
}

// ---- the set ----------------------------------------------------------------------

BenchmarkTestSet::~BenchmarkTestSet() { ReleaseTarget(); }

// The old target goes first, so a failure leaves the set without one. Tests hold the raw pointer
// they got from Create, so those made earlier must not draw to it after this call.
bool BenchmarkTestSet::RecreateTarget(int32_t width, int32_t height) {
  ReleaseTarget();
  if (BenchmarkContext() == nullptr) return false;
  if (!programs_) programs_ = std::make_unique<BenchmarkPrograms>();
  // Stays false after a failed build, so the next call tries again. Once true, later rebuilds are
  // left to BenchmarkPrograms::OnDeviceReset.
  if (!programsBuilt_) programsBuilt_ = programs_->Build();
  if (!programsBuilt_) return false;
  target_ = MakeSharedFramebuffer();
  if (!RenderTarget::CreateRenderTarget(*target_, width, height, kTargetFormat, 0, 0, 24,
                                      RenderTargetFlags::kDiscardContents)) {
    target_.reset();
    return false;
  }
  // Recorded only on success; RemakeTargetObjects rebuilds at this size.
  targetWidth_ = width;
  targetHeight_ = height;
  return true;
}

void BenchmarkTestSet::ReleaseTarget() { target_.reset(); }

void BenchmarkTestSet::ReleaseTargetObjects() {
  if (target_) target_->ReleaseGpuObjects();
}

// Unlike RecreateTarget, this refills the same RenderTarget object, so the pointers held by
// running tests stay valid across a device reset.
bool BenchmarkTestSet::RemakeTargetObjects() {
  if (!target_) return false;
  // Whatever is left of the lost device's objects goes first.
  target_->ReleaseGpuObjects();
  return RenderTarget::CreateRenderTarget(*target_, targetWidth_, targetHeight_, kTargetFormat, 0, 0, 24,
                                        RenderTargetFlags::kDiscardContents);
}

// Gives null for an unknown id, or before RecreateTarget has made the programs. The test borrows
// the programs and the target, so the set must outlive it. Initialise is not called here, and
// StateChangeTest draws nothing until it has been.
std::unique_ptr<BenchmarkTest> BenchmarkTestSet::Create(int32_t id) {
  if (!programs_) return nullptr;
  BenchmarkPrograms& programs = *programs_;
  std::unique_ptr<BenchmarkTest> test;
  switch (id) {
    case FillRateTest::kId: test = std::make_unique<FillRateTest>(host_, programs); break;
    case ShaderAluTest::kId: test = std::make_unique<ShaderAluTest>(host_, programs); break;
    case StateChangeTest::kId: test = std::make_unique<StateChangeTest>(host_, programs); break;
    case TextureUploadTest::kId: test = std::make_unique<TextureUploadTest>(host_, programs); break;
    case TexturedSphereTest::kId: test = std::make_unique<TexturedSphereTest>(host_, programs); break;
    default: return nullptr;
  }
  test->target = target_.get();
  return test;
}

void BenchmarkTestSet::ClearTarget() {
  RenderContext* context = BenchmarkContext();
  if (context == nullptr || !target_) return;
  context->Clear(target_.get(), 0.0f, 0.0f, 0.0f, 1.0f);
  // Depth 1 is the far end of the range the sphere camera's projection produces.
  context->ClearDepthStencil(target_.get(), kClearDepth, 1.0f, 0);
}

}  // namespace hlx
