/*
 * Turns the particles of a set's emitters into draw records, one for each pass of a view that
 * takes them. Submit measures and sorts the particles by view depth, refreshes materials and atlas
 * if they changed, prepares a program for the pass and files a record under a depth-based key; the
 * record later calls back into the set to draw. Sets reach programs, geometry and defines through
 * the ParticleContext they register with, and that pointer is null once the context is gone.
 * AcquireBatchSet decides which set an anchor's emitters join, so that emitters sharing a set can
 * share a program.
 */
#include "renderer/batches/ParticleBatchSet.h"

#include <algorithm>
#include <cmath>

#include "anim/AnimationPlayer.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/scene/SceneManager.h"
#include "model/draw/DrawItemPool.h"
#include "renderer/batches/ParticleAnchorPlacement.h"
#include "render/shaders/ShaderSource.h"
#include "renderer/batches/ParticleGeometry.h"
#include "renderer/views/SunCascades.h"

namespace hlx {

namespace {

using DrawRecordPool = DrawItemPool<ParticleDrawRecord, 256>;

// The defines each pass's material starts by requesting.
constexpr int32_t kShadowDefines[] = {kZa7Material, kViewTransforms};
// SubmitToPasses adjusts this list per view: it can still add sun shadows to the request and soft
// particles to the effective mask, though neither is named here.
constexpr int32_t kReflectionDefines[] = {kZa7Material,  kViewTransforms, kSunlightDirectLighting,
                                          kViewportlookupscale, kViewportmap, kLightScattering,
                                          kFogDistance,  kGammaCorrectInputs, kClipPlane, kEtcChannelSwizzle};
// All four shadow qualities are listed because the request is later intersected with the view's
// defines, which leaves just those the view asks for.
constexpr int32_t kForwardDefines[] = {kZa7Material,
                                       kViewTransforms,
                                       kViewportlookupscale,
                                       kViewportmap,
                                       kSunlightDirectLighting,
                                       kSunlightShadows,
                                       kSunlightShadowsQualityLow,
                                       kSunlightShadowsQualityMed,
                                       kSunlightShadowsQualityHigh,
                                       kSunlightShadowsQualityUltra,
                                       kLightScattering,
                                       kFogDistance,
                                       kHdrScale,
                                       kSoftParticles,
                                       kGammaCorrectInputs,
                                       kRefraction,
                                       kMsaa,
                                       kVolumetricScattering,
                                       kEtcChannelSwizzle};

template <size_t N>
EffectMask MaskOf(const int32_t (&ids)[N]) {
  EffectMask mask;
  for (int32_t id : ids) {
    // Ids outside the named bits are dropped, so a negative id cannot turn into a bad shift or
    // word index.
    if (id >= 0 && id < EffectMask::kNamedBits) mask.Set(id);
  }
  return mask;
}

// Id 70 addresses bit 6 of word 1. Unlike MaskOf this does not check the range, so the id must lie
// within the mask's words.
void SetBit(EffectMask& mask, int32_t id, bool on) {
  const uint64_t bit = uint64_t{1} << (id % 64);
  mask.words[id / 64] = on ? (mask.words[id / 64] | bit) : (mask.words[id / 64] & ~bit);
}

bool ViewRequests(const EffectDefineSet* defines, int32_t id) { return defines != nullptr && defines->IsRequested(id); }

// Whether volumetric scattering adds nothing in this frame.
bool ScatteringInactive(const EffectDefineSet* defines, uint64_t nowMs) {
  // Missing defines, like a missing block below, count as inactive, which sends SubmitToPasses
  // down its branch without sun shadows.
  if (defines == nullptr) return true;
  const auto* block = defines->BlockAs<VolumetricScatteringBlock>(kVolumetricScattering);
  if (block == nullptr) return true;
  return VolumetricScatteringInactive(defines->IsRequested(kSunlightDirectLighting),
                                      defines->IsRequested(kSunlightShadows), block->settings[0], block->settings[1],
                                      block->settings[2], nowMs);
}

}  // namespace

// ---------------------------------------------------------------- helpers

ParticleMaterial ResolveParticleMaterial(ParticleMaterialHost* host, int32_t materialIndex) {
  ParticleMaterial m;
  // Without a host the caller gets a default-constructed material, so callers need no null check
  // of their own.
  if (host == nullptr) return m;
  const MaterialDefinition& d = host->ParticleMaterials().Resolve(materialIndex);
  m.valid = d.present;
  m.extended = d.params.threeTexture;
  m.index = d.materialId;
  // The material definitions carry no viewport map: every material draws
  // without one.
  m.viewportMapId = -1;
  return m;
}

// Turns a set's middle depth into the integers the sort key is packed from. Zero, negative and NaN
// depths fail the test and return the default terms. 10.4 becomes 10 and 10.5 becomes 11.
ParticleDepthTerms MakeParticleDepthTerms(float mid) {
  ParticleDepthTerms t;
  if (!(mid > 0.0f)) return t;
  // mid + 0.5 truncated: the depth rounded half up. Depths beyond 64 bits
  // saturate instead of wrapping.
  const double rounded = static_cast<double>(mid) + 0.5;
  // The bound is 2^64 as a double. Converting a double that large to a 64-bit integer is
  // undefined, hence the test before the cast.
  const uint64_t d = rounded >= 18446744073709551615.0 ? ~uint64_t{0} : static_cast<uint64_t>(rounded);
  t.depth = d;
  t.depth32 = static_cast<uint32_t>(d);
  // The inverse falls as depth grows, which reverses the order: depth 11 gives 0xFFFFFFF4. Beyond
  // 32 bits the subtraction wraps, and inverse32 keeps the low half.
  t.inverse = 0xFFFFFFFFull - d;
  t.inverse32 = static_cast<uint32_t>(t.inverse);
  return t;
}

// Packs priority, depth and program into one integer, the most significant field deciding first.
// Even layouts grow with depth, odd ones shrink with it. Layouts 0 and 1 put depth above the
// program, 2 and 3 put the program above depth and so group by program, and 4 and 5 put depth
// above even the priority.
uint64_t MakeParticleSortKey(uint32_t layout, const ParticleDepthTerms& t, uint16_t programId) {
  const uint64_t p = kParticlePriority;
  const uint64_t g = programId;
  switch (layout) {
    case 0:
      // The fields stay apart for depths below 2^32, which fill bits 24 to 55 under the priority
      // byte.
      return (p << 56) | (t.depth << 24) | (uint64_t{0xFF} << 16) | g;
    case 1:
      return (p << 56) | (uint64_t{t.inverse32} << 24) | g;
    case 2:
      // With program 3 and depth 11 the bits below the priority read 0x0003, 0x0000000B, 0xFF.
      return (p << 56) | (g << 40) | (uint64_t{t.depth32} << 8) | 0xFF;
    case 3:
      return (p << 56) | (g << 40) | (t.inverse << 8);
    case 4:
      return (t.depth << 32) | (p << 24) | (uint64_t{0xFF} << 16) | g;
    case 5:
      return (uint64_t{t.inverse32} << 32) | (p << 24) | g;
    default:
      // An unknown layout yields 0, so such a record carries neither priority nor depth.
      return 0;
  }
}

// Splits the slot into a row of 42 in the high byte and the place in that row in the low byte:
// slot 100 is row 2, place 16, packed as 0x0210. Slots up to 10751 fit. A negative slot packs like
// slot 0.
uint16_t PackSettingsSlot(int32_t slot) {
  if (slot < 0) return 0;
  return static_cast<uint16_t>(((slot / 42) << 8) | (slot % 42));
}

// ---------------------------------------------------------------- context

ParticleContext::ParticleContext() : placement(std::make_unique<ParticleAnchorPlacement>()) {
  liveSets.reserve(kListReserve);
}

// Destroying the placement destroys its sets, and each takes itself off liveSets, so the loop
// afterwards meets only sets held elsewhere.
ParticleContext::~ParticleContext() {
  // The sets of the drawn objects go first, while the context still lists them.
  placement.reset();
  // Sets outliving the context must not reach back into it, nor ask its ground.
  for (ParticleBatchSet* set : liveSets) {
    set->registry = nullptr;
    for (ParticleEmitter& emitter : set->emitters) {
      // Only queries aimed at this context's ground are cleared; an emitter asking another source
      // keeps it.
      if (emitter.worldQuery == &ground) emitter.worldQuery = nullptr;
    }
  }
}

bool ParticleGround::GetGroundHeights(int32_t heights[5], const float point[3]) {
  // The pointer is loaded once into a local, so the null check and the call below see the same
  // ground even if another thread swaps it in between.
  GroundQuery* ground = query.load(std::memory_order_acquire);
  if (ground == nullptr || !std::isfinite(point[0]) || !std::isfinite(point[2])) return false;
  // Positions beyond the integer range lie on no map square.
  const auto whole = [](float v) { return static_cast<int32_t>(std::clamp(v, -2147483648.0f, 2147483520.0f)); };
  // Coordinates are truncated toward zero, 12.9 to 12. The upper clamp is the largest float below
  // 2^31, which keeps the cast defined.
  return ground->GetGroundHeights(heights, whole(point[0]), whole(point[2]));
}

bool ParticleGround::TileChanged(const float oldPoint[3], const float newPoint[3]) {
  GroundQuery* ground = query.load(std::memory_order_acquire);
  // With no ground the answer is "changed", so a caller does not go on relying on an earlier
  // result.
  return ground == nullptr || ground->HasTileOrLevelChanged(oldPoint, newPoint);
}

void ParticleContext::ReleaseSetResources() {
  // Programs and atlas go; the requested defines stay, so the sets prepare
  // the same programs again once the device is back.
  for (ParticleBatchSet* set : liveSets) set->ReleaseMaterialSlots();
}

// ---------------------------------------------------------------- the set

ParticleBatchSet::ParticleBatchSet(ParticleContext* context)
    : ParticleBatch(context != nullptr ? context->system : nullptr), registry(context) {
  flags = 5;
  // The box starts inside out, so the first point merged by min and max sets both ends.
  boundsMin[0] = boundsMin[1] = boundsMin[2] = FLT_MAX;
  boundsMax[0] = boundsMax[1] = boundsMax[2] = -FLT_MAX;
  passMask = (1u << kParticleShadowPass) | (1u << kParticleReflectionPass) | (1u << kParticleForwardPass);
  const bool extended = (gpuFlags & kGpuFlagExtended) != 0;
  material.slots[kParticleShadowPass].requested = MaskOf(kShadowDefines);
  material.slots[kParticleReflectionPass].requested = MaskOf(kReflectionDefines);
  material.slots[kParticleForwardPass].requested = MaskOf(kForwardDefines);
  for (uint32_t pass : {kParticleShadowPass, kParticleReflectionPass, kParticleForwardPass}) {
    // The lists above all name kZa7Material; here it is kept or removed according to the extended
    // flag the set starts with.
    SetBit(material.slots[pass].requested, kZa7Material, extended);
  }
  if (registry != nullptr) {
    std::vector<ParticleBatchSet*>& list = registry->liveSets;
    // A set must be listed once at most: the destructor removes a single entry, and a second would
    // be left dangling.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
  }
}

ParticleBatchSet::~ParticleBatchSet() {
  ReleaseMaterialSlots();
  for (MaterialSlot& slot : material.slots) {
    slot.requested = EffectMask{};
    slot.effective = EffectMask{};
  }
  if (registry != nullptr) {
    std::vector<ParticleBatchSet*>& list = registry->liveSets;
    // The last entry fills the gap, so removal disturbs the order of liveSets. Code that walks the
    // list by position must not destroy sets on the way.
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
      *it = list.back();
      list.pop_back();
    }
  }
  // Resources are released one by one from the front, because clear alone promises no order of
  // destruction.
  for (std::shared_ptr<void>& r : resources) r.reset();
  resources.clear();
}

