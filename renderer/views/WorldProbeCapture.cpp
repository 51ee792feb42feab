#include "renderer/views/WorldProbeCapture.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "core/threads/ThreadPool.h"
#include "core/math/Matrix.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/state/EnvironmentCubeFade.h"
#include "scene/node/AmbientLightingTask.h"
#include "render/textures/RenderTarget.h"
#include "renderer/core/ProbeCapturePool.h"
#include "renderer/core/CameraParams.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/views/SceneView.h"
#include "world/update/World.h"

namespace hlx {

namespace {

// The visibility class the probes' faces collect with.
constexpr int32_t kProbeVisibilityClass = 8;

uint64_t ProbePackedSquare(int32_t x, int32_t y) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32) | static_cast<uint32_t>(x);
}

}  // namespace

WorldProbeCapture::WorldProbeCapture(SceneRenderer& renderer, ThreadPool& pool)
    : manager(*this, pool, CubeFaceImages::Columns::kMirrored), renderer_(renderer) {}

WorldProbeCapture::~WorldProbeCapture() { Reset(); }

void WorldProbeCapture::FaceView(int32_t face, const float eye[3], Matrix& out) {
  // The faces of the cube-map table, unturned. The probe captures the world
  // itself, not the x-mirrored world the table's faces see: each face looks
  // along the table's forward axis and keeps its up, both with x turned
  // round. The look-at view on them is right-handed, so a face's columns
  // run against the cube map's, which the read-back undoes.
  static const std::array<Quaternion, 6> kFaces = CubeFaceOrientations(Quaternion());
  const Matrix3 axes = Matrix3::FromQuaternion(kFaces[static_cast<size_t>(
      std::clamp(face - EnvironmentProbeManager::kFirstFace, 0, 5))]);
  const Vector3 forward = axes.Row(2);
  const Vector3 upward = axes.Row(1);
  const Vector3 from(eye[0], eye[1], eye[2]);
  const Vector3 look(-forward.x, forward.y, forward.z);
  const Vector3 up(-upward.x, upward.y, upward.z);
  LookAtMatrix(out, from, from + look, up, 1.0f);
}

void WorldProbeCapture::ReleaseCell(Cell& entry) {
  if (entry.cell && entry.cell->capture && renderer_.probeCapture) renderer_.probeCapture->ReturnSet(entry.cell->capture);
  if (entry.cell) entry.cell->capture.reset();
}

void WorldProbeCapture::DropPending() {
  // Each running task is waited for; its result is of the old blending.
  for (std::future<AmbientLightingResult>& task : manager.pendingTasks) {
    if (task.valid()) task.wait();
  }
  manager.pendingTasks.clear();
  manager.readbackQueue.clear();
  faceRedraws_ = 0;
  waitingGaveUp_ = false;
  for (auto& [key, entry] : cells_) ReleaseCell(entry);
  cells_.clear();
}

void WorldProbeCapture::Reset() {
  // The world may be gone already (a new world, or shutdown): it is not
  // touched here.
  DropPending();
  world_ = nullptr;
  source_.reset();
  knownSources_.clear();
}

void WorldProbeCapture::PruneCells() {
  for (auto it = cells_.begin(); it != cells_.end();) {
    const MapCell& cell = world_->Cells().GetCell(it->first.first, it->first.second);
    if (cell.node.get() == it->second.node) {
      ++it;
      continue;
    }
    ReleaseCell(it->second);
    it = cells_.erase(it);
  }
}

void WorldProbeCapture::FollowSource(float focusX, float focusZ, int32_t focusLevel) {
  EnvironmentProbeManager& probes = world_->probes;
  const SharedRef<EnvironmentRecord> record =
      world_->EnvironmentAt(static_cast<int32_t>(focusX), static_cast<int32_t>(focusZ), std::clamp(focusLevel, 0, 3));
  if (!record) return;  // the focus's square is not loaded yet: keep what is there
  if (probes.source && probes.source->record.get() == record.get()) return;
  auto known = knownSources_.find(record.get());
  if (known == knownSources_.end()) {
    if (knownSources_.size() >= kKnownSources) knownSources_.clear();
    known = knownSources_.emplace(record.get(), std::make_shared<SourceRecord>(ProbeSourceSet::Make(record))).first;
  }
  source_ = known->second;
  probes.source = known->second->set;
  // A capture cycle under the new environment is due at the next visit.
  probes.countdown = 1;
}

