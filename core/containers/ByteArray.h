// The Array instances the program uses, by element and storage policy, and
// the records some of them hold.
//
// ByteArray and the numeric arrays live on the heap; BlockByteArray holds the
// bytes of the byte buffer on the calling thread's block pools
// (SharedBlockByteArray on the shared pools, for buffers that cross threads).
// ByteArray::Resize(n) to a new size gives new, uninitialised bytes; to the
// same size it clears them; zeroed storage comes from Allocate.
#pragma once

#include "core/containers/Array.h"
#include "core/containers/SharedRef.h"

#include <cstdint>

namespace hlx {

using ByteArray = Array<uint8_t, HeapStorage>;
using BlockByteArray = Array<uint8_t, ThreadBlockStorage>;
using SharedBlockByteArray = Array<uint8_t, SharedBlockStorage>;
using UShortArray = Array<uint16_t, HeapStorage>;
using BlockUShortArray = Array<uint16_t, ThreadBlockStorage>;
using UIntArray = Array<uint32_t, HeapStorage>;
using BlockUIntArray = Array<uint32_t, ThreadBlockStorage>;
using UInt64Array = Array<uint64_t, HeapStorage>;

struct SlotRecord {
  int32_t first = -1;
  int32_t second = 0;
  bool flag = false;
};

struct LinkRecord {
  void* target = nullptr;  // not owned
  bool flag = false;
  int32_t a = 0;
  int32_t b = 1;
  int32_t c = 1;
};

// Width and height with a shared reference to the object they describe (the
// interface image lists keep a texture here).
template <typename T>
struct ReferenceRecord {
  int32_t width = 0;
  int32_t height = 0;
  SharedRef<T> ref;
};

using SlotRecordArray = Array<SlotRecord, HeapStorage>;
using LinkRecordArray = Array<LinkRecord, HeapStorage>;
template <typename T>
using ReferenceRecordArray = Array<ReferenceRecord<T>, HeapStorage>;
using UShortArrayArray = Array<UShortArray, HeapStorage>;
using ByteArrayArray = Array<ByteArray, HeapStorage>;
using BlockByteArrayArray = Array<BlockByteArray, ThreadBlockStorage>;

}  // namespace hlx
