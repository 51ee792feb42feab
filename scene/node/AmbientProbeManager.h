// AmbientProbeManager and AmbientProbeCell: the bridge between a cell's
// cube capture on the GPU and the ambient lighting computed from it by an
// AmbientLightingTask on a thread-pool worker.
//
// One manager per world view, owned by the view. The world queues weak
// references to cells whose capture has been rendered; each
// UpdateReadbacks call first consumes finished lighting tasks, then reads
// back every queued cell whose GPU copy has arrived (the others stay queued
// in their order) and posts one task per read-back: its cube map is the
// read-back's faces, its environment the cell (values A and B are the
// cell's x and y, so the result's hash is the key of the cell under the
// source record), its texture record the world's current probe source
// record. The manager owns its queue and its futures; cells, captures and
// read-backs belong to the world (AmbientProbeHost, implemented by the world
// view above this folder). Face images are an immutable shared copy that
// the task keeps alive.
//
// Threads: both operations run on the main thread with its render context;
// tasks run on a pool worker and reach the cell and the source record only
// through weak references. Futures are polled, never waited on. A task
// writes its cell's transition under the cell's lock; the world view hands
// it on to what the main thread reads.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "render/staging/ReadbackRing.h"
#include "scene/node/AmbientLightingTask.h"

namespace hlx {

class ThreadPool;

struct AmbientProbeCapture {
  std::shared_ptr<ReadbackRing> readback;
  // The set-up of the capture pool that made the set: a set made before a
  // device reset is not drawn into after it (its ring, remade on its own,
  // no longer shares the pool's depth buffer).
  uint32_t poolSetup = 0;
};

// A map cell as the probes see it: the environment its lighting task
// blends (value A is the cell's x, value B its y, as unsigned 32-bit).
struct AmbientProbeCell : AmbientEnvironment {
  AmbientProbeCell(int32_t cellX, int32_t cellY) {
    valueA = static_cast<uint32_t>(cellX);
    valueB = static_cast<uint32_t>(cellY);
  }
  int32_t X() const { return static_cast<int32_t>(valueA); }
  int32_t Y() const { return static_cast<int32_t>(valueB); }

  std::shared_ptr<AmbientProbeCapture> capture;  // null when the cell has none
  // The faces of its latest read-back (diagnostics: the world view takes
  // them when it consumes the result).
  std::shared_ptr<const CubeFaceImages> faces;
};

class AmbientProbeHost {
 public:
  virtual ~AmbientProbeHost() = default;
  virtual std::shared_ptr<AmbientProbeCell> GetCell(int32_t x, int32_t y) = 0;
  // The record whose identity keys the results (empty: none yet).
  virtual std::shared_ptr<AmbientTextureRecord> CurrentEnvironment() = 0;
  // The frame time in milliseconds; called by the lighting tasks on their
  // worker.
  virtual uint64_t FrameTimeMs() const = 0;
  // A built result, on the main thread.
  virtual void CacheResult(const AmbientLightingResult& result) = 0;
  // The capture is finished: its read-back is retired through the scene
  // renderer's deferred release queue.
  virtual void RetireReadback(std::shared_ptr<ReadbackRing> readback) = 0;
};

class AmbientProbeManager {
 public:
  // `columns`: how the host draws its captures' faces.
  AmbientProbeManager(AmbientProbeHost& host, ThreadPool& pool, CubeFaceImages::Columns columns)
      : host_(host), pool_(pool), columns_(columns) {}

  void UpdateReadbacks();
  // True when the future was consumed; a future without state throws.
  bool TryApplyResult(std::future<AmbientLightingResult>& future);

  std::vector<std::weak_ptr<AmbientProbeCell>> readbackQueue;
  std::vector<std::future<AmbientLightingResult>> pendingTasks;

 private:
  AmbientProbeHost& host_;
  ThreadPool& pool_;
  CubeFaceImages::Columns columns_;
  std::vector<std::weak_ptr<AmbientProbeCell>> retry_;
};

}  // namespace hlx
