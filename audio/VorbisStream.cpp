/*
 * Decodes pushed Vorbis data on a worker and hands interleaved float samples to an output on the
 * main thread. StreamSlot posts open and append messages, HandleMessage turns them into a decoder
 * and a queue of inputs, and DecodeTick works that queue off into chunks. Chunks return through
 * HandleOnMainThread to Deliver. Each open gets a new epoch, which its chunks carry, so an output
 * set later does not hear chunks of earlier streams. An output therefore has to be set before the
 * open it should hear.
 */
#include "audio/VorbisStream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/threads/WorkerRegistry.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace hlx {

struct VorbisStream::Message : WorkerMessage {
  uint32_t epoch = 0;
  std::vector<uint8_t> bytes;  // the command byte, then the payload
};

struct VorbisStream::Chunk : WorkerMessage {
  uint32_t epoch = 0;
  ByteBuffer bytes;
  std::shared_ptr<VorbisStream> stream;  // keeps the delivery target alive while queued
};

VorbisStream::VorbisStream() { tickInterval_ = -1; }

std::shared_ptr<VorbisStream> VorbisStream::Create() {
  // The stream keeps a non-owning reference to itself, from which PostChunk makes the owning one a
  // chunk carries. An owning self_ would keep the stream alive for ever.
  std::shared_ptr<VorbisStream> stream(new VorbisStream());
  stream->self_ = stream;
  return stream;
}

VorbisStream::~VorbisStream() { CloseDecoder(); }

void VorbisStream::CloseDecoder() {
  if (decoder_ != nullptr) stb_vorbis_close(decoder_);
  // The null pointer makes a second close harmless and tells DecodeTick that there is nothing to
  // decode.
  decoder_ = nullptr;
}

void VorbisStream::PostBytes(uint8_t command, uint32_t epoch, const uint8_t* bytes, uint64_t length) {
  auto message = std::make_shared<Message>();
  message->epoch = epoch;
  message->bytes.resize(length + 1);
  message->bytes[0] = command;
  // The payload is copied, so the caller may free its buffer once this returns.
  std::memcpy(message->bytes.data() + 1, bytes, length);
  // The raw pointer is taken first because the move below empties the shared pointer.
  Message* raw = message.get();
  PostMessage(std::move(message), raw);
}

void VorbisStream::HandleMessage(WorkerMessage* message) {
  auto& m = *static_cast<Message*>(message);
  if (m.bytes.empty()) return;
  const uint8_t command = m.bytes[0];
  const uint8_t* payload = m.bytes.data() + 1;
  const uint64_t length = m.bytes.size() - 1;
  if (command == kStreamOpen) {
    tickInterval_ = kDecodeTickMs;
    CloseDecoder();
    bytesConsumed_ = 0;
    // Inputs of the previous stream would feed the new decoder: drop them.
    pending_.clear();
    stalled_ = false;
    epoch_ = m.epoch;
    int used = 0;
    int error = 0;
    // stb_vorbis takes int lengths, so a larger payload is offered only up to INT_MAX; the rest is
    // queued below.
    const int offered = static_cast<int>(std::min<uint64_t>(length, INT_MAX));
    decoder_ = stb_vorbis_open_pushdata(payload, offered, &used, &error, nullptr);
    if (decoder_ == nullptr) return;  // not Vorbis, or not every header page: no chunks until the next open
    if (static_cast<uint64_t>(used) < length) {
      Input input;
      input.bytes.assign(payload + used, payload + length);
      pending_.push_back(std::move(input));
    }
    // Header bytes count as consumed too. If 10000 bytes arrive and the headers use 4000, 6000 are
    // queued and the 4000 are reported with the next chunk posted.
    bytesConsumed_ += used;
  } else if (command == kStreamAppend) {
    Input input;
    input.bytes.assign(payload, payload + length);
    pending_.push_back(std::move(input));
    // New bytes end a stall. Chunks keep the epoch of the last open, as an append does not change
    // epoch_.
    stalled_ = false;
    // The appended bytes may start a new run of pages.
    if (decoder_ != nullptr) stb_vorbis_flush_pushdata(decoder_);
  }
}

