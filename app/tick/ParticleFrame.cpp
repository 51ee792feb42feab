#include "app/tick/ParticleFrame.h"

#include "anim/ParticleSystem.h"
#include "core/threads/ThreadPool.h"

#include <algorithm>
#include <thread>

namespace hlx {

ParticleSystem& ClientParticleSystem() {
  static ParticleSystem system;
  return system;
}

uint32_t ParticleBatchCount() {
  static const uint32_t count = std::max<uint32_t>(4, std::thread::hardware_concurrency());
  return count;
}

void RunParticleBatchPass(ThreadPool& pool, float seconds) {
  ParticleSystem& system = ClientParticleSystem();
  // The split does not follow the pool's size: the main thread takes the
  // last range, and a pool without workers gets nothing posted.
  system.workerCount = ParticleBatchCount();
  system.UpdatePass(pool.WorkerCount() > 0 ? &pool : nullptr, seconds);
}

}  // namespace hlx
