// The audio subsystem's named worker roles: "MixerWorker" (a mixer worker
// without a device holder) and "VorbisWorker" (a Vorbis stream). The entry
// point registers them with the process-wide registry at start-up; the
// output device starts its own workers under these names. Main thread.
#pragma once

namespace hlx {

class WorkerRegistry;

void RegisterAudioWorkerRoles(WorkerRegistry& registry);

}  // namespace hlx