void VorbisStream::DecodeTick() {
  if (decoder_ == nullptr || stalled_) return;
  // One tick keeps decoding frame by frame until the queue is empty or its last input stalls.
  while (!pending_.empty()) {
    // Senders keep at most one input outstanding; the oldest goes first.
    Input& input = pending_.front();
    const uint64_t remaining = input.bytes.size() - input.position;
    int channels = 0;
    float** output = nullptr;
    int samples = 0;
    const int offered = static_cast<int>(std::min<uint64_t>(remaining, INT_MAX));
    int used = stb_vorbis_decode_frame_pushdata(decoder_, input.bytes.data() + input.position, offered, &channels,
                                                &output, &samples);
    if (used < 0) used = 0;
    if (used == 0 && samples <= 0) {
      // Suppose 300 bytes are left that form no complete page. Alone in the queue they stall the
      // stream; once an append has queued a newer input, the next tick drops them, reports 300
      // bytes consumed and goes on with the new input.
      if (pending_.size() == 1) {
        // Ends inside a page: wait for more bytes instead of spinning.
        stalled_ = true;
        break;
      }
      // A newer input follows after a flush; this remainder can never complete.
      bytesConsumed_ += static_cast<int32_t>(remaining);
      pending_.erase(pending_.begin());
    } else {
      input.position += static_cast<uint64_t>(used);
      bytesConsumed_ += used;
      // The erase invalidates the input reference, so nothing below may use it. The output
      // pointers belong to the decoder and last until its next call.
      if (input.position >= input.bytes.size()) pending_.erase(pending_.begin());
    }

    // A call can use bytes without yielding samples; those bytes are then reported in a chunk of
    // their own.
    if (samples > 0 && channels > 0 && output != nullptr) {
      const stb_vorbis_info info = stb_vorbis_get_info(decoder_);
      const uint64_t values = static_cast<uint64_t>(samples) * static_cast<uint64_t>(channels);
      // The header fields written below take 1 + 4 + 4 + 1 + 4 + 2 = 16 bytes, which
      // kChunkHeaderBytes has to match. A stereo frame of 1024 samples adds 2048 floats, or 8192
      // bytes.
      std::vector<uint8_t> chunk(kChunkHeaderBytes + values * 4);
      ByteBuffer writer;
      writer.Resize(chunk.size());
      writer.WriteUInt8(kChunkDecoded);
      writer.WriteUInt32(static_cast<uint32_t>(bytesConsumed_));
      writer.WriteUInt32(static_cast<uint32_t>(samples));
      writer.WriteUInt8(static_cast<uint32_t>(channels));
      writer.WriteUInt32(info.sample_rate);
      writer.WriteUInt16(0);
      std::memcpy(chunk.data(), writer.Data(), kChunkHeaderBytes);
      float* samplesOut = reinterpret_cast<float*>(chunk.data() + kChunkHeaderBytes);
      for (int k = 0; k < samples; ++k) {
        // The decoder gives one array per channel. In stereo, sample 3 of channel 1 lands at index
        // 3 * 2 + 1 = 7.
        for (int c = 0; c < channels; ++c) samplesOut[static_cast<size_t>(k) * channels + c] = output[c][k];
      }
      PostChunk(std::move(chunk));
      // Resetting the count after each report keeps any byte from being reported twice.
      bytesConsumed_ = 0;
    } else if (bytesConsumed_ >= 1) {
      ByteBuffer writer;
      writer.Resize(5);
      writer.WriteUInt8(kChunkConsumed);
      writer.WriteUInt32(static_cast<uint32_t>(bytesConsumed_));
      PostChunk(std::vector<uint8_t>(writer.Data(), writer.Data() + 5));
      bytesConsumed_ = 0;
    }
  }
}

