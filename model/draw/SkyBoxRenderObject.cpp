/*
 * Files the sky box into the draw queues and readies its sky models. Submit works out how far the
 * transition has run, calls PrepareSkyModel to settle feature keys and programs for the models'
 * meshes, and pushes one pooled record for each view pass of kind 1 or 3. PrepareSkyModel files
 * nothing itself. When a record is drawn it hands itself to the renderer with a plain pointer to
 * its object, so the object must still exist then.
 */
#include "model/draw/SkyBoxRenderObject.h"

#include "model/RenderModel.h"
#include "model/draw/DrawProgram.h"
#include "model/draw/DrawItemPool.h"
#include "model/draw/SceneDrawHost.h"
#include "render/textures/GlTexture.h"

namespace hlx {

namespace {

using SkyRecordPool = DrawItemPool<SkyBoxDrawRecord, SkyBoxDrawRecord::kPoolSlots>;

constexpr uint32_t kSkyboxLightScattering = 43;

}  // namespace

SkyBoxDrawRecord* SkyBoxDrawRecord::Acquire() { return SkyRecordPool::Acquire(); }

void SkyBoxDrawRecord::Release() { SkyRecordPool::Recycle(this); }

void SkyBoxDrawRecord::Draw(const QueueDrawArguments& arguments) {
  if (arguments.renderer != nullptr) arguments.renderer->DrawSkyBoxRecord(*this, arguments);
}

SkyBoxRenderObject::SkyBoxRenderObject() {
  // 0xA is bits 1 and 3, the two pass kinds whose slots are filled below; Submit compares it with
  // the view's mask.
  drawState.passMask = 0xA;
  for (uint32_t kind : {1u, 3u}) {
    uint64_t* requested = drawState.slots[kind].requested;
    for (uint32_t feature : {kFeatureSunlightDirectLighting, kFeatureFogDistance, kFeatureLightScattering,
                             kSkyboxLightScattering, kFeatureSkyboxTransition}) {
      SetFeature(requested, feature, true);
    }
  }
}

// The explicit resets fix the release order. Left to the language, members would go in reverse
// order of declaration, with the maps before drawState instead of after it.
SkyBoxRenderObject::~SkyBoxRenderObject() {
  drawState.Reset();
  maps[0].reset();
  maps[1].reset();
  models[0].reset();
  furtherReference.reset();
  meshIndices[0].clear();
  meshIndices[1].clear();
  models[1].reset();
}

void SkyBoxRenderObject::PrepareSkyModel(SceneDrawHost& renderer, const RenderView& view,
                                         const FeatureSet& features, const std::shared_ptr<RenderModel>& model) {
  if (model == nullptr || model->buildStage < 4) return;
  for (float& component : model->drawFields.tint) component = exposure;
  for (MeshHandle& handle : model->meshes) {
    MeshRenderable& mesh = *handle;
    if (mesh.draw.geometrySkip != 0) continue;
    for (const ViewPass& pass : view.passes) {
      if (pass.kind != 1 && pass.kind != 3) continue;
      PassSlot& item = mesh.state.slots[pass.kind];
      item.requested[0] &= kSkyModelWord1Mask;
      SetFeature(item.requested, kFeatureSsao, false);
      SetFeature(item.requested, kFeatureStippleTransparencyCutout, false);
      SetFeature(item.requested, kFeaturePushToFarplane, true);
      // The tint holds the exposure in all four components; at 0 the feature is switched off
      // rather than drawn with a zero tint.
      SetFeature(item.requested, kFeatureTint, exposure != 0.0f);
      features.MaskItem(item.requested, item.key);
      // As for any model: only a mesh with an atlas samples it; an untextured
      // sky takes its colour from its vertices.
      SetFeature(item.key, kFeatureTextureAtlas, mesh.draw.atlas != nullptr);
      // This goes into the key and not the request, so it has to come after MaskItem and before
      // ResolveProgram, which needs the finished key.
      const uint64_t flags = mesh.state.meshFlags;
      SetFeature(item.key, kFeatureTextureAlphaUsage,
                 (flags & 0x6) != 0 || mesh.state.materialClass != kMaterialOpaque);
      item.ResolveProgram(renderer.Programs(), 0, renderer.TriangleMeshLayout(), 3, 3);
    }
  }
  for (BillboardHandle& handle : model->billboards) {
    BillboardRenderable& quad = *handle;
    for (const ViewPass& pass : view.passes) {
      if (pass.kind != 3) continue;
      PassSlot& item = quad.state.slots[3];
      SetFeature(item.requested, kFeaturePushToFarplane, true);
      SetFeature(item.requested, kFeatureLowPrecision, quad.draw.lowPrecision != 0);
      SetFeature(item.requested, kFeatureSunlightDirectLighting, features.Allows(kFeatureLightScattering));
      features.MaskItem(item.requested, item.key);
      if (!renderer.HdrOutput()) SetFeature(item.key, kFeatureHdrScale, false);
      item.ResolveProgram(renderer.Programs(), 4, renderer.QuadMeshLayout(), 3, 3);
    }
  }
}

void SkyBoxRenderObject::Submit(DrawQueueTable& queues, SceneDrawHost& renderer, const RenderView& view,
                                const FeatureSet& features) {
  // 1. Only views that take kind 1 or 3 and draw the global albedo.
  if ((drawState.passMask & view.passMask) == 0 || !features.Allows(kFeatureTextureAlbedoGlobal)) return;
  // 2. The maps stay alive for the whole submission.
  const std::shared_ptr<GlTexture> first = maps[0];
  const std::shared_ptr<GlTexture> second = maps[1];
  const uint64_t now = renderer.FrameTime();
  const uint64_t s = transitionStart;
  const uint64_t e = transitionEnd;
  // Converting to double first keeps a time before the start negative, where unsigned subtraction
  // would wrap. A window of 1000 to 3000 at time 1500 gives 0.25, and a zero span gives 0.
  const auto elapsed = [&]() {
    const double span = static_cast<double>(e) - static_cast<double>(s);
    return span != 0.0 ? static_cast<float>((static_cast<double>(now) - static_cast<double>(s)) / span) : 0.0f;
  };
  const bool anyMap = first != nullptr || second != nullptr;
  float t = 0.0f;
  bool late = false;
  bool prepareModels = true;
  // 3. Transition fraction and record order.
  if (!anyMap && models[0] == nullptr && models[1] == nullptr) return;
  if (!anyMap && models[0] == nullptr && s == e) {
    PrepareSkyModel(renderer, view, features, models[1]);
    // Keeps the second model from being prepared again in the step below.
    prepareModels = false;
  } else if (!anyMap && models[0] != nullptr && s == e) {
    t = 0.0f;
  } else if (!anyMap && models[0] != nullptr && now >= e) {
    t = 1.0f;
  } else if (anyMap && s == e) {
    t = 0.0f;
    late = true;
  } else {
    t = now >= e ? 1.0f : elapsed();
    // Inside a real window two maps are filed late, while a single map is late only until the
    // fraction rises above 0.
    late = (first != nullptr && second != nullptr) || (now < e && !(t > 0.0f));
  }
  // 4. Sky models draw first.
  if (prepareModels) {
    // A sky model of either slot forces the early key, so the late one remains only for a sky made
    // of maps alone.
    if (models[0] != nullptr) {
      PrepareSkyModel(renderer, view, features, models[0]);
      late = false;
    }
    if (models[1] != nullptr) {
      PrepareSkyModel(renderer, view, features, models[1]);
      late = false;
    }
  }
  // 5. One record per main pass, in slot 3.
  const float fraction = s == e ? 0.0f : now < e ? elapsed() : 1.0f;
  for (const ViewPass& pass : view.passes) {
    const uint32_t k = pass.kind;
    if (k != 1 && k != 3) continue;
    PassSlot& item = drawState.slots[k];
    SetFeature(item.requested, kFeatureSunlightDirectLighting, features.Allows(kFeatureLightScattering));
    // With an empty window t stays 0, so a sky that is not changing requests this feature as well;
    // the request is dropped only once a real window has ended and t is 1.
    SetFeature(item.requested, kFeatureSkyboxTransition, t < 1.0f);
    features.MaskItem(item.requested, item.key);
    item.ResolveProgram(renderer.Programs(), 14, renderer.SceneObjectLayout(), -1, 3);
    SkyBoxDrawRecord* record = SkyBoxDrawRecord::Acquire();
    // Both base keys have their low 16 bits clear, which leaves room for the program id: an early
    // record with id 5 gets 0x0100000000FF0005. The late base is the larger number.
    queues.Push((late ? kLateKey : kEarlyKey) | item.ProgramId(), record, this, &flags, 3, k);
    // Records are recycled through the pool, so each field is written anew for every record.
    record->object = this;
    record->headerValue = headerValue;
    record->fraction = fraction;
  }
}

}  // namespace hlx