void WorldProbeCapture::Update(World& world, SceneView& view, float focusX, float focusZ, int32_t focusLevel,
                               uint64_t nowMs, int32_t frameNumber) {
  if (world_ != &world) {
    Reset();
    world_ = &world;
    groundBlending_ = world.groundBlending;
    lastVisitMs_ = nowMs;
  }
  nowMs_.store(nowMs, std::memory_order_relaxed);
  // 1. Squares are queued for probes only while irradiance lighting is on.
  const bool enabled = renderer_.effectDefines.IsRequested(kIrradianceLighting);
  world.environmentProbes = enabled;
  if (!enabled || !renderer_.probeCapture) return;
  EnvironmentProbeManager& probes = world.probes;
  if (groundBlending_ != world.groundBlending) {
    // The world view emptied the queue and the cache: what is in flight was
    // captured with the other blending.
    groundBlending_ = world.groundBlending;
    DropPending();
    probes.countdown = 1;
  }
  PruneCells();
  // 2. The environment the probes are captured under.
  FollowSource(focusX, focusZ, focusLevel);
  // 3. The cycle countdown.
  const uint64_t elapsed = nowMs >= lastVisitMs_ ? nowMs - lastVisitMs_ : 0;
  lastVisitMs_ = nowMs;
  if (probes.countdown != 0) {
    if (probes.countdown <= elapsed) {
      probes.countdown = 0;
      if (!probes.busy) probes.StartCycle(nowMs);
    } else {
      probes.countdown -= elapsed;
    }
  }
  // 4. Finished tasks, then finished captures.
  manager.UpdateReadbacks();
  // 5. One face per frame; entries that cannot be drawn are dropped, one
  // whose capture set cannot be had stays at the front for a later frame.
  if (probes.queue.empty()) return;
  probes.busy = true;
  const size_t attempts = probes.queue.size();
  for (size_t i = 0; i < attempts && !probes.queue.empty(); ++i) {
    const ProbeQueueEntry entry = probes.queue.front();
    const MapCell& cell = world.Cells().GetCell(entry.x, entry.y);
    if (!cell.node || !cell.node->ground) {
      probes.queue.erase(probes.queue.begin());
      faceRedraws_ = 0;
      continue;
    }
    const FaceDraw drawn = DrawFace(view, entry.x, entry.y, entry.face, frameNumber);
    if (drawn == FaceDraw::kNoTarget) continue;
    // Drawn while a program of its draws was still being built: the face
    // shows the clear colour where they would have drawn, and is drawn
    // again on a later frame before the next face.
    if (drawn == FaceDraw::kAwaitingPrograms) break;
    probes.queue.erase(probes.queue.begin());
    break;
  }
  probes.busy = false;
}

