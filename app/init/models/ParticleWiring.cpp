/*
 * Links a scene renderer's particle context to the shared particle system for as long as the
 * object lives. The constructor sets the links, Tick loads the particle types and passes on the
 * frame time, and the destructor takes back the links that are still its own.
 */
#include "app/init/models/ParticleWiring.h"

#include "app/FrameClock.h"
#include "app/init/renderer/MaterialContextWiring.h"
#include "app/parts/Rendering.h"
#include "app/tick/ParticleFrame.h"
#include "render/atlas/MaterialTextureAtlas.h"
#include "renderer/core/SceneRenderer.h"

namespace hlx {

// types_ receives the address of source_, which is declared before it and so is built first and
// destroyed last.
ClientParticles::ClientParticles(CacheManager* cache, const ClientRendering& rendering, SceneRenderer& renderer)
    : rendering_(rendering), renderer_(renderer), source_(cache, kParticleArchive), types_(&source_) {
  ParticleContext& context = renderer_.particleContext;
  context.system = &ClientParticleSystem();
  context.materials = this;
  // The emitters ask this renderer's ground (the world's scene manager, once there is one).
  context.system->worldQuery = &context.ground;
}

ClientParticles::~ClientParticles() {
  ParticleContext& context = renderer_.particleContext;
  // Each link is cleared only if it is still this object's, so one set since by a successor stays
  // in place.
  if (context.materials == this) context.materials = nullptr;
  if (ClientParticleSystem().worldQuery == &context.ground) ClientParticleSystem().worldQuery = nullptr;
}

void ClientParticles::Tick() {
  // Update is not called again once it has returned true.
  if (!typesLoaded_) typesLoaded_ = types_.Update(ClientParticleSystem());
  renderer_.particleContext.frameSeconds = static_cast<double>(GetFrameClock().frameTimeMs) * 0.001;
}

const MaterialDefinitionTable& ClientParticles::ParticleMaterials() {
  // none_ is a member, so the returned reference outlives the call.
  if (!rendering_.materialContext || !rendering_.materialContext->Loaded()) return none_;
  return rendering_.materialContext->Table().Definitions();
}

MaterialRecord ClientParticles::ParticleAtlasRecord(int32_t materialIndex) {
  if (!rendering_.materialContext) {
    MaterialRecord record;
    record.materialId = materialIndex;
    return record;
  }
  return rendering_.materialContext->Textures().MaterialRecordFor(materialIndex, 0);
}

SharedRef<MaterialLease> ClientParticles::AcquireParticleAtlas(const std::vector<MaterialRecord>& records) {
  if (!rendering_.materialContext) return SharedRef<MaterialLease>();
  return rendering_.materialContext->Textures().AcquireMaterials(records, kAtlasGroupStandard);
}

}  // namespace hlx
