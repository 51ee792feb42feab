/*
 * Runs the update requests on the worker thread and turns what comes back into messages for the
 * main thread. Post queues a command, HandleMessage rewinds it and OnCommand files it on the
 * connection or the HTTP client together with callbacks and a small body holding the expected CRC
 * and digest. When a container arrives, the callback hands that body to OnIndexResponse or
 * OnGroupResponse, which reads it in the order it was written, so both ends must change together.
 * Answers leave through PostToMain and reach delivery_ in HandleOnMainThread. pendingCommands_,
 * connectRequest_ and wakeFd_ together keep WaitForWork from sleeping through new work.
 */
#include "cache/Vs5UpdateWorker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>

#include "cache/CacheContainer.h"
#include "cache/GroupDecode.h"
#include "cache/Vs5Http.h"
#include "core/hash/Whirlpool.h"
#include "core/memory/BlockAllocator.h"

namespace hlx {

namespace {

// Carries a buffer through the generic message queues in both directions. HandleMessage and
// HandleOnMainThread cast to it without a check, so every message queued for this worker has to be
// a Vs5Envelope.
struct Vs5Envelope : WorkerMessage {
  Vs5Buffer buffer;
};

// Expected must point at 64 readable bytes; the callers check what remains in the body first.
bool DigestMatches(const uint8_t* data, uint64_t length, const uint8_t* expected) {
  uint8_t digest[kWhirlpoolDigestBytes];
  WhirlpoolDigest(data, length, digest);
  return std::memcmp(digest, expected, sizeof digest) == 0;
}

// Writes a 4-byte length, then the bytes. The length is the whole capacity whatever the read
// position, so an empty input gives four zero bytes and nothing more.
void CopyInto(ByteBuffer& out, const ByteBuffer& in) {
  out.WriteUInt32(static_cast<uint32_t>(in.Capacity()));
  if (in.Capacity() != 0) out.WriteBytes(in.Data(), in.Capacity());
}

}  // namespace

Vs5Worker::Vs5Worker(Vs5Clock clock)
    : connection_(std::move(clock), [this](int32_t attempt, int32_t code) { PostStatus(attempt, code); }) {
  // http_ stays null until this hook first runs, which is why its users test it before use.
  connection_.SetResetHook([this] { ResetHttp(); });
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

Vs5Worker::~Vs5Worker() {
  if (wakeFd_ != -1) close(wakeFd_);
}

// Adds one to the eventfd counter. The count stays until it is read, so a wake that falls between
// the checks in WaitForWork and its poll makes that poll return at once instead of being lost.
void Vs5Worker::Wake() {
  if (wakeFd_ == -1) return;
  const uint64_t one = 1;
  // A full counter (never in practice) already means "wake up".
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

void Vs5Worker::Post(Vs5Buffer command) {
  auto envelope = std::make_shared<Vs5Envelope>();
  envelope->buffer = std::move(command);
  WorkerMessage* message = envelope.get();
  // Counted before the message is queued: the other way round, the worker could handle it first
  // and take the count to -1. The raw pointer above is taken before the envelope is moved away.
  pendingCommands_.fetch_add(1);
  PostMessage(std::move(envelope), message);
  Wake();
}

void Vs5Worker::OnStopRequested() { Wake(); }

// Only sets a flag, since the connection belongs to the worker thread. Several calls before the
// next Update merge into one.
void Vs5Worker::RequestConnection() {
  connectRequest_.store(true);
  Wake();
}

void Vs5Worker::Tick(uint64_t, float) {
  Update();
  WaitForWork();
}

void Vs5Worker::WaitForWork() {
  // Work that is already known must not wait for a descriptor, so these three are looked at before
  // any sleep.
  if (pendingCommands_.load() > 0 || connectRequest_.load() || stop_.load()) return;
  const int socketFd = connection_.WaitDescriptor();
  if (socketFd == Vs5Connection::kNoWait) return;
  // Asleep until a post, bytes on the socket or the connection's next
  // deadline; HTTP transfers in flight are stepped every interval.
  int64_t limit = connection_.SleepLimitMs(connection_.Now());
  // A negative limit means no deadline. With transfers in flight and a limit of -1 or 30000 the
  // sleep is 5 ms; a limit of 3 stays 3.
  if (http_ && http_->Count() > 0 && (limit < 0 || limit > kUpdateIntervalMs)) limit = kUpdateIntervalMs;
  // Without HTTP transfers, -1 and 30000 both become 250 ms here. This cap also bounds the delay
  // when eventfd failed: poll skips a negative descriptor, so a post is then noticed at the
  // timeout at the latest.
  if (limit < 0 || limit > kMaxSleepMs) limit = kMaxSleepMs;
  if (limit == 0) return;
  pollfd waits[2] = {{wakeFd_, POLLIN, 0}, {socketFd, POLLIN, 0}};
  const nfds_t count = socketFd >= 0 ? 2 : 1;
  if (poll(waits, count, static_cast<int>(limit)) > 0 && (waits[0].revents & POLLIN) != 0) {
    // Reading sets the counter back to zero however many wakes were added; left unread, it would
    // make every later poll return immediately.
    uint64_t ignored = 0;
    [[maybe_unused]] const ssize_t got = read(wakeFd_, &ignored, sizeof ignored);
  }
}

void Vs5Worker::HandleMessage(WorkerMessage* message) {
  // Balances the count made in Post, and so comes before the empty-buffer return; a count left
  // above zero would stop the worker from ever sleeping.
  pendingCommands_.fetch_sub(1);
  Vs5Buffer& buffer = static_cast<Vs5Envelope*>(message)->buffer;
  if (!buffer) return;
  // The poster wrote through this same shared buffer, so its position may be at the end. The
  // failure mark is cleared because OnCommand uses it to detect a truncated command.
  buffer->SetPosition(0);
  buffer->ClearFailure();
  OnCommand(*buffer);
}

void Vs5Worker::HandleOnMainThread(WorkerMessage* message) {
  Vs5Buffer& buffer = static_cast<Vs5Envelope*>(message)->buffer;
  if (!buffer) return;
  buffer->SetPosition(0);
  if (delivery_) delivery_(buffer);
}

void Vs5Worker::PostToMain(Vs5Buffer message) {
  if (!message) return;
  auto envelope = std::make_shared<Vs5Envelope>();
  envelope->buffer = std::move(message);
  WorkerMessage* raw = envelope.get();
  PostToMainThread(std::move(envelope), raw);
}

// Nine bytes: the id, then attempt and code with four each.
void Vs5Worker::PostStatus(int32_t attempt, int32_t code) {
  Vs5Buffer message = AcquireVs5Buffer(9);
  message->WriteUInt8(kVs5MsgStatus);
  message->WriteUInt32(static_cast<uint32_t>(attempt));
  message->WriteUInt32(static_cast<uint32_t>(code));
  PostToMain(std::move(message));
}

// Three bytes, ending at the status. A successful index message goes on with a length and the
// payload, so the status has to be read before a length is expected.
void Vs5Worker::PostIndexFailure(int32_t archive, uint8_t status) {
  Vs5Buffer message = AcquireVs5Buffer(3);
  message->WriteUInt8(kVs5MsgIndex);
  message->WriteUInt8(static_cast<uint32_t>(archive));
  message->WriteUInt8(status);
  PostToMain(std::move(message));
}

// Eight bytes: id 1, archive 1, group 4, urgent 1, status 1. No length follows, unlike in a
// successful group message.
void Vs5Worker::PostGroupFailure(int32_t archive, int32_t group, bool urgent, uint8_t status) {
  Vs5Buffer message = AcquireVs5Buffer(8);
  message->WriteUInt8(kVs5MsgGroup);
  message->WriteUInt8(static_cast<uint32_t>(archive));
  message->WriteUInt32(static_cast<uint32_t>(group));
  message->WriteUInt8(urgent ? 1 : 0);
  message->WriteUInt8(status);
  PostToMain(std::move(message));
}

// A length of 0 is the sign of failure, as this message has no status byte: a container of 70000
// bytes is sent as the same 3-byte message as a fetch that was dropped. The id tells the socket
// answer from the HTTP one. The data is copied, so it need only live for the call.
void Vs5Worker::PostMasterIndex(uint8_t id, const uint8_t* data, uint64_t length) {
  // The message carries a 16-bit length; a longer container is not a master
  // index this client can use, and is reported as a failed fetch.
  if (length > 0xFFFF) length = 0;
  Vs5Buffer message = AcquireVs5Buffer(3 + length);
  message->WriteUInt8(id);
  message->WriteUInt16(static_cast<uint32_t>(length));
  if (length != 0) message->WriteBytes(data, length);
  PostToMain(std::move(message));
}

// Replaces the client whole, so that transfers started from now on use the current httpBase_.
void Vs5Worker::ResetHttp() {
  http_ = std::make_unique<Vs5HttpClient>(httpBase_);
}

// The order matters: wishes for a connection are recorded first, the connection takes its step,
// and only then are waiting indexes sent, so they go out in the same pass that completes the
// handshake.
void Vs5Worker::Update() {
  updates_.fetch_add(1);
  if (connectRequest_.exchange(false)) connection_.SetWanted();
  // Repeated on every pass while something waits, so that the wish outlasts a failed attempt.
  if (!waitingIndexes_.empty() && connection_.ProtocolState() != 3) connection_.SetWanted();
  connection_.Update();
  if (!waitingIndexes_.empty() && connection_.ProtocolState() == 3) {
    // The list is taken out before it is walked, and cleared because a moved-from vector has no
    // promised contents.
    std::vector<WaitingIndex> waiting = std::move(waitingIndexes_);
    waitingIndexes_.clear();
    for (WaitingIndex& w : waiting) EnqueueIndex(w.archive, std::move(w.body));
  }
  // Published after the step, so other threads see the state this pass ended with.
  holdsSocket_.store(connection_.SocketConnected());
  if (http_) http_->Pump();
}

// An index is requested as a group of archive 255, with the archive id as the group number. That
// is why the callbacks pass their group argument on as the archive. A refusal by the link is
// answered at once as not obtained.
void Vs5Worker::EnqueueIndex(int32_t archive, ByteBuffer body) {
  auto done = [this](int32_t, int32_t group, Vs5Buffer& container, ByteBuffer& b, bool) {
    const int32_t crc = connection_.Link().CompletedCrc();
    OnIndexResponse(group, container, b, &crc);
  };
  auto dropped = [this](int32_t, int32_t group, ByteBuffer&, bool) { PostIndexFailure(group, kVs5IndexNotObtained); };
  if (!connection_.Enqueue(kVs5MasterArchive, archive, 0, true, done, dropped, std::move(body), 0)) {
    PostIndexFailure(archive, kVs5IndexNotObtained);
  }
}

// linkUp is taken once, before the switch; calling SetWanted in a case does not change it, so a
// request refused for a link that was down stays refused in this call. Each case reads all its
// fields and then tests Failed once.
void Vs5Worker::OnCommand(ByteBuffer& command) {
  const uint8_t id = command.ReadUInt8();
  const bool linkUp = connection_.ProtocolState() == 3;
  switch (id) {
    // Both forms begin with three strings: primary, HTTP base, secondary. Only command 2 goes on
    // with the game id, a counted handshake and the number of reply words; command 7 leaves the
    // handshake empty and the words at 28.
    case kVs5CmdConfigure:
    case kVs5CmdReconfigure: {
      HeapString primary;
      HeapString secondary;
      command.ReadGameStringInto(primary);
      command.ReadGameStringInto(httpBase_);
      command.ReadGameStringInto(secondary);
      std::vector<uint8_t> handshake;
      uint16_t words = kVs5ReplyWords;
      if (id == kVs5CmdConfigure) {
        gameId_ = command.ReadUInt8();
        const uint16_t n = command.ReadUInt16();
        // The bytes are copied through a raw pointer, which the buffer does not check: a count of
        // 300 with 120 bytes left has to be caught here.
        if (n <= command.Remaining()) {
          handshake.assign(command.Data() + command.Position(), command.Data() + command.Position() + n);
          command.SetPosition(command.Position() + n);
        } else {
          command.MarkFailed();
        }
        words = command.ReadUInt16();
      }
      if (command.Failed()) return;  // a malformed configuration changes nothing
      connection_.Configure(primary, secondary, std::move(handshake), words);
      // The pool belongs to the calling thread, so it is added here on the worker thread and not
      // in the constructor. The flag keeps a second configuration from adding another one.
      if (id == kVs5CmdConfigure && !blockPoolAdded_) {
        // Small buffers of the checks and messages come from this thread's own blocks.
        AddThreadBlockPool(kBlockPoolBlockBytes, kBlockPoolBlocks);
        blockPoolAdded_ = true;
      }
      // Every pass of the run loop updates; between passes WaitForWork
      // sleeps until there is something to do or a deadline is due.
      tickInterval_ = 0;
      return;
    }
    case kVs5CmdCloseStream: {
      const uint8_t fresh = command.ReadUInt8();
      if (command.Failed()) return;
      connection_.CloseStream(fresh != 0);
      // Shown as closed straight away; the next Update publishes the real state, which may be a
      // fresh connection.
      holdsSocket_.store(false);
      return;
    }
    case kVs5CmdProbe:
      connection_.SendProbe();
      return;
    case kVs5CmdMasterIndex: {
      auto done = [this](int32_t, int32_t, Vs5Buffer& container, ByteBuffer&, bool) {
        PostMasterIndex(kVs5MsgMasterIndex, container->Data(), container->Capacity());
      };
      auto dropped = [this](int32_t, int32_t, ByteBuffer&, bool) { PostMasterIndex(kVs5MsgMasterIndex, nullptr, 0); };
      if (!linkUp) connection_.SetWanted();
      // With the link down the || stops before Enqueue, so nothing is filed and the empty answer
      // is sent at once.
      if (!linkUp || !connection_.Enqueue(kVs5MasterArchive, kVs5MasterArchive, 0, true, done, dropped, ByteBuffer(), 2)) {
        PostMasterIndex(kVs5MsgMasterIndex, nullptr, 0);
      }
      return;
    }
    case kVs5CmdIndex: {
      const int32_t archive = command.ReadUInt8();
      const uint32_t crc = command.ReadUInt32();
      ByteBuffer body;
      // 69 bytes: CRC 4, digest flag 1, digest 64. OnIndexResponse reads them back in this order.
      body.Resize(5 + kVs5DigestBytes);
      body.WriteUInt32(crc);
      const bool hasDigest = command.Remaining() >= static_cast<uint64_t>(kVs5DigestBytes);
      body.WriteUInt8(hasDigest ? 1 : 0);
      if (hasDigest) body.WriteBytes(command.Data() + command.Position(), kVs5DigestBytes);
      if (command.Failed()) return;
      if (!linkUp) {
        // Not sent yet is not failed: the request waits for the connection
        // it asks for, and goes out once the handshake is through. Answered
        // at once as failed, it would count as a download failure that
        // nothing was ever sent for, and wait out a back-off on top of the
        // connection's own pacing.
        connection_.SetWanted();
        // A newer request for the same archive replaces the waiting one, so the answer is checked
        // against the latest CRC and digest.
        std::erase_if(waitingIndexes_, [archive](const WaitingIndex& w) { return w.archive == archive; });
        waitingIndexes_.push_back(WaitingIndex{archive, std::move(body)});
        return;
      }
      EnqueueIndex(archive, std::move(body));
      return;
    }
    case kVs5CmdGroup: {
      // A command with nothing after its id is ignored.
      if (command.Capacity() <= 1) return;
      const int32_t archive = command.ReadUInt8();
      const int32_t group = static_cast<int32_t>(command.ReadUInt32());
      const uint32_t fileCount = command.ReadUInt32();
      const uint8_t kind = command.ReadUInt8();
      const uint8_t flags = command.ReadUInt8();
      const uint32_t crc = command.ReadUInt32();
      const int32_t version = static_cast<int32_t>(command.ReadUInt32());
      // Keeps the priority within 0 to 3; a byte of 6 becomes 2.
      const int32_t priority = command.ReadUInt8() & 3;
      const bool hasDigest = (flags & kVs5FlagDigest) != 0;
      const bool urgent = (flags & kVs5FlagUrgent) != 0;
      // The digest is copied through a raw pointer below, so its 64 bytes must be known to be
      // there.
      if (hasDigest && command.Remaining() < static_cast<uint64_t>(kVs5DigestBytes)) command.MarkFailed();
      if (command.Failed()) return;
      ByteBuffer body;
      // File count 4, kind 1, HTTP flag 1, CRC 4 and check bits 1 make 11; with a digest the body
      // is 75 bytes.
      body.Resize(11 + (hasDigest ? kVs5DigestBytes : 0));
      body.WriteUInt32(fileCount);
      body.WriteUInt8(kind);
      body.WriteUInt8(flags & kVs5FlagHttp);
      body.WriteUInt32(crc);
      // Packs two command flags into new bits: bit 0 for a digest, bit 1 for store mode 2. Flags
      // of 24 (8 + 16) become 3. OnGroupResponse tests these bits, not the command's.
      body.WriteUInt8((hasDigest ? 1 : 0) | ((flags & kVs5FlagStoreMode2) ? 2 : 0));
      if (hasDigest) body.WriteBytes(command.Data() + command.Position(), kVs5DigestBytes);
      // For the HTTP client, which gives no sum of its own; the null makes OnGroupResponse compute
      // the CRC.
      auto done = [this](int32_t a, int32_t g, Vs5Buffer& container, ByteBuffer& b, bool u) {
        OnGroupResponse(a, g, container, b, u, nullptr);
      };
      auto received = [this](int32_t a, int32_t g, Vs5Buffer& container, ByteBuffer& b, bool u) {
        // Read inside the callback because the value belongs to the response the link has just
        // completed.
        const int32_t crc = connection_.Link().CompletedCrc();
        OnGroupResponse(a, g, container, b, u, &crc);
      };
      // Not sent (a link replaced, an HTTP failure): asked for again by the
      // next tick. Closed on too often: a failure that the requester backs off.
      auto failed = [this](int32_t a, int32_t g, ByteBuffer&, bool u) {
        PostGroupFailure(a, g, u, connection_.Link().DroppedOnClose() ? kVs5ClosedOnRequest : kVs5NotSent);
      };
      bool accepted = false;
      // HTTP groups need the update link as well: without it neither path is tried and only the
      // connection is asked for.
      if (linkUp && connection_.SocketConnected()) {
        if (flags & kVs5FlagHttp) {
          // With no client yet, or 20 transfers already held, the request is refused and reported
          // below as not sent.
          if (http_ && http_->Count() < static_cast<size_t>(kHttpCapacity)) {
            accepted = http_->Enqueue(archive, group, static_cast<int32_t>(crc), version, kVs5GroupTrailer, urgent,
                                      done, failed, std::move(body), priority);
          }
        } else {
          // A group posted as received (normal request, store mode 2) is
          // received behind room for its message header, so that the message
          // is made in place instead of copied.
          const uint32_t headroom = !urgent && (flags & kVs5FlagStoreMode2) ? kGroupMessageHeader : 0;
          accepted = connection_.Enqueue(archive, group, kVs5GroupTrailer, urgent, received, failed,
                                         std::move(body), priority, headroom);
        }
      } else {
        connection_.SetWanted();
      }
      // Covers each way of not being filed: link down, no room, or a refusal by the queue. A filed
      // request is answered later through its callbacks.
      if (!accepted) PostGroupFailure(archive, group, urgent, kVs5NotSent);
      return;
    }
    case kVs5CmdHttpMasterIndex: {
      // Like the groups, this fetch goes out only while the update link is up, although it does
      // not travel over it.
      if (!linkUp) connection_.SetWanted();
      bool accepted = false;
      if (linkUp && http_ && http_->Count() < static_cast<size_t>(kHttpCapacity)) {
        auto done = [this](int32_t, int32_t, Vs5Buffer& container, ByteBuffer&, bool) {
          PostMasterIndex(kVs5MsgHttpMasterIndex, container->Data(), container->Capacity());
        };
        auto failed = [this](int32_t, int32_t, ByteBuffer&, bool) {
          PostMasterIndex(kVs5MsgHttpMasterIndex, nullptr, 0);
        };
        accepted = http_->Enqueue(kVs5MasterArchive, kVs5MasterArchive, 0, 0, 0, true, done, failed, ByteBuffer(), 2);
      }
      if (!accepted) PostMasterIndex(kVs5MsgHttpMasterIndex, nullptr, 0);
      return;
    }
    default:
      return;
  }
}

// Checks run from cheap to costly: CRC, then digest, then decompression, each with its own early
// return. The archive is the group number under which EnqueueIndex filed the request.
void Vs5Worker::OnIndexResponse(int32_t archive, Vs5Buffer& container, ByteBuffer& body, const int32_t* knownCrc) {
  body.SetPosition(0);
  const int32_t crc = static_cast<int32_t>(body.ReadUInt32());
  const bool hasDigest = body.ReadUInt8() == 1;
  const uint8_t* data = container->Data();
  const uint64_t length = container->Capacity();
  // The CRC covers the whole container, as an index is requested with no trailer.
  if ((knownCrc != nullptr ? *knownCrc : ContainerCrc32(data, length)) != crc) {
    PostIndexFailure(archive, kVs5CrcMismatch);
    return;
  }
  verifiedIndexBytes_ += length;
  if (hasDigest && body.Remaining() >= static_cast<uint64_t>(kVs5DigestBytes) &&
      !DigestMatches(data, length, body.Data() + body.Position())) {
    PostIndexFailure(archive, kVs5DigestMismatch);
    return;
  }
  ByteBuffer payload;
  container->SetPosition(0);
  // Starts as failed, so the result counts as good only if the decompressor clears it.
  uint8_t failed = 1;
  DecompressContainer(payload, *container, failed);
  if (failed) {
    PostIndexFailure(archive, kVs5IndexNotObtained);
    return;
  }
  // The buffer is not cleared, so the size must match what is written: 3 header bytes, a 4-byte
  // length and the payload. A payload of 1000 bytes gives 1007.
  Vs5Buffer message = AcquireVs5BufferToFill(7 + payload.Capacity());
  message->WriteUInt8(kVs5MsgIndex);
  message->WriteUInt8(static_cast<uint32_t>(archive));
  message->WriteUInt8(kVs5Ok);
  CopyInto(*message, payload);
  PostToMain(std::move(message));
}

// Checks a group and answers in one of two forms: posted as received, for normal requests in store
// mode 2, or decoded here first. Container and body are the ones filed with the request, and
// knownCrc is null on the HTTP path.
void Vs5Worker::OnGroupResponse(int32_t archive, int32_t group, Vs5Buffer& container, ByteBuffer& body, bool urgent,
                                const int32_t* knownCrc) {
  // The container begins at the buffer's position: past the message header's
  // room when the link kept some (only for groups posted as received).
  const uint64_t start = container->Position();
  // With a capacity of 514 and a start of 12, length is 502 and the bytes checked are 500.
  const uint64_t length = container->Capacity() - start;
  // Also keeps the subtraction of the trailer further down from wrapping round, since the lengths
  // are unsigned.
  if (length <= static_cast<uint64_t>(kVs5GroupTrailer)) {
    // Nothing usable arrived: reported as not sent, so it is asked for again.
    PostGroupFailure(archive, group, urgent, kVs5NotSent);
    return;
  }
  body.SetPosition(0);
  const uint32_t fileCount = body.ReadUInt32();
  const int32_t kind = body.ReadUInt8();
  // Not used here, but it has to be read to bring the position to the CRC.
  body.ReadUInt8();  // fetched over HTTP
  const int32_t crc = static_cast<int32_t>(body.ReadUInt32());
  const uint8_t verify = body.ReadUInt8();
  const uint8_t* data = container->Data() + start;
  // The two trailer bytes are outside both the CRC and the digest.
  const uint64_t checked = length - kVs5GroupTrailer;
  if ((knownCrc != nullptr ? *knownCrc : ContainerCrc32(data, checked)) != crc) {
    PostGroupFailure(archive, group, urgent, kVs5CrcMismatch);
    return;
  }
  // Counts the trailer too, and is reached only once the CRC has matched.
  verifiedGroupBytes_ += length;
  const bool storeMode2 = (verify & 2) != 0;
  // Here a promised digest that is too short counts as a mismatch, tested before the bytes are
  // compared.
  if ((verify & 1) && (body.Remaining() < static_cast<uint64_t>(kVs5DigestBytes) ||
                       !DigestMatches(data, checked, body.Data() + body.Position()))) {
    PostGroupFailure(archive, group, urgent, kVs5DigestMismatch);
    return;
  }
  // Nobody is waiting for the decoded files in this case, so the worker does not decode them.
  if (!urgent && storeMode2) {
    const bool inPlace = start == kGroupMessageHeader;
    // In place, the message is the container's own buffer: the 12 header bytes fill the room in
    // front of data that is already where it belongs. A container that starts at 0 is copied into
    // a new buffer instead.
    Vs5Buffer message = inPlace ? container : AcquireVs5BufferToFill(kGroupMessageHeader + length);
    message->SetPosition(0);
    message->WriteUInt8(kVs5MsgGroup);
    message->WriteUInt8(static_cast<uint32_t>(archive));
    message->WriteUInt32(static_cast<uint32_t>(group));
    message->WriteUInt8(0);
    message->WriteUInt8(kVs5Ok);
    // This length includes the two trailer bytes, as the container is passed on whole.
    message->WriteUInt32(static_cast<uint32_t>(length));
    if (!inPlace) message->WriteBytes(data, length);
    PostToMain(std::move(message));
    return;
  }
  // Only groups posted as received are given headroom, so a container to
  // decode starts at byte 0.
  ByteBuffer decoded;
  container->SetPosition(0);
  if (!DecodeGroupContainer(*container, fileCount, kind, decoded)) {
    PostGroupFailure(archive, group, urgent, kVs5GroupDecodeFailed);
    return;
  }
  // The store keeps the decoded form in store mode 1 and the container as
  // downloaded in mode 2, except for the image archive, whose converted form
  // is kept in both modes.
  const bool storeDecoded = !storeMode2 || (kind == 3 && fileCount <= 1);
  // A reference, so decoded and container must stay untouched until the copy below. Normal
  // requests in store mode 2 have already returned, so the container is chosen only for urgent
  // ones.
  const ByteBuffer& storeCopy = storeDecoded ? decoded : *container;
  // The 12 bytes are 8 of header and the store copy's 4-byte length. With a store copy of 3000 and
  // 5000 decoded bytes, an urgent message takes 12 + 3000 + 4 + 5000 = 8016, a normal one 3012.
  const uint64_t size = 12 + storeCopy.Capacity() + (urgent ? 4 + decoded.Capacity() : 0);
  Vs5Buffer message = AcquireVs5BufferToFill(size);
  message->WriteUInt8(kVs5MsgGroup);
  message->WriteUInt8(static_cast<uint32_t>(archive));
  message->WriteUInt32(static_cast<uint32_t>(group));
  message->WriteUInt8(urgent ? 1 : 0);
  message->WriteUInt8(kVs5Ok);
  CopyInto(*message, storeCopy);
  // An urgent message carries the decoded group as a second counted block, even when the store
  // copy before it is the same bytes.
  if (urgent) CopyInto(*message, decoded);
  PostToMain(std::move(message));
}

}  // namespace hlx