void ParticleBatchSet::ReleaseMaterialSlots() {
  for (MaterialSlot& slot : material.slots) slot.Release();
  atlas = SharedRef<MaterialLease>();
}

// An emitter without a type reports -1, the same index RebuildMaterials resolves as its fallback.
int32_t ParticleBatchSet::EmitterMaterialIndex(const ParticleEmitter& emitter) {
  return emitter.type != nullptr ? emitter.type->materialIndex : -1;
}

// Files the set's records for one view. Ordering comes before SubmitToPasses because the sort key
// needs the depth range OrderFor measures; a set with no usable depth files nothing. The record
// count is reset first, so a skipped submission reads 0.
void ParticleBatchSet::Submit(DrawQueueTable& lists, const RenderView& view, EffectDefineSet* defines) {
  recordsFiled = 0;
  if (suppressed != 0 || (passMask & view.passMask) == 0) return;
  if (!OrderFor(ViewDepthColumn(view))) return;
  SubmitToPasses(lists, view, defines);
}

// These four values are the part of the view matrix that yields depth: the first three are
// multiplied with a position, the last is added. They also identify the camera a set was last
// sorted for.
std::array<float, 4> ParticleBatchSet::ViewDepthColumn(const RenderView& view) {
  const float* m = view.viewMatrix.m;
  return {m[2], m[6], m[10], m[14]};
}

