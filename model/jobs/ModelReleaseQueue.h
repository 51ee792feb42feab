// ModelReleaseQueue: the main thread's content sink. Models released on the
// main thread put their meshes, billboards and anchors here instead of
// freeing them; the queue hands them to the asset workers in batches, as
// detached jobs, and a worker frees them there. A pooled model's last
// release leaves the whole model here: the worker also destroys it and makes
// the next one in its slot.
//
// Why: freeing a model walks every mesh it holds, and a model built on a
// worker lies in that worker's cache, so each line of it costs the main
// thread a miss. A map square going away or a cache evicting its models would
// pay that in one frame.
//
// What stays on the main thread: a mesh or billboard that holds a GL buffer,
// a pass state or a program is handed back untouched and freed when the job
// is dropped, which the pool does on the main thread. A whole model's
// texture sets and material sets (a material set may hold the last lease of
// an atlas, which only the texture manager's thread may end), its GPU
// queries and its attached and derived objects are let go of at its
// release, on the main thread, before the model goes to a worker.
//
// Ownership: the queue holds the batch being filled; each job owns what it
// was handed. A pool without workers runs the job at once; a pool that has
// stopped, and the queue's own end, free what they hold on the main thread.
//
// Threads: made, used and destroyed on one thread (the main thread), which
// it becomes the sink of until it ends (the previous sink comes back). The
// pool must outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/RenderModel.h"

namespace hlx {

class AssetWorkerPool;

// What released models let go of, list by list as they held it.
struct ModelContentBatch {
  ModelContentBatch() = default;
  ModelContentBatch(const ModelContentBatch&) = delete;
  ModelContentBatch& operator=(const ModelContentBatch&) = delete;
  // On the main thread: the shells no worker destroyed go here.
  ~ModelContentBatch();

  std::vector<std::vector<MeshHandle>> meshes;
  std::vector<std::vector<BillboardHandle>> billboards;
  std::vector<std::vector<AnchorRef>> anchors;
  size_t models = 0;

  // Whole pooled models with their meshes, billboards and anchors: the
  // worker frees those as it frees the lists above, then the model is
  // destroyed and made again by its pool's dispose, which also drops the
  // weak count held on it.
  struct Shell {
    RenderModel* model;
    SharedControlBlock* block;
    void (*dispose)(SharedControlBlock&);
  };
  std::vector<Shell> shells;

  // Frees what any thread may free; keeps (in `keptMeshes` and
  // `keptBillboards`) the renderables that hold GL objects.
  void FreeOffMainThread();
  std::vector<MeshHandle> keptMeshes;
  std::vector<BillboardHandle> keptBillboards;

  // On the main thread: lets go of everything the batch holds, as its end
  // would, keeping its lists' room for the next batch.
  void Empty();

 private:
  void DisposeShells();
};

class ModelReleaseQueue final : public ModelContentSink {
 public:
  // Models' contents per job: enough that a job's own cost is small against
  // its frees, few enough that several workers share a burst.
  static constexpr size_t kModelsPerJob = 64;

  explicit ModelReleaseQueue(AssetWorkerPool& pool);
  ~ModelReleaseQueue() override;
  ModelReleaseQueue(const ModelReleaseQueue&) = delete;
  ModelReleaseQueue& operator=(const ModelReleaseQueue&) = delete;

  void Take(RenderModel& model) override;
  bool TakeModel(RenderModel& model, SharedControlBlock& block, void (*dispose)(SharedControlBlock&)) override;
  // Hands what was taken since the last job to a worker (once per tick, before the pool's update).
  void Flush();
  size_t Pending() const { return batch_ ? batch_->models : 0; }

 private:
  ModelContentBatch& Batch();
  void TakeContent(ModelContentBatch& batch, RenderModel& model);
  void Counted(ModelContentBatch& batch);
  AssetWorkerPool& pool_;
  ModelContentSink* previous_;
  std::unique_ptr<ModelContentBatch> batch_;
};

}  // namespace hlx
