#include "model/jobs/ModelReleaseQueue.h"

#include <mutex>
#include <utility>

#include "assets/pool/AssetWorkerPool.h"
#include "core/memory/FixedPool.h"
#include "core/memory/KeptStore.h"
#include "core/memory/Prefetch.h"

namespace hlx {
namespace {

// The batches whose jobs ended, emptied, their lists' room kept for the
// next batches: models are released every few ticks in a crowd, and each
// batch would otherwise make its lists anew. A job is dropped on the thread
// of its queue; the lock is for queues of other threads (a test's).
constexpr size_t kKeptBatches = 4;

using KeptBatches = KeptStore<std::unique_ptr<ModelContentBatch>, kKeptBatches>;
struct KeptBatchesTag;

KeptBatches& KeptContentBatches() { return KeptBatches::Leaked<KeptBatchesTag>(); }

std::unique_ptr<ModelContentBatch> TakeKeptBatch() {
  std::unique_ptr<ModelContentBatch> batch;
  KeptContentBatches().Take(batch);
  return batch;
}

class ModelReleaseJob final : public AssetJob {
 public:
  // The jobs in flight at once: a batch a tick at most, each freed within a few.
  static constexpr int32_t kPoolSlots = 32;

  explicit ModelReleaseJob(std::unique_ptr<ModelContentBatch> batch) : batch_(std::move(batch)) {}
  ~ModelReleaseJob() override {
    if (!batch_) return;
    // Dropped with the job, on the main thread: what was kept back goes here.
    batch_->Empty();
    KeptContentBatches().Keep(std::move(batch_));
  }
  int32_t GetKind() const override { return kAssetJobModelRelease; }
  const AssetStatus& Run(void*) override {
    if (batch_) batch_->FreeOffMainThread();
    return kAssetDone;
  }

 private:
  std::unique_ptr<ModelContentBatch> batch_;
};

// Frees every renderable of `list` here except those `mustStay` names,
// which move to `kept`.
template <typename Handle, typename MustStay>
void FreeAllBut(std::vector<Handle>& list, std::vector<Handle>& kept, MustStay mustStay) {
  for (Handle& renderable : list) {
    if (renderable && mustStay(*renderable)) kept.push_back(std::move(renderable));
  }
  list.clear();
}

template <typename Handle, typename MustStay>
void FreeAllBut(std::vector<std::vector<Handle>>& lists, std::vector<Handle>& kept, MustStay mustStay) {
  for (std::vector<Handle>& list : lists) FreeAllBut(list, kept, mustStay);
  lists.clear();
}

bool MeshMustStay(const MeshRenderable& mesh) { return mesh.HoldsGpuObjects() || mesh.secondReference; }
bool BillboardMustStay(const BillboardRenderable& billboard) { return billboard.HoldsGpuObjects(); }

// A shell's lines are a chain of kShellAhead links: its model, the model's
// lists of meshes and billboards, each of those, and each one's geometry.
// Each link can be asked for only once the one before it has arrived, and
// the worker that built them is seldom the one freeing them, so the release
// walks each shell's chain a link per shell freed, the first link
// kShellAhead shells ahead of the shell's free and the last one just before.
constexpr size_t kShellAhead = 4;
static_assert(kShellAhead == 4, "PrefetchShellLink has a case for each of the four links");

// Asks for the link of `model`'s chain that is due `ahead` shells before its
// free: link kShellAhead - ahead, from 0 (the model) to 3 (the geometry).
void PrefetchShellLink(const RenderModel& model, size_t ahead) {
  const size_t link = kShellAhead - ahead;
  if (link == 0) {
    PrefetchForWrite(&model, sizeof(RenderModel));
  } else if (link == 1) {
    PrefetchForRead(model.meshes.data(), model.meshes.size() * sizeof(MeshHandle));
    PrefetchForRead(model.billboards.data(), model.billboards.size() * sizeof(BillboardHandle));
  } else if (link == 2) {
    for (const MeshHandle& mesh : model.meshes) PrefetchForWrite(mesh.get(), sizeof(MeshRenderable));
    for (const BillboardHandle& billboard : model.billboards) {
      PrefetchForWrite(billboard.get(), sizeof(BillboardRenderable));
    }
  } else if (link == 3) {
    for (const MeshHandle& mesh : model.meshes) {
      if (mesh && mesh->geometry) PrefetchForWrite(mesh->geometry.get(), sizeof(ModelMesh));
    }
    for (const BillboardHandle& billboard : model.billboards) {
      if (billboard && billboard->geometry) PrefetchForWrite(billboard->geometry.get(), sizeof(BillboardMesh));
    }
  }
}

}  // namespace

ModelContentBatch::~ModelContentBatch() { DisposeShells(); }

void ModelContentBatch::Empty() {
  DisposeShells();
  meshes.clear();
  billboards.clear();
  anchors.clear();
  keptMeshes.clear();
  keptBillboards.clear();
  models = 0;
}

void ModelContentBatch::DisposeShells() {
  for (const Shell& shell : shells) shell.dispose(*shell.block);
  shells.clear();
}

void ModelContentBatch::FreeOffMainThread() {
  FreeAllBut(meshes, keptMeshes, MeshMustStay);
  FreeAllBut(billboards, keptBillboards, BillboardMustStay);
  anchors.clear();
  // Each model is made again right after its lists are freed, while its
  // lines are still in this core's cache; the next shells' chains are asked
  // for meanwhile (PrefetchShellLink).
  const size_t n = shells.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t ahead = 1; ahead <= kShellAhead && i + ahead < n; ++ahead) {
      PrefetchShellLink(*shells[i + ahead].model, ahead);
    }
    const Shell& shell = shells[i];
    FreeAllBut(shell.model->meshes, keptMeshes, MeshMustStay);
    FreeAllBut(shell.model->billboards, keptBillboards, BillboardMustStay);
    shell.model->tripleAnchors.clear();
    shell.model->pointAnchors.clear();
    shell.dispose(*shell.block);
  }
  shells.clear();
}