void VorbisStream::PostChunk(std::vector<uint8_t> bytes) {
  auto chunk = std::make_shared<Chunk>();
  chunk->epoch = epoch_;
  chunk->bytes.Assign(bytes.data(), bytes.size());
  chunk->stream = self_.lock();
  Chunk* raw = chunk.get();
  PostToMainThread(std::move(chunk), raw);
}

// The chunk (and with it the stream reference it carries) is released by
// the registry after this returns, never from inside the stream itself.
void VorbisStream::HandleOnMainThread(WorkerMessage* message) { Deliver(*static_cast<Chunk*>(message)); }

void VorbisStream::SetOutput(StreamOutput output, uint32_t firstEpoch) {
  std::shared_ptr<Receiver> receiver;
  if (output) {
    receiver = std::make_shared<Receiver>();
    receiver->output = std::move(output);
    receiver->firstEpoch = firstEpoch;
  }
  std::shared_ptr<Receiver> previous;
  {
    std::lock_guard<std::mutex> lock(outputMutex_);
    // The old receiver is moved out so that its callable is not destroyed under the lock; a
    // destructor that came back to SetOutput would otherwise deadlock.
    previous = std::move(receiver_);
    receiver_ = std::move(receiver);
  }
  // The previous receiver is destroyed here, after the swap.
}

void VorbisStream::Deliver(Chunk& chunk) {
  std::shared_ptr<Receiver> receiver;
  {
    std::lock_guard<std::mutex> lock(outputMutex_);
    // The copy keeps the receiver alive during the call, and calling it outside the lock lets the
    // output replace itself through SetOutput.
    receiver = receiver_;
  }
  // With firstEpoch 4, a chunk of epoch 3 still in the queue is dropped here.
  if (receiver == nullptr || chunk.epoch < receiver->firstEpoch) return;
  chunk.bytes.SetPosition(0);
  receiver->output(chunk.bytes);
}

StreamSlot::StreamSlot(WorkerRegistry& registry) : registry_(registry) {
  std::shared_ptr<VorbisStream> stream = VorbisStream::Create();
  // If the thread does not start, stream_ stays null and the other methods do nothing.
  if (registry_.StartThread(VorbisStream::kRoleName, stream)) stream_ = std::move(stream);
}

StreamSlot::~StreamSlot() {
  if (stream_ == nullptr) return;
  // Chunks still queued for the main thread reach no receiver any more.
  stream_->SetOutput({}, 0);
  registry_.StopThread(stream_);
  stream_.reset();
}

void StreamSlot::Open(const uint8_t* bytes, int64_t offset, int64_t length) {
  if (bytes == nullptr || length <= 0 || offset < 0 || stream_ == nullptr) return;
  uint32_t epoch;
  {
    std::lock_guard<std::mutex> lock(epochMutex_);
    epoch = ++epochs_;
  }
  stream_->PostBytes(kStreamOpen, epoch, bytes + offset, static_cast<uint64_t>(length));
}

void StreamSlot::Append(const uint8_t* bytes, int64_t offset, int64_t length) {
  if (bytes == nullptr || length <= 0 || offset < 0 || stream_ == nullptr) return;
  uint32_t epoch;
  {
    std::lock_guard<std::mutex> lock(epochMutex_);
    // An append belongs to the stream opened last, so the counter is read but not advanced.
    epoch = epochs_;
  }
  stream_->PostBytes(kStreamAppend, epoch, bytes + offset, static_cast<uint64_t>(length));
}

void StreamSlot::SetOutput(StreamOutput output) {
  if (stream_ == nullptr) return;
  uint32_t next;
  {
    std::lock_guard<std::mutex> lock(epochMutex_);
    // After two opens the new output starts at epoch 3: chunks of stream 2 are dropped, and the
    // next Open produces the first ones it hears.
    next = epochs_ + 1;
  }
  stream_->SetOutput(std::move(output), next);
}

}  // namespace hlx
