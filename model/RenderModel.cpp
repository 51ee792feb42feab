#include "model/RenderModel.h"

#include <algorithm>

#include "core/memory/FixedPool.h"

namespace hlx {

namespace {

std::atomic<uint32_t> gModelSerial{0};

// Instances' storage kept by all shared models (taken and kept on the
// content sink's thread, dropped wherever a shared model goes).
std::atomic<int32_t> gKeptInstances{0};

// Serials a thread reserves at once: workers that decode models side by side
// would otherwise meet on the counter's line at every model.
constexpr uint32_t kSerialBlock = 256;

constexpr float kDefaultSky[3][9] = {
    {1.33023918f, -0.445193857f, 0.0193812009f, 0.0935864821f, -0.0321418568f, -0.0143130245f, 0.0986584798f,
     0.0375416316f, 0.279283732f},
    {1.96530783f, -0.694369674f, 0.00759107806f, 0.144450545f, -0.0506238043f, 0.0140767526f, 0.195469633f,
     0.0247675497f, 0.520907998f},
    {2.56579185f, -1.17027318f, 0.0522665828f, 0.0602120869f, 0.0688404068f, 0.0498552062f, 0.244413376f,
     -0.0139413644f, 0.590713799f},
};

}  // namespace

void RenderModel::SetTransform(const Matrix& placement) {
  // The placement may be one of the model's own matrices: it is copied first.
  matrices[1] = placement;
  Matrix::Multiply(matrices[0], matrices[2], matrices[1]);
}

int32_t RenderModel::NextSerial() {
  thread_local uint32_t next = 0;
  thread_local uint32_t end = 0;
  if (next == end) {
    next = gModelSerial.fetch_add(kSerialBlock, std::memory_order_relaxed);
    end = next + kSerialBlock;
  }
  return static_cast<int32_t>(next++);
}

void PackAmbientLighting(const float red[9], const float green[9], const float blue[9], AmbientLighting& block) {
  const float* sets[3] = {red, green, blue};
  for (int ch = 0; ch < 3; ++ch) {
    const float* c = sets[ch];
    block.vectors[ch][0] = -0.3257139f * c[3];
    block.vectors[ch][1] = -0.3257139f * c[1];
    block.vectors[ch][2] = 0.3257139f * c[2];
    block.vectors[ch][3] = 0.2820765f * c[0] - 0.07884278f * c[6];
    block.vectors[3 + ch][0] = 0.27311942f * c[4];
    block.vectors[3 + ch][1] = -0.27311942f * c[5];
    block.vectors[3 + ch][2] = 0.23652834f * c[6];
    block.vectors[3 + ch][3] = -0.27311942f * c[7];
    block.vectors[6][ch] = 0.13655971f * c[8];
  }
  block.vectors[6][3] = 1.0f;
}

void AmbientLighting::Init(AmbientLighting& block) {
  // Packed once: every model made or reset starts from it.
  static const AmbientLighting kDefault = [] {
    AmbientLighting packed;
    for (auto& vector : packed.vectors) {
      for (float& value : vector) value = 0.0f;
    }
    PackAmbientLighting(kDefaultSky[0], kDefaultSky[1], kDefaultSky[2], packed);
    return packed;
  }();
  block = kDefault;
}

MeshHandle NewMeshRenderable(RenderModel* owner) { return MeshRenderablePool::Acquire(owner); }
BillboardHandle NewBillboardRenderable(RenderModel* owner) { return BillboardRenderablePool::Acquire(owner); }
AnchorRef NewAnchor() { return ModelAnchorPool::Acquire(); }

bool ModelBuildAllowed(bool rendererHasResource, bool globalResourceExists) {
  return rendererHasResource && globalResourceExists;
}

namespace {
thread_local ModelContentSink* tContentSink = nullptr;
}  // namespace

ModelContentSink* RenderModel::SetContentSink(ModelContentSink* sink) {
  ModelContentSink* previous = tContentSink;
  tContentSink = sink;
  // The storage no shared model keeps lives as long as the sink it came by.
  if (sink != previous) {
    std::vector<KeptInstance>& spare = SpareStorage();
    gKeptInstances.fetch_sub(static_cast<int32_t>(spare.size()), std::memory_order_relaxed);
    spare.clear();
    std::vector<std::vector<KeptInstance>>& lists = SpareKeptLists();
    lists.clear();
    // The lists the shared models of a crowd keep their instances in are
    // made here, with the sink, not in the frame in which the view first
    // holds that many at once.
    if (sink != nullptr) {
      lists.reserve(kSpareKeptLists);
      while (lists.size() < kSpareKeptLists) lists.emplace_back().reserve(kKeptInstanceBound);
    }
  }
  return previous;
}

std::vector<RenderModel::KeptInstance>& RenderModel::SpareStorage() {
  thread_local std::vector<KeptInstance> spare;
  return spare;
}

std::vector<std::vector<RenderModel::KeptInstance>>& RenderModel::SpareKeptLists() {
  thread_local std::vector<std::vector<KeptInstance>> lists;
  return lists;
}

void RenderModel::KeptInstance::LetGoOfTheirModel() {
  // Only the room stays: nothing of the model they showed, nor GPU objects.
  for (MeshHandle& mesh : meshes) {
    mesh->geometry.reset();
    mesh->textureSet.reset();
    mesh->secondReference.reset();
    mesh->state = GpuBufferSet{};
    mesh->owner = nullptr;
  }
  for (BillboardHandle& billboard : billboards) {
    billboard->geometry.reset();
    billboard->textureSet.reset();
    billboard->state = GpuBufferSet{};
    billboard->owner = nullptr;
  }
}

bool PoolHandsOffDisposal<RenderModel>::HandOff(RenderModel& model, SharedControlBlock& block,
                                                void (*dispose)(SharedControlBlock&)) {
  if (tContentSink == nullptr) return false;
  model.HandKeptInstancesOn();
  // An instance lets go of its shared model here, on this thread, not on the
  // worker that would destroy it: the shared model's own last release may
  // be this one. One that left its storage holds nothing a worker should
  // free: it is made again in its slot at once.
  if (model.instanceOf && model.KeepForNextInstance()) return false;
  return tContentSink->TakeModel(model, block, dispose);
}

bool RenderModel::KeepForNextInstance() {
  // Released when this ends, which may be the shared model's last release.
  const SharedRef<RenderModel> shared = std::move(instanceOf);
  instanceOf = SharedRef<RenderModel>{};
  if (!shared || shared.get() == this || shared->keptInstances_.size() >= kKeptInstanceBound ||
      gKeptInstances.load(std::memory_order_relaxed) >= kKeptInstancesInAll) {
    return false;
  }
  if (meshes.empty() && billboards.empty()) return false;
  for (const MeshHandle& mesh : meshes) {
    if (!mesh || mesh->InBufferRegistry()) return false;
  }
  for (const BillboardHandle& billboard : billboards) {
    if (!billboard || billboard->InBufferRegistry()) return false;
  }
  // Reserved whole the first time, in the room a shared model that went
  // left where there is one: keeping an instance takes nothing from the heap after.
  if (shared->keptInstances_.capacity() < kKeptInstanceBound) {
    std::vector<std::vector<KeptInstance>>& lists = SpareKeptLists();
    if (!lists.empty()) {
      shared->keptInstances_.swap(lists.back());
      lists.pop_back();
    }
    shared->keptInstances_.reserve(kKeptInstanceBound);
  }
  KeptInstance& kept = shared->keptInstances_.emplace_back();
  gKeptInstances.fetch_add(1, std::memory_order_relaxed);
  // Nothing here points at this model's player any more (it goes with its entity).
  for (MeshHandle& mesh : meshes) mesh->player = nullptr;
  for (BillboardHandle& billboard : billboards) billboard->player = nullptr;
  tripleAnchors.clear();
  pointAnchors.clear();
  textureSets.clear();
  kept.meshes.swap(meshes);
  kept.billboards.swap(billboards);
  kept.tripleAnchors.swap(tripleAnchors);
  kept.pointAnchors.swap(pointAnchors);
  kept.textureSets.swap(textureSets);
  kept.mergedSourceKeys.swap(mergedSourceKeys);
  kept.modelIds.swap(modelIds);
  kept.boneCentres.swap(boneCentres);
  return true;
}

void RenderModel::HandKeptInstancesOn() {
  if (keptInstances_.capacity() == 0) return;
  // A look built again is a new shared model: the storage its last one kept
  // serves its instances from the thread's spare storage, once it holds
  // nothing of this model.
  std::vector<KeptInstance>& spare = SpareStorage();
  if (spare.capacity() < static_cast<size_t>(kKeptInstancesInAll)) spare.reserve(kKeptInstancesInAll);
  while (!keptInstances_.empty() && spare.size() < static_cast<size_t>(kKeptInstancesInAll)) {
    keptInstances_.back().LetGoOfTheirModel();
    spare.push_back(std::move(keptInstances_.back()));
    keptInstances_.pop_back();
  }
  for (KeptInstance& kept : keptInstances_) {
    if (kept.meshes.empty() && kept.billboards.empty()) continue;
    // The sink takes a model's lists as they stand: each kept instance's
    // stand in for the model's own while it takes them.
    meshes.swap(kept.meshes);
    billboards.swap(kept.billboards);
    tripleAnchors.swap(kept.tripleAnchors);
    pointAnchors.swap(kept.pointAnchors);
    tContentSink->Take(*this);
    meshes.swap(kept.meshes);
    billboards.swap(kept.billboards);
    tripleAnchors.swap(kept.tripleAnchors);
    pointAnchors.swap(kept.pointAnchors);
  }
  DropKeptInstances();
  // The list's room serves the next shared model's kept instances.
  std::vector<std::vector<KeptInstance>>& lists = SpareKeptLists();
  if (lists.size() < kSpareKeptLists) {
    if (lists.capacity() < kSpareKeptLists) lists.reserve(kSpareKeptLists);
    lists.push_back(std::move(keptInstances_));
    keptInstances_.clear();
  }
}

void RenderModel::DropKeptInstances() {
  gKeptInstances.fetch_sub(static_cast<int32_t>(keptInstances_.size()), std::memory_order_relaxed);
  keptInstances_.clear();
}

int32_t RenderModel::KeptInstancesInAll() { return gKeptInstances.load(std::memory_order_relaxed); }

void RenderModel::ReleaseContent() {
  if (tContentSink != nullptr) {
    HandKeptInstancesOn();
    if (instanceOf) KeepForNextInstance();
  } else if (!keptInstances_.empty()) {
    DropKeptInstances();
  }
  if (tContentSink != nullptr && (!meshes.empty() || !billboards.empty() || !tripleAnchors.empty() ||
                                  !pointAnchors.empty())) {
    tContentSink->Take(*this);
  }
  attached.reset();
  boneCentres.clear();
  pointAnchors.clear();
  tripleAnchors.clear();
  billboards.clear();
  meshes.clear();
  textureSets.clear();
  materialSets.clear();
  modelIds.clear();
  mergedSourceKeys.clear();
}

const float ModelCarryOver::kDefaultVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};

