// The fixed pools of the asset requests, inputs, jobs and results, and the
// owned-array kinds their inputs and results hold.
//
// Requests, inputs, jobs and results are created all the time, so each type
// takes its objects from a FixedPool<Type, Slots> of its own (core/memory):
// one pooled object is one SharedRef whose control block shares the slot;
// a full pool makes the object on the heap in the same form, and callers
// cannot tell the two apart. A request's CreateJob is therefore
// `return FixedPool<Job, kSlots>::Acquire();` (the SharedRef<Job> converts to
// SharedRef<AssetJob>). The capacities below follow the expected number of
// live objects of each type.
//
// Ownership: these objects cross threads (a request makes an input on the
// main thread, its job drops it on a worker), so each type releases all it
// owns in its destructor, on whichever thread drops the last reference, and
// its owned buffers live on the shared block pools (SharedBlockStorage),
// which any thread may free. A list element of length 0 holds no buffer.
//
// Exit: every pool tears down the objects still in its slots once, in an
// exit handler registered at its first use; the asset worker pool is stopped
// (its workers joined) by the application's shutdown, before exit handlers run.
#pragma once

#include <cstdint>

#include "core/containers/Array.h"
#include "core/containers/ByteArray.h"
#include "core/memory/FixedPool.h"

namespace hlx {

// Slots per pooled asset type.
inline constexpr int32_t kSceneBuildRequestSlots = 96;
inline constexpr int32_t kSceneBuildInputSlots = 96;
inline constexpr int32_t kLocationBatchJobSlots = 96;
inline constexpr int32_t kLocationBatchResultSlots = 96;
inline constexpr int32_t kMapSquareSceneInputSlots = 32;
inline constexpr int32_t kSceneBuildJobSlots = 32;
inline constexpr int32_t kSceneBuildRecordSlots = 16;
inline constexpr int32_t kSceneBuildLargeResultSlots = 64;
inline constexpr int32_t kSceneBuildBufferPairSlots = 32;
inline constexpr int32_t kSceneBuildHelperRecordSlots = 64;
inline constexpr int32_t kAnimationDataInputSlots = 96;
inline constexpr int32_t kAnimationDataJobSlots = 192;
inline constexpr int32_t kAnimationDataResultSlots = 96;
inline constexpr int32_t kLocationModelInputSlots = 160;
inline constexpr int32_t kLocationModelJobSlots = 128;
inline constexpr int32_t kLocationModelResultSlots = 160;
inline constexpr int32_t kModelBuildInputSlots = 2048;
inline constexpr int32_t kModelBuildJobSlots = 2048;
inline constexpr int32_t kModelBuildResultSlots = 2048;
inline constexpr int32_t kPostBuildSceneObjectSlots = 400;

// A counted array of plain values on the shared block pools.
template <typename T>
using CountedArray = Array<T, SharedBlockStorage>;
// A list of byte buffers, each on the shared block pools.
using ByteArrayList = Array<SharedBlockByteArray, SharedBlockStorage>;

}  // namespace hlx