// Computes each visible particle's depth, the set's depth range and the drawing order for one
// camera. It rewrites the particles' order in place, so a set is sorted for one view at a time and
// orderedFor records which.
bool ParticleBatchSet::OrderFor(const std::array<float, 4>& column) {
  orderedFor = column;
  depthNear = FLT_MAX;
  depthFar = -FLT_MAX;
  const float* m = column.data();
  for (ParticleEmitter& emitter : emitters) {
    if (emitter.hidden != 0) continue;
    for (size_t i = emitter.particles.size(); i-- > 0;) {
      Particle& p = emitter.particles[i];
      // The absolute value makes the sign convention of the view axis irrelevant; a particle
      // behind the camera counts by its distance too.
      const float key = std::fabs(p.position[0] * m[0] + p.position[1] * m[1] + p.position[2] * m[2] + m[3]);
      p.depthKey = key;
      // Zero, NaN and FLT_MAX stay out of the range, the last because FLT_MAX marks a range that
      // is still empty.
      if (key > 0.0f && key != FLT_MAX) {
        depthNear = std::min(depthNear, key);
        depthFar = std::max(depthFar, key);
      }
    }
  }
  if (depthNear == FLT_MAX) return false;
  for (ParticleEmitter& emitter : emitters) {
    if (emitter.hidden != 0 || emitter.particles.empty()) continue;
    // Farthest first, as blending needs: depths 5, 20, 12 are drawn as 20, 12, 5. Sorting is per
    // emitter, so particles of different emitters are not interleaved.
    std::sort(emitter.particles.begin(), emitter.particles.end(),
              [](const Particle& a, const Particle& b) { return a.depthKey > b.depthKey; });
  }
  return true;
}