RenderModel::~RenderModel() { ReleaseContent(); }

SharedRef<RenderModel> MakePooledModel() { return RenderModelPool::Acquire(); }

void RenderModel::Init() {
  ReleaseContent();
  bounds = Aabb();
  for (Matrix& m : matrices) m = Matrix::kIdentity;
  std::fill(std::begin(vector3), std::end(vector3), 0.0f);
  std::fill(std::begin(drawParameters), std::end(drawParameters), 0.0f);
  drawScalar = 0.0f;
  std::fill(std::begin(vector5), std::end(vector5), 0.0f);
  pair6[0] = 0;
  pair6[1] = -1;
  std::fill(std::begin(footprint), std::end(footprint), 0.0f);
  serial = -1;
  drawTag = -1;
  sourceKey = 0;
  buildStage = 0;
  animated = AnimatedValue{};
  AmbientLighting::Init(ambient);
  limitSelector = 0;
  secondByte = 0;
  flagByte = 0;
  std::fill(std::begin(highlightColour), std::end(highlightColour), 0.0f);
  highlightMode = 0.0f;
  ClearPulse();
  derived.reset();
  carryOver = ModelCarryOver{};
  instanceOf = SharedRef<RenderModel>{};
}

void RenderModel::ClearHighlight() {
  std::fill(std::begin(highlightColour), std::end(highlightColour), 0.0f);
  highlightMode = 0.0f;
}

