// VorbisStream and StreamSlot: Ogg Vorbis decoding on a worker thread.
//
// A VorbisStream is a worker ("VorbisWorker") that owns one push-mode Vorbis
// decoder. Encoded bytes reach it as messages (command 0 opens a fresh
// stream, 10 appends bytes of the same stream); decoded audio leaves it as
// chunks delivered on the main thread, in posting order, to the output
// callable that the current user installed:
//   code 2:  uint32 consumed                           (no audio: header pages)
//   code 20: uint32 consumed, uint32 frames, uint8 channels, uint32 rate,
//            two zero bytes, frames x channels little-endian floats,
//            interleaved (the header is 16 bytes)
// Integers are big-endian; "consumed" counts the encoded bytes the decoder
// used since the previous chunk, so a sender learns how far it has got.
//
// A StreamSlot is the handle the output device lends out; at most six
// streams decode at once. Each Open starts a new epoch: the output installed
// before it receives only chunks of its own epoch, so a slot's next user
// never sees what its previous user still had in flight.
//
// Bounds: input that ends inside an Ogg page makes no progress; the step then
// ends and the stream waits for more bytes instead of spinning. A remainder
// that a newer input follows can never complete (the append resets the page
// state), so it is dropped and counted as consumed.
//
// Threads: HandleMessage and DecodeTick run on the stream's own thread, so
// the decoder and the pending inputs need no lock. `outputMutex` guards the
// output callable, installed from the main or the mixer thread and read on
// the main thread; the callable runs after the mutex is released, so a
// receiver may take the mixer lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/SampleFormat.h"
#include "core/buffer/ByteBuffer.h"
#include "core/threads/WorkerThread.h"

struct stb_vorbis;

namespace hlx {

class WorkerRegistry;

inline constexpr uint8_t kStreamOpen = 0;
inline constexpr uint8_t kStreamAppend = 10;
inline constexpr uint8_t kChunkConsumed = 2;
inline constexpr uint8_t kChunkDecoded = 20;
inline constexpr uint32_t kChunkHeaderBytes = 16;

// A chunk handed to an output: the bytes, position 0.
using StreamOutput = std::function<void(ByteBuffer& chunk)>;

class VorbisStream final : public WorkerThread {
 public:
  static constexpr const char* kRoleName = "VorbisWorker";
  static constexpr int32_t kDecodeTickMs = 4;

  static std::shared_ptr<VorbisStream> Create();
  ~VorbisStream() override;

  void Tick(uint64_t nowNs, float elapsedSeconds) override { DecodeTick(); }
  void HandleMessage(WorkerMessage* message) override;
  void HandleOnMainThread(WorkerMessage* message) override;

  // Any thread: queues bytes (command byte first) for the worker.
  void PostBytes(uint8_t command, uint32_t epoch, const uint8_t* bytes, uint64_t length);
  // Installs the receiver of the chunks of the epochs from `firstEpoch` on.
  void SetOutput(StreamOutput output, uint32_t firstEpoch);

  void DecodeTick();

 private:
  struct Message;
  struct Chunk;
  struct Input {
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
  };
  struct Receiver {
    StreamOutput output;
    uint32_t firstEpoch = 0;
  };

  VorbisStream();
  void CloseDecoder();
  void PostChunk(std::vector<uint8_t> bytes);
  void Deliver(Chunk& chunk);

  std::weak_ptr<VorbisStream> self_;
  stb_vorbis* decoder_ = nullptr;
  std::vector<Input> pending_;
  int32_t bytesConsumed_ = 0;
  uint32_t epoch_ = 0;    // of the last open handled; worker thread only
  bool stalled_ = false;  // the last input waits for more bytes; worker thread only

  std::mutex outputMutex_;
  std::shared_ptr<Receiver> receiver_;  // guarded by outputMutex_
};

class StreamSlot {
 public:
  // Starts the stream's thread in `registry`; without a thread the slot has no stream.
  explicit StreamSlot(WorkerRegistry& registry);
  virtual ~StreamSlot();
  StreamSlot(const StreamSlot&) = delete;
  StreamSlot& operator=(const StreamSlot&) = delete;

  // Nothing for null bytes or a length of 0 or less.
  void Open(const uint8_t* bytes, int64_t offset, int64_t length);
  void Append(const uint8_t* bytes, int64_t offset, int64_t length);
  const SampleFormat& Format() const { return *format_; }
  // The receiver of the chunks of the next Open and after; empty detaches.
  void SetOutput(StreamOutput output);

  bool HasStream() const { return stream_ != nullptr; }

 private:
  WorkerRegistry& registry_;
  std::shared_ptr<VorbisStream> stream_;
  const SampleFormat* format_ = &EncodedBytes();
  std::mutex epochMutex_;
  uint32_t epochs_ = 0;  // opens sent; guarded by epochMutex_
};

}  // namespace hlx
