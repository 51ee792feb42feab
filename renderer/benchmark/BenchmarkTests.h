// The GPU benchmark's tests: five short workloads drawn one after another
// into the benchmark's 2048 x 2048 off-screen target, each measured for two
// seconds of counted frames; the frame rate reached under each chooses the
// graphics settings.
//
//   FillRateTest       256  five blended full-target quads per frame
//   ShaderAluTest      260  one indexed mesh with an arithmetic-heavy program
//   StateChangeTest    259  ten target and state changes, ten sphere draws each
//   TextureUploadTest  258  one 1024 x 1024 RGBA upload (4 MiB)
//   TexturedSphereTest 261  fifty spheres with four textures
//
// BenchmarkTest is their common base: the per-frame accounting (Accumulate)
// and the GPU-object life cycle. Every test is a device resource: a lost
// device releases its GPU objects and a restored one makes them again, so a
// run continues after a reset. BenchmarkTestSet owns what the tests share:
// the target, the programs and the factory in the run order.
//
// What a test needs of the running client (its frame rate and clock) comes
// through BenchmarkTestHost. Main thread only; GL goes through the render
// context of the render device.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/gl/GlStateCache.h"
#include "render/resources/DeviceResource.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexLayout.h"
#include "render/shaders/ShaderProgram.h"
#include "render/textures/GlTexture.h"

namespace hlx {

class PipelineState;
class RenderContext;
class RenderTarget;

// One test's measurement, kept by the runner per test id.
struct BenchmarkRecord {
  int32_t key = 0;       // the test id
  int32_t name = 0;      // the test's id once it has measured a frame
  int32_t state = -1;    // 0 measuring, 2 done
  float elapsed = 0.0f;  // counted frame seconds
  float drawSeconds = 0.0f;
  int32_t frameRate = 0;
  int32_t skippedFrames = 0;
};

class BenchmarkTestHost {
 public:
  virtual ~BenchmarkTestHost() = default;
  // The client's current frames per second.
  virtual float FrameRate() = 0;
  // The client's current time in milliseconds.
  virtual uint64_t NowMs() = 0;
};

// The two shared programs of the tests: colour (position, float colour) and
// textured (position, four texture coordinates, blend weights, float
// colour, "sTexture0" to "sTexture3"). Each program's layout is the vertex
// layout the tests draw with.
class BenchmarkPrograms : public DeviceResource {
 public:
  BenchmarkPrograms();
  ~BenchmarkPrograms() override;
  bool Build();
  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;
  // Ready for drawing (waits for a build on a worker); null when it failed.
  ShaderProgram* Colour();
  ShaderProgram* Textured();

 private:
  ShaderProgram colour_;
  ShaderProgram textured_;
  bool built_ = false;
};

class BenchmarkTest : public DeviceResource {
 public:
  static constexpr int32_t kStateIdle = -1;
  static constexpr int32_t kStateRunning = 0;
  static constexpr int32_t kStateDone = 2;
  static constexpr float kSkippedFrameSeconds = 0.5f;
  static constexpr int32_t kMaxSkippedFrames = 5;

  BenchmarkTest(int32_t id, BenchmarkTestHost& host, BenchmarkPrograms& programs);
  ~BenchmarkTest() override;
  BenchmarkTest(const BenchmarkTest&) = delete;
  BenchmarkTest& operator=(const BenchmarkTest&) = delete;

  // Records one frame of the workload into the target.
  virtual void Draw(uint64_t nowMs) = 0;
  // Books one frame into the record and answers the test's state (2 when
  // the duration was reached before this frame).
  virtual int32_t Accumulate(BenchmarkRecord& record, float frameSeconds, float drawSeconds);
  virtual void OnFinished(BenchmarkRecord& record) {}
  virtual void OnOtherState(BenchmarkRecord& record) {}
  // Set by a test whose OnOtherState does work; the runner makes the call
  // only for such a test (none of the five tests reacts).
  bool reactsToOtherState = false;
  virtual bool Initialise() { return CreateResources(); }
  virtual void Shutdown() { ReleaseResources(); }
  virtual bool CreateResources() = 0;
  virtual void ReleaseResources();
  void OnDeviceLost() { ReleaseResources(); }
  // 0: the device goes (release); 1: it is back (make again).
  void OnDeviceEvent(int32_t event);

  void ReleaseGpuObjects() override { ReleaseResources(); }
  void OnDeviceReset(int32_t phase) override { OnDeviceEvent(phase); }

  int32_t id;
  int32_t state = kStateIdle;
  int32_t durationSeconds = 2;
  int32_t viewportWidth = -1;
  int32_t viewportHeight = -1;
  RenderTarget* target = nullptr;
  VertexBuffer vertexBuffer;
  IndexBuffer indexBuffer;
  int32_t vertexStride = 0;
  int32_t vertexCount = 0;
  int32_t indexCount = 0;
  std::array<GlTexture2D, 4> textures;

 protected:
  // The common set-up of a draw: vertex input of `program`'s layout, the
  // index buffer when `indexed`, the states, program, viewport and target.
  void SetUpDraw(PipelineState& state, ShaderProgram& program, const DepthStencilState& depth,
                 const BlendState& blend, const RasterState& raster, bool indexed);
  // The sphere mesh with `stride`-byte vertices from `vertices`; false (and
  // nothing kept) when a buffer could not be made.
  bool CreateSphereBuffers(const std::vector<uint8_t>& vertices, int32_t stride);
  void ReleaseBuffers();
  void ReleaseTextures();