void RenderModel::ClearPulse() {
  std::fill(std::begin(pulseColour), std::end(pulseColour), 0.0f);
  pulseStrength = 0.0f;
}

void RenderModel::Copy(const RenderModel& source, int32_t mode) { CopyFrom(source, mode, nullptr); }

void RenderModel::BecomeInstanceOf(const SharedRef<RenderModel>& source) {
  if (!source || source.get() == this) return;
  SharedRef<RenderModel> shared = source->instanceOf ? source->instanceOf : source;
  if (shared.get() == this) {
    // Never an instance of itself: that reference would keep it for ever.
    Copy(*source, 2);
    return;
  }
  KeptInstance kept;
  bool reuse = false;
  if (tContentSink != nullptr) {
    std::vector<KeptInstance>& spare = SpareStorage();
    if (!shared->keptInstances_.empty()) {
      kept = std::move(shared->keptInstances_.back());
      shared->keptInstances_.pop_back();
      reuse = true;
    } else if (!spare.empty()) {
      // The storage of an instance of the same shape when there is one.
      size_t pick = spare.size() - 1;
      for (size_t i = spare.size(); i-- > 0;) {
        if (spare[i].meshes.size() == source->meshes.size() && spare[i].billboards.size() == source->billboards.size()) {
          pick = i;
          break;
        }
      }
      kept = std::move(spare[pick]);
      if (pick != spare.size() - 1) spare[pick] = std::move(spare.back());
      spare.pop_back();
      reuse = true;
    }
    if (reuse) gKeptInstances.fetch_sub(1, std::memory_order_relaxed);
  }
  CopyFrom(*source, 2, reuse ? &kept : nullptr);
  instanceOf = std::move(shared);
}

