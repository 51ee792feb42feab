#include "app/tick/ParticleFrame.h"

#include "anim/ParticleSystem.h"
#include "core/threads/ThreadPool.h"

namespace hlx {

ParticleSystem& ClientParticleSystem() {
  static ParticleSystem system;
  return system;
}

void RunParticleBatchPass(ThreadPool& pool, float seconds) {
  ParticleSystem& system = ClientParticleSystem();
  system.workerCount = pool.WorkerCount() > 0 ? pool.WorkerCount() : 1;
  system.UpdatePass(pool.WorkerCount() > 0 ? &pool : nullptr, seconds);
}

}  // namespace hlx
