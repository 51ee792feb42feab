// Owns: ClientParticles (held by the ClientSceneRenderer).
// Binds: the material context and the cache's particle definitions to the renderer's particle context.
// Order: made with the scene renderer at the boot's renderer stage.
//
// The client's particle effects: ClientParticles ties the scene renderer's
// particle context to the client's process-wide particle system, to the
// material context (the materials the batch sets compare and the atlases
// they lease) and to the particle definitions of the cache, which it loads
// on the renderer's tick until the system's type tables are filled. The
// system's emitters ask the renderer's particle ground about heights and
// tiles (what the client world hands it: the scene manager).
//
// Owned by the ClientSceneRenderer beside its renderer; the material
// context and the cache manager belong to the application and outlive it.
// Main thread only.
#pragma once

#include <memory>

#include "renderer/batches/ParticleBatchSet.h"
#include "renderer/batches/ParticleTypeLoading.h"

namespace hlx {

class CacheManager;
class SceneRenderer;
struct ClientRendering;

class ClientParticles final : public ParticleMaterialHost {
 public:
  // The cache the definitions load from, and the rendering part whose
  // material context each call reads.
  ClientParticles(CacheManager* cache, const ClientRendering& rendering, SceneRenderer& renderer);
  ~ClientParticles() override;
  ClientParticles(const ClientParticles&) = delete;
  ClientParticles& operator=(const ClientParticles&) = delete;

  // The renderer's tick: the definitions while they are missing, and the
  // frame time the viewport-map animation reads.
  void Tick();
  bool TypesLoaded() const { return typesLoaded_; }

  // ParticleMaterialHost: the material context's table and atlases (the
  // default table while the context or its table is missing).
  const MaterialDefinitionTable& ParticleMaterials() override;
  MaterialRecord ParticleAtlasRecord(int32_t materialIndex) override;
  SharedRef<MaterialLease> AcquireParticleAtlas(const std::vector<MaterialRecord>& records) override;

 private:
  const ClientRendering& rendering_;
  SceneRenderer& renderer_;
  CacheParticleDefinitionSource source_;
  ParticleTypeLoader types_;
  MaterialDefinitionTable none_;
  bool typesLoaded_ = false;
};

}  // namespace hlx