void RenderModel::CopyFrom(const RenderModel& source, int32_t mode, KeptInstance* kept) {
  const bool self = &source == this;
  if (self) return;  // a model is never its own copy source: nothing would be left to copy from
  Init();
  if (kept != nullptr) {
    // The lists take the kept room: every assignment below then fits in it.
    meshes.swap(kept->meshes);
    billboards.swap(kept->billboards);
    tripleAnchors.swap(kept->tripleAnchors);
    pointAnchors.swap(kept->pointAnchors);
    textureSets.swap(kept->textureSets);
    mergedSourceKeys.swap(kept->mergedSourceKeys);
    modelIds.swap(kept->modelIds);
    boneCentres.swap(kept->boneCentres);
  }
  bounds.min = source.bounds.min;
  bounds.max = source.bounds.max;
  bounds.radius = -1.0f;
  for (int i = 0; i < 3; ++i) matrices[i] = source.matrices[i];
  std::copy(std::begin(source.vector3), std::end(source.vector3), vector3);
  serial = source.serial;
  drawTag = source.drawTag;
  sourceKey = source.sourceKey;
  mergedSourceKeys = source.mergedSourceKeys;
  buildStage = source.buildStage;
  animated = source.animated;
  limitSelector = source.limitSelector;
  if (mode != 1) SetTextureSets(source.textureSets);
  const bool share = mode == 2;
  // Kept renderables (a sharing copy's only) become copies of the source's
  // first ones; the rest are made.
  const size_t keptMeshes = share ? std::min(meshes.size(), source.meshes.size()) : 0;
  meshes.erase(meshes.begin() + static_cast<std::ptrdiff_t>(keptMeshes), meshes.end());
  for (size_t i = 0; i < keptMeshes; ++i) meshes[i]->BecomeSharingCopy(*source.meshes[i], this);
  meshes.reserve(source.meshes.size());
  for (size_t i = keptMeshes; i < source.meshes.size(); ++i) {
    meshes.push_back(MeshRenderablePool::Acquire(*source.meshes[i], this, share));
  }
  const size_t keptBillboards = share ? std::min(billboards.size(), source.billboards.size()) : 0;
  billboards.erase(billboards.begin() + static_cast<std::ptrdiff_t>(keptBillboards), billboards.end());
  for (size_t i = 0; i < keptBillboards; ++i) billboards[i]->BecomeSharingCopy(*source.billboards[i], this);
  billboards.reserve(source.billboards.size());
  for (size_t i = keptBillboards; i < source.billboards.size(); ++i) {
    billboards.push_back(BillboardRenderablePool::Acquire(*source.billboards[i], this, share));
  }
  auto copyAnchors = [share](const std::vector<AnchorRef>& from, std::vector<AnchorRef>& to) {
    to.reserve(from.size());
    for (const AnchorRef& anchor : from) {
      if (share) {
        to.push_back(anchor);
      } else {
        AnchorRef copy = NewAnchor();
        copy->kind = anchor->kind;
        copy->id = anchor->id;
        std::copy(std::begin(anchor->points), std::end(anchor->points), copy->points);
        copy->trailing = anchor->trailing;
        to.push_back(copy);
      }
    }
  };
  copyAnchors(source.tripleAnchors, tripleAnchors);
  copyAnchors(source.pointAnchors, pointAnchors);
  if (buildStage > 3) {
    BuildRenderStates();
    if (!share) UploadGeometry();
  }
  modelIds = source.modelIds;
  boneCentres = source.boneCentres;
}

}  // namespace hlx
