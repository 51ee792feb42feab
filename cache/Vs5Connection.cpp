/*
 * Runs the TCP exchange with an update server in short steps and turns its block stream back into
 * whole containers. Vs5Connection::Update first settles what became of the last socket, then
 * RunProtocol advances the handshake until Attach shares the socket with the link. From there
 * Vs5Link::Update sends unsent requests and loops over ReceiveStep, which fills response buffers
 * until CompleteResponse runs the callback. Requests live in the link's sorted queues, so they can
 * outlast a lost socket. WaitDescriptor and SleepLimitMs derive from the same state how long a
 * caller may sleep.
 */
#include "cache/Vs5Connection.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "net/Socket.h"

namespace hlx {

namespace {

// Each byte is widened before its shift, because a promoted int would take a high byte of 0x80 or
// more into its sign bit. Bytes 00 00 01 02 give 258.
uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void PutBigEndian32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// A large container fills fresh memory one 4 KiB page at a time, and every
// first touch of a page is a fault; asking the kernel for all of its pages
// in one call costs a fraction of that. Smaller buffers are left alone, and a
// kernel without the call just takes the faults.
void PrefaultResponse(uint8_t* data, uint64_t size) {
  constexpr uint64_t kMinimum = 65536;
  if (size < kMinimum) return;
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  // Rounding the start up and the end down leaves only pages wholly inside the buffer. With
  // 4096-byte pages, 65536 bytes at 0x1010 give 0x2000 to 0x11000, which is 15 pages.
  const uint64_t begin = (reinterpret_cast<uint64_t>(data) + page - 1) & ~(page - 1);
  const uint64_t end = (reinterpret_cast<uint64_t>(data) + size) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

}  // namespace

int64_t Vs5SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---- Vs5Link ----

Vs5Link::Vs5Link() {
  urgent_.reserve(kVs5QueueLimit);
  normal_.reserve(kVs5QueueLimit);
}

Vs5Link::~Vs5Link() = default;

// Needs the queue sorted by ascending key, which Insert keeps up. On a miss lower_bound can land
// on a larger key; the equality test turns that into end().
Vs5Link::Queue::iterator Vs5Link::Lookup(Queue& queue, int32_t key) {
  auto it = std::lower_bound(queue.begin(), queue.end(), key,
                             [](const Vs5QueuedRequest& r, int32_t k) { return r.key < k; });
  return it != queue.end() && it->key == key ? it : queue.end();
}

const Vs5QueuedRequest* Vs5Link::Find(int32_t key, bool urgent) const {
  Queue& queue = const_cast<Queue&>(urgent ? urgent_ : normal_);
  auto it = Lookup(queue, key);
  return it == queue.end() ? nullptr : &*it;
}

void Vs5Link::Insert(Queue& queue, Vs5QueuedRequest request) {
  auto it = std::lower_bound(queue.begin(), queue.end(), request.key,
                             [](const Vs5QueuedRequest& r, int32_t k) { return r.key < k; });
  // The current queue pointer stays valid: the vectors never move (room for
  // 500 is reserved and the queue limit is checked first), and a request
  // being received has been sent, so it is never the one replaced.
  queue.insert(it, std::move(request));
}

// True means that the key is covered, not that this call's callbacks will run: when an existing
// request is kept, the new callbacks and body are discarded uncalled. The limit is tested before
// the duplicate search, so a full queue refuses even a key it already holds.
bool Vs5Link::Enqueue(int32_t archive, int32_t group, int32_t trailer, bool urgent, Vs5ResponseCallback callback,
                      Vs5DropCallback dropped, ByteBuffer body, int32_t priority, uint32_t headroom) {
  const int32_t key = Vs5Key(archive, group);
  if (urgent) {
    if (urgent_.size() >= static_cast<size_t>(kVs5QueueLimit)) return false;
    auto existing = Lookup(urgent_, key);
    if (existing != urgent_.end()) {
      // A sent request stays, and an unsent one gives way only to a smaller priority number: 1
      // replaces 2, while a second 2 leaves the old one queued.
      if (existing->sent || priority >= existing->priority) return true;
      urgent_.erase(existing);
    }
    auto normal = Lookup(normal_, key);
    if (normal != normal_.end()) {
      if (normal->sent) return true;
      normal_.erase(normal);
    }
  } else {
    if (normal_.size() >= static_cast<size_t>(kVs5QueueLimit)) return false;
    if (Lookup(urgent_, key) != urgent_.end()) return true;
    auto existing = Lookup(normal_, key);
    if (existing != normal_.end()) {
      if (existing->sent) return true;
      normal_.erase(existing);
    }
  }
  Vs5QueuedRequest request;
  request.key = key;
  request.archive = archive;
  request.group = group;
  request.urgent = urgent;
  request.trailer = trailer;
  request.body = std::move(body);
  request.priority = priority & 3;
  request.callback = std::move(callback);
  request.dropped = std::move(dropped);
  request.headroom = headroom;
  Insert(urgent ? urgent_ : normal_, std::move(request));
  return true;
}

// The first byte packs the priority above the urgent bit, so priority 2 and urgent give 0x21. Six
// of the ten bytes are written here; the last four keep what an earlier message left.
void Vs5Link::SendRequest(Vs5QueuedRequest& request) {
  send_[0] = static_cast<uint8_t>((request.priority << 4) | (request.urgent ? 1 : 0));
  send_[1] = static_cast<uint8_t>(request.archive);
  PutBigEndian32(send_ + 2, static_cast<uint32_t>(request.group));
  if (socket_) socket_->Send(send_, sizeof send_);
  request.sent = true;
}

// Two messages that differ only in their first byte go out ahead of any request; the requests
// follow with the next Update. nowMs starts the idle timer, so a connection that never receives a
// byte is closed as well.
void Vs5Link::Attach(std::shared_ptr<Socket> socket, int64_t nowMs) {
  socket_ = std::move(socket);
  lastReceive_ = nowMs;
  send_[0] = 6;
  send_[1] = 0;
  send_[2] = 0;
  send_[3] = 5;
  PutBigEndian32(send_ + 4, kVs5ClientBuild);
  socket_->Send(send_, sizeof send_);
  send_[0] = 3;
  socket_->Send(send_, sizeof send_);
  socket_->FlushSendBuffer();
  // Header bytes collected from the previous socket belong to a stream that is gone; joined to the
  // new one they would misalign every later block.
  blockHeaderCount_ = 0;
  containerHeaderCount_ = 0;
  blockBytes_ = 0;
  currentKey_ = -1;
  currentQueue_ = nullptr;
  answeredSinceAttach_ = false;
  for (Queue* queue : {&urgent_, &normal_}) {
    for (Vs5QueuedRequest& request : *queue) {
      request.response = nullptr;
      request.sent = false;
    }
  }
}

void Vs5Link::DropAll() {
  // The queues are moved to locals first, so a drop callback that reaches back into this link
  // finds it empty and cannot disturb the vectors being walked.
  Queue urgent = std::move(urgent_);
  Queue normal = std::move(normal_);
  urgent_.clear();
  normal_.clear();
  currentKey_ = -1;
  currentQueue_ = nullptr;
  for (Queue* queue : {&urgent, &normal}) {
    for (Vs5QueuedRequest& request : *queue) {
      if (request.dropped) request.dropped(request.archive, request.group, request.body, request.urgent);
    }
  }
}

bool Vs5Link::OnServerClose() {
  const bool answered = answeredSinceAttach_;
  answeredSinceAttach_ = false;
  std::vector<Vs5QueuedRequest> failed;
  for (Queue* queue : {&urgent_, &normal_}) {
    Queue kept;
    kept.reserve(kVs5QueueLimit);
    for (Vs5QueuedRequest& request : *queue) {
      // The short circuit skips the increment for requests not yet sent, so only those in flight
      // count the close. Walking in order keeps the rebuilt queues sorted, as Lookup needs.
      if (request.sent && ++request.closes >= kVs5ClosesBeforeFailing) {
        failed.push_back(std::move(request));
      } else {
        kept.push_back(std::move(request));
      }
    }
    *queue = std::move(kept);
  }
  currentKey_ = -1;
  currentQueue_ = nullptr;
  droppingOnClose_ = true;
  for (Vs5QueuedRequest& request : failed) {
    if (request.dropped) request.dropped(request.archive, request.group, request.body, request.urgent);
  }
  droppingOnClose_ = false;
  return answered;
}

// Queued requests without a socket, a stream error, or a closed socket under queued requests
// answer that a connection is wanted. Reaching the cap answers no, since the present connection is
// still in use.
bool Vs5Link::Update(int64_t nowMs, bool& protocolError) {
  protocolError = false;
  stoppedAtCap_ = false;
  if (!socket_) return !Empty();
  if (nowMs > kVs5IdleCloseMs && nowMs - lastReceive_ > kVs5IdleCloseMs) {
    socket_->Close();
    socket_.reset();
    return !Empty();
  }
  for (Vs5QueuedRequest& request : urgent_) {
    if (!request.sent) SendRequest(request);
  }
  for (Vs5QueuedRequest& request : normal_) {
    if (!request.sent) SendRequest(request);
  }
  socket_->FlushSendBuffer();
  for (int32_t i = 0; i < kVs5ReceiveIterations; ++i) {
    const uint64_t available = socket_->Available();
    if (available == 0) {
      // A connection the server closed under queued requests is wanted again,
      // or those requests would wait for ever.
      return socket_->State() == Socket::kClosed && !Empty();
    }
    lastReceive_ = nowMs;
    if (!ReceiveStep(available, protocolError)) return true;
  }
  // WaitDescriptor answers kNoWait on this flag, because bytes already taken into the socket's own
  // buffer may not wake a wait on the descriptor.
  stoppedAtCap_ = true;
  return false;
}

// Works in three phases told apart by currentKey_ and request.response: block header, container
// header, body. A header that arrives in pieces stays in its array until later calls complete it.
// False comes with protocolError, after which block borders can no longer be found.
bool Vs5Link::ReceiveStep(uint64_t available, bool& protocolError) {
  if (currentKey_ == -1) {
    const uint64_t want = std::min<uint64_t>(available, 5 - blockHeaderCount_);
    blockHeaderCount_ += static_cast<int32_t>(socket_->Receive(blockHeader_ + blockHeaderCount_, want));
    if (blockHeaderCount_ < 5) return true;
    // The low 24 bits carry the group and the top bit selects the queue: 0x80000102 is group 258
    // on the normal queue. An answer must match a request already sent, or there is nothing to
    // receive it into.
    const uint32_t word = BigEndian32(blockHeader_ + 1);
    const int32_t key = Vs5Key(blockHeader_[0], static_cast<int32_t>(word & 0xFFFFFFu));
    Queue& queue = (word & 0x80000000u) ? normal_ : urgent_;
    auto found = Lookup(queue, key);
    if (found == queue.end() || !found->sent) {
      protocolError = true;
      return false;
    }
    currentKey_ = key;
    currentQueue_ = &queue;
    blockBytes_ = kVs5BlockHeader;
    blockHeaderCount_ = 0;
    containerHeaderCount_ = 0;
    return true;
  }
  // Looked up anew on each step, because requests queued in between shift the elements and a kept
  // pointer would name another one.
  auto found = Lookup(*currentQueue_, currentKey_);
  if (found == currentQueue_->end()) {
    protocolError = true;
    return false;
  }
  Vs5QueuedRequest& request = *found;
  // Later blocks of the same request find the response buffer in place and go straight to the
  // body, as the container header comes once.
  if (!request.response) {
    const uint64_t want = std::min<uint64_t>(available, 5 - containerHeaderCount_);
    containerHeaderCount_ += static_cast<int32_t>(socket_->Receive(containerHeader_ + containerHeaderCount_, want));
    if (containerHeaderCount_ < 5) return true;
    const uint8_t type = containerHeader_[0];
    // Read as signed, so 0x80000000 and above turn negative and are refused, like an oversized
    // length, before they can size a buffer.
    const int64_t length = static_cast<int32_t>(BigEndian32(containerHeader_ + 1));
    if (type > 3 || length < 0 || length > kVs5MaxContainerBytes) {
      protocolError = true;
      return false;
    }
    // Types other than 0 take four more bytes. With length 100, trailer 2 and no headroom, type 0
    // needs 107 bytes and type 2 needs 111.
    const uint64_t size =
        request.headroom + static_cast<uint64_t>(9 + length + request.trailer - (type == 0 ? 4 : 0));
    // Every byte before the trailer is received into the buffer; only the
    // trailer is cleared here.
    request.response = AcquireVs5BufferToFill(size);
    ByteBuffer& response = *request.response;
    std::memset(response.Data() + size - static_cast<uint64_t>(request.trailer), 0,
                static_cast<size_t>(request.trailer));
    PrefaultResponse(response.Data(), size);
    response.SetPosition(request.headroom);
    response.WriteUInt8(type);
    response.WriteUInt32(static_cast<uint32_t>(length));
    request.crc = static_cast<uint32_t>(crc32_z(0, response.Data() + request.headroom, kVs5ContainerHeader));
    blockBytes_ += kVs5ContainerHeader;
    containerHeaderCount_ = 0;
    if (length == 0) CompleteResponse();
    return true;
  }
  ByteBuffer& response = *request.response;
  const uint64_t end = response.Capacity() - static_cast<uint64_t>(request.trailer);
  const uint64_t missing = end - response.Position();
  const uint64_t blockLeft = blockBytes_ > kVs5BlockSize ? 0 : static_cast<uint64_t>(kVs5BlockSize - blockBytes_);
  // The smallest bound wins: with 1000 bytes available, 300 left in the block and 700 missing, 300
  // are taken, since a new block header follows them. The missing count keeps the read out of the
  // trailer.
  const uint64_t want = std::min({available, blockLeft, missing});
  uint8_t* landing = response.Data() + response.Position();
  const uint64_t got = want != 0 ? socket_->Receive(landing, want) : 0;
  if (got != 0) request.crc = static_cast<uint32_t>(crc32_z(request.crc, landing, static_cast<z_size_t>(got)));
  response.SetPosition(response.Position() + got);
  blockBytes_ += static_cast<int32_t>(got);
  // Completion is tested first: if a container ends exactly with its block, ending only the block
  // would leave a full response that no later block delivers.
  if (response.Position() == end) {
    CompleteResponse();
  } else if (blockBytes_ >= kVs5BlockSize) {
    EndBlock();
  }
  return true;
}

// The request keeps its buffer and write position, so blocks of other requests may come in between
// before its next block resumes it.
void Vs5Link::EndBlock() {
  currentKey_ = -1;
  blockBytes_ = 0;
  currentQueue_ = nullptr;
}

void Vs5Link::CompleteResponse() {
  Queue& queue = *currentQueue_;
  auto found = Lookup(queue, currentKey_);
  currentKey_ = -1;
  currentQueue_ = nullptr;
  if (found == queue.end()) return;
  // The request leaves the queue before its callback runs, so the callback may queue the same key
  // again without touching the object in use.
  Vs5QueuedRequest request = std::move(*found);
  queue.erase(found);
  completedCrc_ = static_cast<int32_t>(request.crc);
  answeredSinceAttach_ = true;
  if (request.callback) {
    request.response->SetPosition(request.headroom);
    request.callback(request.archive, request.group, request.response, request.body, request.urgent);
  }
}

// ---- Vs5Connection ----

Vs5Connection::Vs5Connection(Vs5Clock clock, StatusSink status)
    : clock_(std::move(clock)), status_(std::move(status)), link_(std::make_unique<Vs5Link>()) {}

Vs5Connection::~Vs5Connection() = default;

// The length byte counts what follows it: 4 build bytes, 4 for the number 1, the token, its zero
// and the language. A 32-character token gives 42, and 44 bytes in all. A token may have at most
// 245 characters, or the count no longer fits its byte.
std::vector<uint8_t> Vs5Connection::MakeHandshake(const char* token, uint8_t language) {
  const size_t n = std::strlen(token);
  std::vector<uint8_t> bytes;
  bytes.reserve(n + 12);
  bytes.push_back(15);
  bytes.push_back(static_cast<uint8_t>(n + 10));
  uint8_t word[4];
  PutBigEndian32(word, kVs5ClientBuild);
  bytes.insert(bytes.end(), word, word + 4);
  PutBigEndian32(word, 1);
  bytes.insert(bytes.end(), word, word + 4);
  bytes.insert(bytes.end(), token, token + n);
  bytes.push_back(0);
  bytes.push_back(language);
  return bytes;
}

void Vs5Connection::Configure(const StringBase& primary, const StringBase& secondary, std::vector<uint8_t> handshake,
                              uint16_t replyWords) {
  primary_.Assign(primary.begin(), primary.end());
  secondary_.Assign(secondary.begin(), secondary.end());
  handshake_ = std::move(handshake);
  replyWords_ = replyWords;
  hostToggle_ = 0;
  ResetLink();
}

// Without fresh, lastAttempt_ and silentCloses_ stay, so the reconnect still waits out its
// spacing, and the queued requests go out again after Attach has cleared their marks.
void Vs5Connection::CloseStream(bool fresh) {
  if (socket_) socket_->Close();
  socket_.reset();
  attemptPending_ = false;
  state_ = 0;
  if (!fresh) {
    wanted_ = !link_->Empty();
    return;
  }
  lastAttempt_ = 0;
  attempt_ = 0;
  silentCloses_ = 0;
  ResetLink();
}

void Vs5Connection::SendProbe() {
  if (state_ != 3 || !SocketConnected()) return;
  socket_->Send(kVs5ProbeBytes, sizeof kVs5ProbeBytes);
  socket_->FlushSendBuffer();
}

// The new link and state 0 are in place before the old requests are dropped, so a drop callback
// that calls Enqueue is refused instead of landing in the discarded link. The local pointer keeps
// that link alive until the callbacks return.
void Vs5Connection::ResetLink() {
  const HeapString& host = hostToggle_ == 0 ? primary_ : secondary_;
  currentHost_.Assign(host.begin(), host.end());
  std::unique_ptr<Vs5Link> old = std::move(link_);
  link_ = std::make_unique<Vs5Link>();
  wanted_ = true;
  state_ = 0;
  if (resetHook_) resetHook_();
  // Requests of the discarded link are reported, so that their senders post
  // them again instead of waiting for an answer that never comes.
  if (old) old->DropAll();
}

int Vs5Connection::WaitDescriptor() {
  if (!socket_ || socket_->State() != Socket::kConnected) return kTimedWait;
  switch (state_) {
    case 0:
      return kNoWait;  // the handshake goes out on the next update
    case 1:
    case 2: {
      // A part of the status byte or of the reply words may sit unread until
      // the rest arrives; those bytes would wake every wait at once.
      const uint64_t available = socket_->Available();
      if (socket_->State() != Socket::kConnected) return kNoWait;  // the peer left: handled next update
      if (available == 0) return socket_->Handle().fd;
      // With two reply words, 8 bytes are needed: 3 buffered bytes give a timed wait, 8 give
      // kNoWait.
      return state_ == 1 || available >= 4ull * replyWords_ ? kNoWait : kTimedWait;
    }
    default: {
      if (link_->StoppedAtCap()) return kNoWait;
      if (!link_->HasSocket()) return kTimedWait;
      const uint64_t available = socket_->Available();
      if (socket_->State() != Socket::kConnected) return kNoWait;
      return available == 0 ? socket_->Handle().fd : kNoWait;
    }
  }
}

int64_t Vs5Connection::SleepLimitMs(int64_t nowMs) {
  constexpr int64_t kSettleStepMs = 5;  // a state that settles by itself, soon
  const auto until = [nowMs](int64_t deadline) { return deadline > nowMs ? deadline - nowMs : 0; };
  // The extra millisecond matches the strict comparison in Update: with a last attempt at 1000 and
  // a spacing of 5000, the next is due at 6001, and waking at 6000 would do nothing.
  if (!socket_) return wanted_ && !currentHost_.IsEmpty() ? until(lastAttempt_ + RetrySpacingMs() + 1) : -1;
  if (socket_->State() != Socket::kConnected || socket_->SendBufferSize() > 0) return kSettleStepMs;
  if (state_ == 0) return 0;
  if (state_ != 3) return WaitDescriptor() == kTimedWait ? kSettleStepMs : -1;
  if (!link_->HasSocket()) return kSettleStepMs;
  return until(link_->LastReceiveMs() + kVs5IdleCloseMs + 1);
}

bool Vs5Connection::SocketConnected() const { return socket_ && socket_->State() == Socket::kConnected; }

bool Vs5Connection::Enqueue(int32_t archive, int32_t group, int32_t trailer, bool urgent,
                            Vs5ResponseCallback callback, Vs5DropCallback dropped, ByteBuffer body,
                            int32_t priority, uint32_t headroom) {
  if (state_ != 3) return false;
  return link_->Enqueue(archive, group, trailer, urgent, std::move(callback), std::move(dropped), std::move(body),
                        priority, headroom);
}

// Three silent closes in a row give eight times kVs5RetryMs, unless kVs5MaxRetryMs is lower.
// Stopping at 6 doublings, a factor of 64, keeps a long run of closes from overflowing the shift.
int64_t Vs5Connection::RetrySpacingMs() const {
  const int32_t doublings = std::min(silentCloses_, 6);
  return std::min(kVs5RetryMs << doublings, kVs5MaxRetryMs);
}

void Vs5Connection::PostStatus(int32_t attempt, int32_t code) {
  attempt_ = attempt;
  if (status_) status_(attempt, code);
}

void Vs5Connection::Update() {
  const int64_t now = clock_();
  // attemptPending_ is still set, so the socket closed before the link came up. The host is
  // toggled before ResetLink, which reads the toggle and also sets wanted_ again for the next
  // attempt.
  if (attemptPending_ && socket_ && socket_->State() == Socket::kClosed) {
    hostToggle_ ^= 1;
    socket_.reset();
    attemptPending_ = false;
    ResetLink();
    PostStatus(attempt_ + 1, -1);
  }
  if (socket_ && socket_->State() == Socket::kClosed && state_ == 3 && !link_->Empty()) {
    // The server ended an established connection (or it failed) under
    // queued requests: the link keeps them for the next connection, but a
    // request the server keeps closing on fails, and closes that answer
    // nothing space the next attempts further apart.
    silentCloses_ = link_->OnServerClose() ? 0 : silentCloses_ + 1;
    wanted_ = !link_->Empty();
    state_ = 0;
  }
  if (socket_ && socket_->State() == Socket::kConnected) {
    RunProtocol(now);
    return;
  }
  if (wanted_ && now - lastAttempt_ > RetrySpacingMs() && !currentHost_.IsEmpty()) {
    socket_ = std::make_shared<Socket>();
    // Spacing runs from the start of one attempt to the start of the next. wanted_ is cleared
    // here, and the failed and refused paths set it again.
    lastAttempt_ = now;
    wanted_ = false;
    state_ = 0;
    attemptPending_ = true;
    socket_->Open(currentHost_.CStr(), kRingBytes, kSendBufferBytes, kKernelReceiveBytes, kKernelSendBytes, true);
    // Block bodies go from the kernel straight into their response buffers.
    socket_->SetDirectReadBytes(kDirectReadBytes);
    return;
  }
  socket_.reset();
  state_ = 0;
}

void Vs5Connection::RunProtocol(int64_t now) {
  switch (state_) {
    case 0:
      socket_->Send(handshake_.data(), handshake_.size());
      socket_->FlushSendBuffer();
      state_ = 1;
      return;
    case 1: {
      if (socket_->Available() == 0) return;
      uint8_t status = 0;
      if (socket_->Receive(&status, 1) != 1) return;
      if (status != 0) {
        socket_->Close();
        socket_.reset();
        state_ = 0;
        wanted_ = true;
        PostStatus(attempt_ + 1, status);
        return;
      }
      state_ = 2;
      return;
    }
    case 2: {
      const uint64_t replyBytes = 4ull * replyWords_;
      // Nothing is read until the whole reply is there. Its content is discarded in pieces of at
      // most 256 bytes, so 100 words leave as 256 and 144.
      if (socket_->Available() < replyBytes) return;
      uint8_t discard[256];
      for (uint64_t left = replyBytes; left != 0;) {
        const uint64_t got = socket_->Receive(discard, std::min<uint64_t>(left, sizeof discard));
        if (got == 0) return;
        left -= got;
      }
      // The link has the socket and state_ is 3 before the status is posted, so a sink that reacts
      // by queuing requests is not refused for the state.
      link_->Attach(socket_, now);
      state_ = 3;
      wanted_ = false;
      attemptPending_ = false;
      PostStatus(0, 0);
      return;
    }
    default: {
      bool protocolError = false;
      wanted_ = link_->Update(now, protocolError);
      // state_ stays 3, so once the socket reads as closed, the next Update passes queued requests
      // through OnServerClose, which keeps or fails them.
      if (protocolError) {
        socket_->Close();
        wanted_ = true;
      }
      return;
    }
  }
}

}  // namespace hlx
