// SharedByteArray: shared byte buffers for cache requests and file data,
// drawn from the process-wide pool of 16192 slots that the update messages
// share (the "large block pool").
//
// A slot holds the control block and the ByteBuffer object; the bytes
// themselves live on the heap. When every slot is taken the buffer and its
// control block come from the heap together, so a request never fails for
// want of a slot. The last reference gives the slot back (or frees the heap
// block). Any thread may make and release buffers; the pool's mutex is held
// only while a slot is taken or given back.
#pragma once

#include <cstdint>

#include "core/buffer/ByteBuffer.h"
#include "core/containers/SharedRef.h"
#include "core/memory/FixedPool.h"

namespace hlx {

inline constexpr int32_t kLargeBlockPoolSlots = 16192;

using SharedByteArray = SharedRef<ByteBuffer>;
using LargeBlockPool = FixedPool<ByteBuffer, kLargeBlockPoolSlots>;

// The pool's bookkeeping, created on first use.
inline FixedPoolCore& GetLargeBlockPool() { return LargeBlockPool::Get(); }

// A shared buffer of `size` zeroed bytes with its position at 0.
SharedByteArray MakeSharedByteArray(const uint32_t& size);

}  // namespace hlx