  BenchmarkTestHost& host_;
  BenchmarkPrograms& programs_;
};

class FillRateTest final : public BenchmarkTest {
 public:
  static constexpr int32_t kId = 256;
  static constexpr int32_t kQuads = 5;
  FillRateTest(BenchmarkTestHost& host, BenchmarkPrograms& programs) : BenchmarkTest(kId, host, programs) {}
  ~FillRateTest() override { ReleaseResources(); }
  void Draw(uint64_t nowMs) override;
  bool CreateResources() override;
};

// "ALUPerf": its own program over its own copy of the sphere, scaled to
// cover the whole target.
class ShaderAluTest final : public BenchmarkTest {
 public:
  static constexpr int32_t kId = 260;
  ShaderAluTest(BenchmarkTestHost& host, BenchmarkPrograms& programs) : BenchmarkTest(kId, host, programs) {}
  ~ShaderAluTest() override { ReleaseResources(); }
  void Draw(uint64_t nowMs) override;
  bool CreateResources() override;
  void ReleaseResources() override;

  // Made by CreateResources (where a GL context exists).
  std::unique_ptr<ShaderProgram> program;
};

class StateChangeTest final : public BenchmarkTest {
 public:
  static constexpr int32_t kId = 259;
  static constexpr int32_t kIterations = 10;
  static constexpr int32_t kDrawsPerIteration = 10;
  static constexpr int32_t kTargetCount = 5;

  StateChangeTest(BenchmarkTestHost& host, BenchmarkPrograms& programs) : BenchmarkTest(kId, host, programs) {}
  ~StateChangeTest() override { ReleaseResources(); }
  bool Initialise() override;
  void Shutdown() override;
  void Draw(uint64_t nowMs) override;
  bool CreateResources() override;
  void ReleaseResources() override;

  // What iteration i uses: target i mod 5, and the lists' entries.
  struct Iteration {
    int32_t target;
    const DepthStencilState* depth;
    const BlendState* blend;
    const RasterState* raster;
  };
  Iteration IterationStates(int32_t i) const;

  std::vector<const DepthStencilState*> depthStates;
  std::vector<const BlendState*> blendStates;
  std::vector<const RasterState*> rasterStates;
  std::array<std::shared_ptr<RenderTarget>, kTargetCount> targets;
  std::array<Viewport, kTargetCount> viewports{};
};

class TextureUploadTest final : public BenchmarkTest {
 public:
  static constexpr int32_t kId = 258;
  static constexpr int32_t kSize = 1024;
  TextureUploadTest(BenchmarkTestHost& host, BenchmarkPrograms& programs);
  ~TextureUploadTest() override { ReleaseResources(); }
  void Draw(uint64_t nowMs) override;
  bool CreateResources() override;
  void ReleaseResources() override;

  std::vector<uint8_t> pixels;  // 1024 x 1024 x 4, zero
  GlTexture2D texture;
};

class TexturedSphereTest final : public BenchmarkTest {
 public:
  static constexpr int32_t kId = 261;
  static constexpr int32_t kDraws = 50;
  static constexpr int32_t kWeakDeviceFrameRate = 10;
  TexturedSphereTest(BenchmarkTestHost& host, BenchmarkPrograms& programs) : BenchmarkTest(kId, host, programs) {}
  ~TexturedSphereTest() override { ReleaseResources(); }
  void Draw(uint64_t nowMs) override;
  bool CreateResources() override;
  void OnFinished(BenchmarkRecord& record) override;
  // The vertices the test draws (3,542 of 76 bytes), the colours from rand.
  static std::vector<uint8_t> BuildVertices();
};

// Whether the device counts as weak for the textured test: no GL 4.1 level
// and a GL major version of 3 or less.
bool IsWeakBenchmarkDevice();

// What the runner makes a run from: the 2048 x 2048 target, the shared
// programs, and the tests by id.
class BenchmarkTestSet {
 public:
  static constexpr int32_t kTargetFormat = 7;  // RGBA8

  explicit BenchmarkTestSet(BenchmarkTestHost& host) : host_(host) {}
  ~BenchmarkTestSet();

  // Releases the target and makes it again (with depth) at this size;
  // builds the programs when they are missing. False when either failed.
  bool RecreateTarget(int32_t width, int32_t height);
  void ReleaseTarget();
  // A device loss: the target's GL objects go; the target object stays, as
  // the tests draw into it.
  void ReleaseTargetObjects();
  // The device is back: the target's GL objects are made again at its size
  // in the same object; false without a target or when they cannot be made.
  bool RemakeTargetObjects();
  // The test of this id, drawing into the target; null for an unknown id
  // or before a target was made.
  std::unique_ptr<BenchmarkTest> Create(int32_t id);
  // The runner's clear before a frame: colour to opaque black, and depth.
  void ClearTarget();

  RenderTarget* Target() const { return target_.get(); }
  // Null before the first target was made.
  BenchmarkPrograms* Programs() { return programs_.get(); }

 private:
  BenchmarkTestHost& host_;
  // Made with the first target: a program object may only exist where a GL
  // context can release it.
  std::unique_ptr<BenchmarkPrograms> programs_;
  bool programsBuilt_ = false;
  std::shared_ptr<RenderTarget> target_;
  int32_t targetWidth_ = 0, targetHeight_ = 0;
};

}  // namespace hlx
