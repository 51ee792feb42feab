// The client's particle system and its once-a-frame batch update pass.
//
// The system is process-wide and lives until exit; its type tables are
// filled and its batches created by the scene renderer, which owns the
// batches of each drawn model instance. The pass runs on the main thread,
// spreading the registered batches over the thread pool, and returns when
// every batch has been updated.
#pragma once

#include <cstdint>

namespace hlx {

class ParticleSystem;
class ThreadPool;

ParticleSystem& ClientParticleSystem();
// The number of batch ranges a pass splits the systems into: at least 4,
// and one per hardware thread on bigger machines (fixed for the run).
uint32_t ParticleBatchCount();
void RunParticleBatchPass(ThreadPool& pool, float seconds);

}  // namespace hlx
