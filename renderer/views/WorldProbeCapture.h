// WorldProbeCapture: the world view's environment probes. Each loaded map
// square is captured as six 32 x 32 views from above its centre (+X, -X,
// +Y, -Y, +Z, -Z side by side in one capture set of the renderer's
// ProbeCapturePool), read back some frames later, reduced to an ambient
// lighting block on a pool worker, cached in the world's
// EnvironmentProbeManager and blended into the square's ambient transition,
// which lights the models standing on the square.
//
// Per world frame, before the main view is drawn, Update:
//   1. follows the renderer's irradiance lighting (feature 19): while it is
//      off the world queues no square and nothing below runs;
//   2. makes the environment record at the view focus the world's probe
//      source set (a new record starts a capture cycle);
//   3. counts the manager's cycle countdown down and starts the cycle;
//   4. consumes finished lighting tasks and reads back finished captures
//      (AmbientProbeManager::UpdateReadbacks);
//   5. draws at most one queued face; after the last face of a square it
//      starts the capture's read-back and queues the square for step 4.
//      A face some of whose draws were left out because their program was
//      still being built stays at the front and is drawn again, over the
//      same part of the strip, on a later frame: at most faceRedrawLimit
//      times, after which it is kept as drawn and the faces after it do
//      not wait either, until one is drawn with every program ready (a
//      build that never finishes cannot hold the capture). A failed build
//      is never waited for.
//
// The lighting task (AmbientLightingTask) reads only its face images; it
// reaches the square's probe cell and the source record through weak
// references and starts the 750 ms blend in the cell's own transition,
// under the cell's lock. The cell's transition is the square's, copied in
// when its capture goes to read-back; when the main thread consumes the
// result it caches the block and copies the cell's transition out into the
// square's (so no reader of a square's transition ever races a worker).
//
// Ownership: the client's scene renderer holder owns one, for one world at a
// time (a different world starts it afresh). Capture sets belong to the
// renderer's pool and go back to it when a square's result is in or the
// square is released. Main thread, with the main context current.
#pragma once

#include <cstdint>
#include <atomic>
#include <map>
#include <memory>
#include <utility>

#include "core/containers/SharedRef.h"
#include "core/math/Matrix.h"
#include "scene/node/AmbientProbeManager.h"
#include "world/update/EnvironmentProbeQueue.h"

namespace hlx {

class EffectDefineSet;
class MapSquareNode;
class SceneRenderer;
class SceneView;
class ThreadPool;
class World;

class WorldProbeCapture final : public AmbientProbeHost {
 public:
  static constexpr float kEyeLift = 5000.0f;   // above the ground's top
  static constexpr float kFieldOfView = 1.5707964f;  // 90 degrees: six faces close the cube
  static constexpr float kNear = 0.1f;
  static constexpr float kFar = 100000.0f;
  // Feature switches of a capture: the costly and view-dependent features
  // off, the coarse model levels on.
  static constexpr int32_t kCaptureOff[] = {87, 88, 38, 28, 26, 90, 55, 44, 19};
  static constexpr int32_t kCaptureOn[] = {77, 79};

  WorldProbeCapture(SceneRenderer& renderer, ThreadPool& pool);
  ~WorldProbeCapture() override;
  WorldProbeCapture(const WorldProbeCapture&) = delete;
  WorldProbeCapture& operator=(const WorldProbeCapture&) = delete;

  // One frame's probe work for `world` (see the header block). `view` is
  // the scene view the faces are drawn with (its scene and sky are the main
  // view's); focus is the frame's view focus.
  void Update(World& world, SceneView& view, float focusX, float focusZ, int32_t focusLevel, uint64_t nowMs,
              int32_t frameNumber);

  // The cube face orientation of a face target (0x8515-0x851A), looking
  // from `eye`.
  static void FaceView(int32_t face, const float eye[3], Matrix& out);

  // AmbientProbeHost
  std::shared_ptr<AmbientProbeCell> GetCell(int32_t x, int32_t y) override;
  std::shared_ptr<AmbientTextureRecord> CurrentEnvironment() override { return source_; }
  uint64_t FrameTimeMs() const override { return nowMs_.load(std::memory_order_relaxed); }
  void CacheResult(const AmbientLightingResult& result) override;
  void RetireReadback(std::shared_ptr<ReadbackRing> readback) override;

  // The record a task's results are keyed by: one per probe source set, its
  // hash the record's identity.
  struct SourceRecord final : AmbientTextureRecord {
    explicit SourceRecord(SharedRef<ProbeSourceSet> source) : set(std::move(source)) {
      hash = reinterpret_cast<uintptr_t>(this);
    }
    SharedRef<ProbeSourceSet> set;
  };

  // The last consumed lighting result with the faces it was computed from
  // (diagnostics and tests; main thread).
  struct EvaluatedCapture {
    int32_t x = 0, y = 0;
    std::shared_ptr<const CubeFaceImages> faces;
    AmbientLighting lighting{};
    uint64_t hash = 0;                                  // the result's
    std::shared_ptr<AmbientTextureRecord> textureRecord;  // the result's
  };
  const EvaluatedCapture& LastEvaluated() const { return evaluated_; }

  AmbientProbeManager manager;
  uint64_t facesDrawn = 0;    // diagnostics and tests
  uint64_t capturesRead = 0;  // squares whose six faces went to read-back
  uint64_t resultsApplied = 0;
  uint64_t facesRedrawn = 0;  // faces drawn again: a program of theirs was still being built
  // The frames a face waits for its programs before it is kept as drawn.
  static constexpr uint32_t kFaceRedrawLimit = 120;
  uint32_t faceRedrawLimit = kFaceRedrawLimit;

 private:
  struct Cell {
    std::shared_ptr<AmbientProbeCell> cell;
    const MapSquareNode* node = nullptr;  // the square's node when the cell was made
  };

  void Reset();
  void ReleaseCell(Cell& entry);
  // Drops the cells whose square is no longer the one loaded.
  void PruneCells();
  void FollowSource(float focusX, float focusZ, int32_t focusLevel);
  // Waits for the running lighting tasks and drops them with the queued
  // read-backs (the ground blending changed: their captures are stale).
  void DropPending();
  enum class FaceDraw { kDrawn, kNoTarget, kAwaitingPrograms };
  FaceDraw DrawFace(SceneView& view, int32_t x, int32_t y, int32_t face, int32_t frameNumber);

  SceneRenderer& renderer_;
  World* world_ = nullptr;
  uint8_t groundBlending_ = 0;
  uint64_t lastVisitMs_ = 0;
  std::atomic<uint64_t> nowMs_{0};  // written by the main thread, read by the tasks
  // The current set's record as the running tasks hold it (weakly).
  std::shared_ptr<SourceRecord> source_;
  // The sets of the records met lately, so that coming back to an
  // environment finds its cached results (a set is the cache's identity);
  // each holds its record, so no address is reused while it is here.
  static constexpr size_t kKnownSources = 16;
  std::map<const EnvironmentRecord*, std::shared_ptr<SourceRecord>> knownSources_;
  std::map<std::pair<int32_t, int32_t>, Cell> cells_;
  uint32_t faceRedraws_ = 0;     // of the face at the queue's front
  bool waitingGaveUp_ = false;   // a face used up its redraws; cleared by a complete face
  EvaluatedCapture evaluated_;
};

}  // namespace hlx