// Brings the materials, the extended flag, the atlas lease and the emitters' settings slots in
// line with the current emitters. The slots come last because they are looked up in the newly
// leased atlas.
void ParticleBatchSet::RebuildMaterials() {
  ParticleMaterialHost* host = registry != nullptr ? registry->materials : nullptr;
  materials.clear();
  bool lastExtended = false;
  int32_t mapId = -1;
  for (const ParticleEmitter& emitter : emitters) {
    const int32_t k = EmitterMaterialIndex(emitter);
    if (std::any_of(materials.begin(), materials.end(), [k](const ParticleMaterial& m) { return m.index == k; })) {
      continue;
    }
    const ParticleMaterial m = ResolveParticleMaterial(host, k);
    if (!m.valid) continue;
    materials.push_back(m);
    // The last valid material speaks for the whole set. That works because AcquireBatchSet lets an
    // emitter join others only if their extended flags agree.
    lastExtended = m.extended;
    if (m.viewportMapId != -1) mapId = m.viewportMapId;
  }
  if (!materials.empty() && lastExtended) {
    gpuFlags |= kGpuFlagExtended;
  } else {
    gpuFlags &= ~kGpuFlagExtended;
  }
  atlas = SharedRef<MaterialLease>();
  if (host != nullptr) {
    std::vector<MaterialRecord> requests;
    requests.reserve(materials.size());
    for (const ParticleMaterial& m : materials) requests.push_back(host->ParticleAtlasRecord(m.index));
    if (!requests.empty()) atlas = host->AcquireParticleAtlas(requests);
    // With no valid material, or when the request failed, a lease on a default record is tried, so
    // the set still has an atlas to bind if the host grants one.
    if (!atlas) {
      MaterialRecord empty;
      atlas = host->AcquireParticleAtlas({empty});
    }
  }
  viewportMapId = mapId;
  const ParticleMaterial fallback = ResolveParticleMaterial(host, -1);
  for (ParticleEmitter& emitter : emitters) {
    const int32_t k = EmitterMaterialIndex(emitter);
    const ParticleMaterial m = ResolveParticleMaterial(host, k);
    // Slot 0 stands for a material the atlas does not hold, as well as for a missing atlas.
    uint16_t slot = 0;
    if ((m.valid || fallback.valid) && atlas && atlas->atlas) {
      const MaterialTextureAtlas::Material* entry = atlas->atlas->FindMaterial(k);
      if (entry != nullptr) slot = PackSettingsSlot(entry->slot);
    }
    emitter.settingsSlot = slot;
  }
  changed = 0;
}