namespace {

std::unique_ptr<ModelContentBatch> NewContentBatch() {
  auto batch = std::make_unique<ModelContentBatch>();
  batch->meshes.reserve(ModelReleaseQueue::kModelsPerJob);
  batch->billboards.reserve(ModelReleaseQueue::kModelsPerJob);
  batch->anchors.reserve(ModelReleaseQueue::kModelsPerJob);
  batch->shells.reserve(ModelReleaseQueue::kModelsPerJob);
  return batch;
}

}  // namespace

ModelReleaseQueue::ModelReleaseQueue(AssetWorkerPool& pool)
    : pool_(pool), previous_(RenderModel::SetContentSink(this)) {
  // The batches a burst of releases has in flight at once (a crowd's
  // walkers leaving the view together) are made here, not in its tick.
  KeptContentBatches().Fill([] { return NewContentBatch(); });
}

ModelReleaseQueue::~ModelReleaseQueue() {
  RenderModel::SetContentSink(previous_);
  batch_.reset();
}

ModelContentBatch& ModelReleaseQueue::Batch() {
  if (!batch_) {
    batch_ = TakeKeptBatch();
    if (!batch_) batch_ = NewContentBatch();
  }
  return *batch_;
}

void ModelReleaseQueue::TakeContent(ModelContentBatch& batch, RenderModel& model) {
  // Whole lists move: the main thread reads none of their elements.
  if (!model.meshes.empty()) batch.meshes.push_back(std::move(model.meshes));
  if (!model.billboards.empty()) batch.billboards.push_back(std::move(model.billboards));
  if (!model.tripleAnchors.empty()) batch.anchors.push_back(std::move(model.tripleAnchors));
  if (!model.pointAnchors.empty()) batch.anchors.push_back(std::move(model.pointAnchors));
  model.meshes.clear();
  model.billboards.clear();
  model.tripleAnchors.clear();
  model.pointAnchors.clear();
}

void ModelReleaseQueue::Counted(ModelContentBatch& batch) {
  if (++batch.models >= kModelsPerJob) Flush();
}

void ModelReleaseQueue::Take(RenderModel& model) {
  ModelContentBatch& batch = Batch();
  TakeContent(batch, model);
  Counted(batch);
}

bool ModelReleaseQueue::TakeModel(RenderModel& model, SharedControlBlock& block,
                                  void (*dispose)(SharedControlBlock&)) {
  ModelContentBatch& batch = Batch();
  // The use references' weak count, which the shell now holds, keeps the
  // slot until the shell is made again: no count changes on the model's
  // line here.
  // What only this thread may let go of goes here and now, as it would
  // without the queue; the worker finds nothing of it left. The rest stays
  // in the model: this thread writes none of its lines that it need not.
  if (!model.textureSets.empty()) model.textureSets.clear();
  if (!model.materialSets.empty()) model.materialSets.clear();
  if (model.drawFields.queries) model.drawFields.queries.reset();
  if (model.attached) model.attached.reset();
  if (model.derived) model.derived.reset();
  batch.shells.push_back({&model, &block, dispose});
  Counted(batch);
  return true;
}

void ModelReleaseQueue::Flush() {
  if (!batch_) return;
  // Taken first: a model the job's end releases on this thread starts a new batch.
  std::unique_ptr<ModelContentBatch> batch = std::move(batch_);
  pool_.RunDetached(FixedPool<ModelReleaseJob, ModelReleaseJob::kPoolSlots>::Acquire(std::move(batch)));
}

}  // namespace hlx
