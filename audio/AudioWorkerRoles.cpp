/*
 * Pairs each role name with a factory for new workers; the mixer worker's null holder makes its
 * ticks do nothing.
 */
#include "audio/AudioWorkerRoles.h"

#include "audio/Mixer.h"
#include "audio/VorbisStream.h"
#include "core/threads/WorkerRegistry.h"

namespace hlx {

void RegisterAudioWorkerRoles(WorkerRegistry& registry) {
  registry.Register(MixerWorker::kRoleName, [] { return std::make_shared<MixerWorker>(nullptr); });
  registry.Register(VorbisStream::kRoleName, [] { return VorbisStream::Create(); });
}

}  // namespace hlx