// If any of these parts is missing the slot is left as it was. SubmitToPasses still files its
// record, and the draw then checks whether the slot is ready.
void ParticleBatchSet::PrepareSlot(MaterialSlot& slot, uint32_t programKind, int32_t variant) {
  if (registry == nullptr || registry->programs == nullptr || registry->geometry == nullptr ||
      registry->defines == nullptr) {
    return;
  }
  slot.Prepare(*registry->defines, *registry->programs, registry->pool, programKind, registry->geometry->Layout(),
               variant, 3);
}

void ParticleBatchSet::SubmitToPasses(DrawQueueTable& lists, const RenderView& view, EffectDefineSet* defines) {
  if (changed != 0) RebuildMaterials();
  // The whole set sorts as one object at the middle of its depth range: particles between 10 and
  // 30 give 20.
  const float mid = (depthNear + depthFar) * 0.5f;
  Obb box;
  box.centre = Vector3{(bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f,
                       (bounds.min.z + bounds.max.z) * 0.5f};
  box.halfExtents = Vector3{(bounds.max.x - bounds.min.x) * 0.5f, (bounds.max.y - bounds.min.y) * 0.5f,
                            (bounds.max.z - bounds.min.z) * 0.5f};
  const ParticleDepthTerms terms = MakeParticleDepthTerms(mid);
  const EffectMask viewDefines = defines != nullptr ? defines->Requested() : EffectMask{};
  for (const ViewPass& pass : view.passes) {
    const uint32_t id = pass.kind;
    uint32_t layout = 0;
    if (id == kParticleShadowPass) {
      // Particles cast shadows only through the translucent-shadow feature; without it the shadow
      // pass gets no record.
      if (!ViewRequests(defines, kTranslucentShadows)) continue;
      MaterialSlot& slot = material.slots[kParticleShadowPass];
      slot.effective = slot.requested & viewDefines;
      PrepareSlot(slot, static_cast<uint32_t>(ProgramKind::ParticleShadow), 0);
      layout = 1;
    } else if (id == kParticleReflectionPass || id == kParticleForwardPass) {
      MaterialSlot& slot = material.slots[id];
      const uint64_t nowMs = registry != nullptr ? static_cast<uint64_t>(registry->frameSeconds * 1000.0) : 0;
      // Active scattering makes the particle programs ask for sunlight and its shadows; otherwise
      // sunlight follows light scattering and shadows are off. These are requests only: the
      // intersection below still removes what the view does not offer.
      if (ViewRequests(defines, kVolumetricScattering) && !ScatteringInactive(defines, nowMs)) {
        SetBit(slot.requested, kSunlightDirectLighting, true);
        SetBit(slot.requested, kSunlightShadows, true);
      } else {
        SetBit(slot.requested, kSunlightDirectLighting, ViewRequests(defines, kLightScattering));
        SetBit(slot.requested, kSunlightShadows, false);
      }
      if (viewportMapId == -1) {
        SetBit(slot.requested, kViewportmap, false);
      } else {
        SetBit(slot.requested, kViewportmap, true);
        // Ids of -2 and below keep the map but give up caustics and distance fog.
        if (viewportMapId <= -2) {
          SetBit(slot.requested, kCausticsStencil, false);
          SetBit(slot.requested, kFogDistance, false);
        }
      }
      slot.effective = slot.requested & viewDefines;
      // HDR scale and soft particles are settled on the effective mask, after the intersection, so
      // the set's lasting request is untouched. Soft particles need the view's soft-particle and
      // refraction defines together, plus the set's own flag.
      if (registry == nullptr || !registry->hdrScaleEnabled) SetBit(slot.effective, kHdrScale, false);
      SetBit(slot.effective, kSoftParticles,
             ViewRequests(defines, kSoftParticles) && ViewRequests(defines, kRefraction) &&
                 (gpuFlags & kGpuFlagSoftParticles) != 0);
      PrepareSlot(slot, static_cast<uint32_t>(ProgramKind::Particle), 3);
      layout = lists.SortMode(id, kParticleSubList);
    } else {
      continue;
    }
    ParticleDrawRecord* record = ParticleDrawRecord::Acquire();
    record->bounds = box;
    record->renderFlags = flags;
    record->mid = mid;
    record->set = this;
    record->viewColumn = orderedFor;
    // The key is built after PrepareSlot, so that it carries the sort id of the slot as prepared
    // for this pass.
    const uint64_t key = MakeParticleSortKey(layout, terms, material.slots[id].SortId());
    // The lists receive pointers to the set and to its flags member, so the set must live for as
    // long as the lists use the entry.
    lists.Push(key, record, this, &flags, kParticleSubList, id);
    recordsFiled += 1;
  }
}

// ---------------------------------------------------------------- acquisition

int64_t AcquireBatchSet(ParticleContext& context, std::vector<BatchSetHandle>& handles, const ModelAnchor& anchor) {
  ParticleMaterialHost* host = context.materials;
  // An anchor id outside the system's types keeps -1 and is matched by the default material.
  int32_t wanted = -1;
  if (context.system != nullptr && anchor.id < context.system->particleTypes.size()) {
    wanted = context.system->particleTypes[anchor.id].materialIndex;
  }
  const ParticleMaterial b = ResolveParticleMaterial(host, wanted);
  // The first fitting set wins. An empty set takes any material; a filled one must agree with the
  // new material on the extended flag and viewport map in every emitter, since a set draws with
  // one program per pass.
  for (size_t i = 0; i < handles.size(); ++i) {
    const ParticleBatchSet* set = handles[i].get();
    if (set == nullptr) continue;
    if (set->emitters.empty()) return static_cast<int64_t>(i);
    bool fits = true;
    for (const ParticleEmitter& e : set->emitters) {
      const ParticleMaterial a = ResolveParticleMaterial(host, ParticleBatchSet::EmitterMaterialIndex(e));
      if (a.extended != b.extended || a.viewportMapId != b.viewportMapId) {
        fits = false;
        break;
      }
    }
    if (fits) return static_cast<int64_t>(i);
  }
  ParticleBatchSetPool::Ptr set = ParticleBatchSetPool::Acquire(&context);
  if (!set) return -1;
  // Capacity is doubled by hand, from 0 to 1 or from 4 to 8, so repeated additions seldom move the
  // handles.
  if (handles.size() == handles.capacity()) handles.reserve(handles.empty() ? 1 : handles.capacity() * 2);
  handles.emplace_back(std::move(set));
  return static_cast<int64_t>(handles.size() - 1);
}

// Returns the index of the set for this anchor, valid in both the handles and the caller's list.
// Failure is reported as the list's size, an index one past its end, and leaves the list
// unchanged.
uint32_t ParticleBatchSetList::AcquireBatchSet(std::vector<ParticleBatch*>& list, const ModelAnchor& anchor) {
  if (context_ == nullptr) return static_cast<uint32_t>(list.size());
  const int64_t index = hlx::AcquireBatchSet(*context_, handles, anchor);
  if (index < 0) return static_cast<uint32_t>(list.size());
  handles[static_cast<size_t>(index)].get()->ownView = ownView_;
  // The placement's view follows the handles one for one.
  list.clear();
  for (const BatchSetHandle& handle : handles) list.push_back(handle.get());
  return static_cast<uint32_t>(index);
}

// The first mesh that has a player decides for the model; if that player is not an
// AnimationPlayer, later meshes are not tried. The call may block until a pending sample is done.
AnimationPlayer* ParticleBatchSetList::PosingPlayer(const RenderModel& model) {
  for (const MeshHandle& mesh : model.meshes) {
    if (!mesh || mesh->player == nullptr) continue;
    auto* player = dynamic_cast<AnimationPlayer*>(mesh->player);
    if (player == nullptr) return nullptr;
    // Its bones are read only once its sample task is done.
    if (player->Pending()) {
      try {
        player->WaitReady();
      } catch (...) {
        return nullptr;  // a failed sample leaves the emitters unposed
      }
    }
    return player;
  }
  return nullptr;
}

void ParticleBatchSetList::Place(const RenderModel& model, const Matrix& world,
                                 const std::vector<HiddenKey>* hiddenKeys) {
  if (context_ == nullptr || context_->system == nullptr) return;
  context_->system->PlaceAnchors(model, *this, batches, world, hiddenKeys, PosingPlayer(model));
  // This follows PlaceAnchors so that emitters added by it are covered as well.
  if (!ownView_) return;
  // Emitters of an own view do not stand on the world's ground: they ask it nothing.
  for (const BatchSetHandle& handle : handles) {
    if (ParticleBatchSet* set = handle.get()) {
      for (ParticleEmitter& emitter : set->emitters) emitter.worldQuery = nullptr;
    }
  }
}

void ParticleBatchSetList::SubmitToView(DrawQueueTable& lists, const RenderView& view, EffectDefineSet* defines) {
  for (const BatchSetHandle& handle : handles) {
    if (ParticleBatchSet* set = handle.get()) set->Submit(lists, view, defines);
  }
}

// Sets with an own view are passed over here and reach their view through SubmitToView, which
// keeps them out of the shared scene.
void SubmitParticleSets(ParticleContext& context, DrawQueueTable& lists, const RenderView& view,
                        EffectDefineSet* defines) {
  for (ParticleBatchSet* set : context.liveSets) {
    if (!set->ownView) set->Submit(lists, view, defines);
  }
}

// ---------------------------------------------------------------- draw records

ParticleDrawRecord* ParticleDrawRecord::Acquire() { return DrawRecordPool::Acquire(); }

bool ParticleDrawRecord::InPool(const ParticleDrawRecord* record) { return DrawRecordPool::Get().Owns(record); }

// Hands the record back to the pool it was acquired from; the pool may give it out again, so no
// one may use it afterwards.
void ParticleDrawRecord::Release() { DrawRecordPool::Recycle(this); }

// The saved view column is compared exactly, so an unchanged camera costs no second sort.
void ParticleDrawRecord::Draw(const QueueDrawArguments& arguments) {
  if (set == nullptr) return;
  // Another view (the water's reflection) may have ordered the particles
  // for its own camera between this view's submission and its draw.
  if (set->orderedFor != viewColumn) set->OrderFor(viewColumn);
  set->Draw(arguments);
}

}  // namespace hlx
