#include "model/RenderModel.h"

#include <algorithm>

#include "core/memory/FixedPool.h"

namespace hlx {

namespace {

std::atomic<uint32_t> gModelSerial{0};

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
  return previous;
}

bool PoolHandsOffDisposal<RenderModel>::HandOff(RenderModel& model, SharedControlBlock& block,
                                                void (*dispose)(SharedControlBlock&)) {
  return tContentSink != nullptr && tContentSink->TakeModel(model, block, dispose);
}

void RenderModel::ReleaseContent() {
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

void RenderModel::Copy(const RenderModel& source, int32_t mode) {
  const bool self = &source == this;
  if (self) return;  // a model is never its own copy source: nothing would be left to copy from
  Init();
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
  meshes.reserve(source.meshes.size());
  for (const MeshHandle& mesh : source.meshes) meshes.push_back(MeshRenderablePool::Acquire(*mesh, this, share));
  billboards.reserve(source.billboards.size());
  for (const BillboardHandle& b : source.billboards) {
    billboards.push_back(BillboardRenderablePool::Acquire(*b, this, share));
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