WorldProbeCapture::FaceDraw WorldProbeCapture::DrawFace(SceneView& view, int32_t x, int32_t y, int32_t face,
                                                        int32_t frameNumber) {
  const MapCell& mapCell = world_->Cells().GetCell(x, y);
  Cell& entry = cells_[{x, y}];
  if (!entry.cell) {
    entry.cell = std::make_shared<AmbientProbeCell>(x, y);
    entry.node = mapCell.node.get();
  }
  if (!renderer_.probeCapture->TakeSet(entry.cell->capture)) return FaceDraw::kNoTarget;
  RenderTarget* target = entry.cell->capture->readback->GetRenderSlot();
  if (target == nullptr) return FaceDraw::kNoTarget;
  // The eye stands above the square's centre, over its ground.
  const int32_t cx = x * World::kSquareUnits + World::kSquareUnits / 2;
  const int32_t cz = y * World::kSquareUnits + World::kSquareUnits / 2;
  int32_t ground = 0;
  if (!world_->GroundHeightAt(0, cx, cz, ground)) ground = 0;
  const float eye[3] = {static_cast<float>(cx), static_cast<float>(ground) + kEyeLift, static_cast<float>(cz)};
  Matrix faceView;
  FaceView(face, eye, faceView);
  // A square face: a quarter turn across, the probe's own depth range.
  CameraParams lens;
  lens.fieldOfView = kFieldOfView;
  lens.aspect = 1.0f;
  lens.nearPlane = kNear;
  lens.farPlane = kFar;
  CameraMatrices lensMatrices;
  lens.ToMatrices(lensMatrices);
  ViewMatrices camera;
  ViewMatrices::FromViewProjection(camera, faceView, lensMatrices.projection);
  const int32_t d = target->width / 6;
  Viewport viewport;
  viewport.x = (face - EnvironmentProbeManager::kFirstFace) * d;
  viewport.width = d;
  viewport.height = d;

  EffectDefineSet& defines = renderer_.effectDefines;
  bool savedOff[std::size(kCaptureOff)];
  bool savedOn[std::size(kCaptureOn)];
  for (size_t i = 0; i < std::size(kCaptureOff); ++i) {
    savedOff[i] = defines.IsRequested(kCaptureOff[i]);
    defines.Set(kCaptureOff[i], false);
  }
  for (size_t i = 0; i < std::size(kCaptureOn); ++i) {
    savedOn[i] = defines.IsRequested(kCaptureOn[i]);
    defines.Set(kCaptureOn[i], true);
  }
  // The probes' own visibility class: the main view's stamps (which the
  // pointer's pick walk follows) stay those of the main view.
  const uint64_t awaitingBefore = renderer_.drawsAwaitingPrograms;
  SceneView::Render(view, target, world_, frameNumber, kProbeVisibilityClass, defines, camera, viewport,
                    SceneView::kCheapView);
  for (size_t i = 0; i < std::size(kCaptureOff); ++i) defines.Set(kCaptureOff[i], savedOff[i]);
  for (size_t i = 0; i < std::size(kCaptureOn); ++i) defines.Set(kCaptureOn[i], savedOn[i]);
  // A draw left out because its program was still being built would leave
  // the clear colour in the face for good: the strip is read back once. The
  // capture's feature switches ask for variants the main view never draws
  // with, so a face is often the first draw to wait for one.
  if (renderer_.drawsAwaitingPrograms != awaitingBefore) {
    if (!waitingGaveUp_ && faceRedraws_ < faceRedrawLimit) {
      ++faceRedraws_;
      ++facesRedrawn;
      return FaceDraw::kAwaitingPrograms;
    }
    waitingGaveUp_ = true;
  } else {
    waitingGaveUp_ = false;
  }
  faceRedraws_ = 0;
  ++facesDrawn;

  // After the last face the strip goes to the CPU, and the cell takes the
  // square's transition, which its lighting task blends on from.
  if (face == EnvironmentProbeManager::kFirstFace + 5) {
    entry.cell->WriteTransition(mapCell.node->ambient);
    entry.cell->capture->readback->ReadImage();
    manager.readbackQueue.push_back(entry.cell);
    ++capturesRead;
  }
  return FaceDraw::kDrawn;
}

std::shared_ptr<AmbientProbeCell> WorldProbeCapture::GetCell(int32_t x, int32_t y) {
  const auto it = cells_.find({x, y});
  return it != cells_.end() ? it->second.cell : nullptr;
}

void WorldProbeCapture::CacheResult(const AmbientLightingResult& result) {
  if (world_ == nullptr) return;
  // Every record the tasks are given is one of this capture's.
  const std::shared_ptr<SourceRecord> record = std::dynamic_pointer_cast<SourceRecord>(result.textureRecord);
  if (!record || !record->set) return;
  const SharedRef<ProbeSourceSet>& source = record->set;
  const int32_t x = static_cast<int32_t>(result.valueA);
  const int32_t y = static_cast<int32_t>(result.valueB);
  ProbeResult stored;
  stored.valid = 1;
  stored.square = ProbePackedSquare(x, y);
  stored.source = source;
  stored.hash = EnvironmentProbeManager::SquareHash(source->contentHash, x, y);
  stored.values = result.ambient;
  world_->probes.StoreResult(stored);
  const std::shared_ptr<AmbientProbeCell> probeCell = GetCell(x, y);
  evaluated_ = EvaluatedCapture{x, y, probeCell ? probeCell->faces : nullptr, result.ambient, result.hash,
                                result.textureRecord};
  if (probeCell) probeCell->faces.reset();
  // The square's models blend as the task started it, unless the view has
  // moved on to another environment.
  const MapCell& cell = world_->Cells().GetCell(x, y);
  if (probeCell && cell.node && cell.node->ground && world_->probes.source.get() == source.get()) {
    cell.node->ambient = probeCell->ReadTransition();
  }
  ++resultsApplied;
}

void WorldProbeCapture::RetireReadback(std::shared_ptr<ReadbackRing> readback) {
  // The capture is finished: its set goes back to the pool for the next square.
  for (auto& [key, entry] : cells_) {
    if (entry.cell && entry.cell->capture && entry.cell->capture->readback == readback) {
      ReleaseCell(entry);
      return;
    }
  }
}

}  // namespace hlx
