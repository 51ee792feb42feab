// AmbientProbeManager, AmbientProbeCell, CubeFaceImages and
// AmbientProbeResult: the bridge between a cell's cube capture on the GPU
// and the ambient lighting computed from it on a thread-pool worker.
//
// One manager per world view, owned by the view. The world queues weak
// references to cells whose capture has been rendered; each
// UpdateReadbacks call first consumes finished lighting tasks, then reads
// back every queued cell whose GPU copy has arrived (the others stay queued
// in their order) and posts one task per read-back. The manager owns its
// queue and its futures; cells, captures and read-backs belong to the world
// (AmbientProbeHost, implemented by the world view above this folder). Face
// images are an immutable shared copy that the task keeps alive.
//
// Threads: both operations run on the main thread with its render context;
// tasks run on a pool worker and reach the cell and the environment only
// through weak references. Futures are polled, never waited on.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "model/RenderModel.h"
#include "render/staging/ReadbackRing.h"

namespace hlx {

class ThreadPool;

struct AmbientProbeCapture {
  std::shared_ptr<ReadbackRing> readback;
  // The set-up of the capture pool that made the set: a set made before a
  // device reset is not drawn into after it (its ring, remade on its own,
  // no longer shares the pool's depth buffer).
  uint32_t poolSetup = 0;
};

struct AmbientProbeCell {
  int32_t x = 0;
  int32_t y = 0;
  std::shared_ptr<AmbientProbeCapture> capture;  // null when the cell has none
};

// Six face views over one copy of a capture image (+X, -X, +Y, -Y, +Z, -Z
// side by side); face 0 owns the copy.
struct CubeFaceImages {
  std::vector<uint8_t> copy;
  CpuImage faces[6];

  static std::shared_ptr<CubeFaceImages> Make(const ReadbackImage& image);
};

struct AmbientProbeResult {
  bool valid = false;
  int32_t x = 0;
  int32_t y = 0;
  std::shared_ptr<void> environment;
  uint64_t key = 0;
  AmbientLighting lighting{};
};

// hash_combine(hash_combine(environment identity, x), y).
uint64_t AmbientProbeKey(uint64_t environmentIdentity, int32_t x, int32_t y);

class AmbientProbeHost {
 public:
  virtual ~AmbientProbeHost() = default;
  virtual std::shared_ptr<AmbientProbeCell> GetCell(int32_t x, int32_t y) = 0;
  virtual std::shared_ptr<void> CurrentEnvironment() = 0;
  // The lighting task body: runs on a pool worker.
  virtual AmbientProbeResult ComputeAmbientProbe(const std::shared_ptr<CubeFaceImages>& faces,
                                                 const std::weak_ptr<AmbientProbeCell>& cell,
                                                 const std::weak_ptr<void>& environment) = 0;
  virtual void CacheResult(const AmbientProbeResult& result) = 0;
  // The capture is finished: its read-back is retired through the scene
  // renderer's deferred release queue.
  virtual void RetireReadback(std::shared_ptr<ReadbackRing> readback) = 0;
};

class AmbientProbeManager {
 public:
  AmbientProbeManager(AmbientProbeHost& host, ThreadPool& pool) : host_(host), pool_(pool) {}

  void UpdateReadbacks();
  // True when the future was consumed; a future without state throws.
  bool TryApplyResult(std::future<AmbientProbeResult>& future);

  std::vector<std::weak_ptr<AmbientProbeCell>> readbackQueue;
  std::vector<std::future<AmbientProbeResult>> pendingTasks;

 private:
  AmbientProbeHost& host_;
  ThreadPool& pool_;
  std::vector<std::weak_ptr<AmbientProbeCell>> retry_;
};

}  // namespace hlx
