// Vs5Protocol: the numbers and shared buffers of the update link -- command
// and message ids between the main thread and the update worker, status
// codes, request keys, wire limits and the pooled message buffers.
//
// Message buffers are the cache's shared byte arrays (SharedByteArray): pool
// slots of the process-wide pool of 16192, from the heap when every slot is
// taken. A buffer is handed
// between threads only by posting its reference through the worker's queues;
// the pool itself has its own mutex.
#pragma once

#include <cstdint>

#include "cache/CacheContainer.h"
#include "cache/SharedByteArray.h"

namespace hlx {

inline constexpr int32_t kVs5ClientBuild = 917;
using Vs5Buffer = SharedByteArray;

// A zero-filled buffer of `size` bytes, position 0 (size 0: no storage).
// Sizes come from lengths already capped (kVs5MaxContainerBytes).
inline Vs5Buffer AcquireVs5Buffer(uint64_t size) { return MakeSharedByteArray(static_cast<uint32_t>(size)); }

// The same without clearing the bytes, for a buffer its maker fills whole at
// once (responses received straight into it, messages copied into it): large
// containers are not written twice.
inline Vs5Buffer AcquireVs5BufferToFill(uint64_t size) {
  Vs5Buffer buffer = LargeBlockPool::Acquire();
  if (buffer && size != 0) buffer->Resize(size);
  return buffer;
}

// Commands, main thread to worker.
enum Vs5Command : uint8_t {
  kVs5CmdConfigure = 2,
  kVs5CmdReconfigure = 7,
  kVs5CmdMasterIndex = 10,
  kVs5CmdIndex = 20,
  kVs5CmdGroup = 30,
  kVs5CmdHttpMasterIndex = 40,
  // Closes the update stream from this side: byte 1 also drops the link
  // (its requests reported back) and connects again at once.
  kVs5CmdCloseStream = 50,
  // Sends the server the probe message while the link is up.
  kVs5CmdProbe = 60,
};

// The probe the server's diagnostic command has the update stream send:
// 7, 0, 0, 0, 0, 0, sent as one whole 10-byte message (zeros after) so that
// the requests after it stay on their 10-byte boundaries.
inline constexpr uint8_t kVs5ProbeBytes[10] = {7, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Messages, worker to main thread.
enum Vs5Message : uint8_t {
  kVs5MsgStatus = 6,
  kVs5MsgMasterIndex = 10,
  kVs5MsgIndex = 20,
  kVs5MsgGroup = 30,
  kVs5MsgHttpMasterIndex = 40,
};

// Status of messages 20 and 30.
enum Vs5Status : uint8_t {
  kVs5Ok = 0,
  kVs5CrcMismatch = 1,
  kVs5DigestMismatch = 2,
  kVs5IndexNotObtained = 3,
  kVs5GroupDecodeFailed = 5,
  kVs5NotSent = 6,
  kVs5ClosedOnRequest = 7,  // the server ended the connection under it kVs5ClosesBeforeFailing times
};

// Flags of command 30.
inline constexpr uint8_t kVs5FlagHttp = 1;
inline constexpr uint8_t kVs5FlagUrgent = 2;
inline constexpr uint8_t kVs5FlagDigest = 8;
inline constexpr uint8_t kVs5FlagStoreMode2 = 16;

inline constexpr int32_t kVs5MasterArchive = 255;
inline constexpr int32_t kVs5DigestBytes = 64;
inline constexpr int32_t kVs5GroupTrailer = 2;
inline constexpr int32_t kVs5QueueLimit = 500;         // requests per link queue
inline constexpr int32_t kVs5BlockSize = 102400;       // bytes per block, header included
inline constexpr int32_t kVs5BlockHeader = 5;
inline constexpr int32_t kVs5ContainerHeader = 5;
inline constexpr int32_t kVs5ReplyWords = 28;
inline constexpr int64_t kVs5IdleCloseMs = 30000;
inline constexpr int64_t kVs5RetryMs = 1000;
// A server that ends the connection while requests are in flight (as one
// does on a group it does not know) is reconnected to after a spacing that
// doubles with each such close in a row that answered nothing, up to
// kVs5MaxRetryMs; a request in flight at kVs5ClosesBeforeFailing closes
// fails instead of being sent again.
inline constexpr int64_t kVs5MaxRetryMs = 60000;
inline constexpr int32_t kVs5ClosesBeforeFailing = 2;
inline constexpr int32_t kVs5ReceiveIterations = 500;
// Largest container length accepted from the wire before a buffer is sized
// for it; anything longer is a protocol error, not an allocation.
inline constexpr int64_t kVs5MaxContainerBytes = static_cast<int64_t>(kMaxContainerBytes);

// Request key: archive in bits 0-7, group in bits 8-31.
inline int32_t Vs5Key(int32_t archive, int32_t group) {
  return static_cast<int32_t>((static_cast<uint32_t>(archive) & 0xFFu) | (static_cast<uint32_t>(group) << 8));
}

}  // namespace hlx
