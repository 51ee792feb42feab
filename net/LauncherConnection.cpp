/*
 * Runs the message exchange with the launcher over one read pipe and one write pipe. Connect
 * starts the pipes and polls the atomic state while the pipe callbacks send the hello and
 * HandleMessage decodes the reply; an accepted reply makes the state ready, and later messages are
 * then dispatched by type. Work that touches the window, the stores or the folders after start-up
 * is queued on the main thread with a weak reference to alive_. Outgoing messages are sized first,
 * filled, and passed to the write pipe through Send, except for the signal-safe path.
 */
#include "net/LauncherConnection.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/buffer/ByteBuffer.h"
#include "core/diag/DiagnosticSink.h"

namespace hlx {

namespace {

constexpr uint16_t kHelloVersion = 3;       // the payload of the hello
constexpr uint16_t kHelloSecondWord = 4;    // the hello's header word; every other message says 1
constexpr float kFinalProgress = 100.0f;
constexpr uint16_t kTitleFlag = 1u << 0;
constexpr uint16_t kPlacementFlag = 1u << 1;
constexpr uint16_t kStateFlag = 1u << 2;

void Reject(const char* what) {
  DiagnosticReport(nullptr, __FILE__, __LINE__, "launcher message rejected: %s", what);
}

// Reads up to the terminating zero without converting the text, the counterpart of WriteRaw.
// Failure shows in the reader, so callers check Failed afterwards.
std::string ReadRaw(ByteBuffer& reader) {
  String text;
  reader.ReadRawCString(text);
  return std::string(text.View());
}

uint64_t ReadUInt64(ByteBuffer& reader) {
  // The high half is read in its own statement because C++ does not fix the order in which the
  // operands of | are evaluated.
  const uint64_t high = reader.ReadUInt32();
  return (high << 32) | reader.ReadUInt32();
}

// Takes size() + 1 bytes of the message, which the builders must include in the payload size.
void WriteRaw(ByteBuffer& message, const std::string& text) {
  message.WriteBytes(text.data(), text.size());
  message.WriteUInt8(0);
}

}  // namespace

std::string LauncherConnection::ConnectionName(uint64_t launcherId) {
  char name[64];
  // The longest name is 21 characters, an underscore and 16 hex digits, 38 in all, so the buffer
  // cannot truncate it.
  std::snprintf(name, sizeof name, "%s_%llX", kConnectionName, static_cast<unsigned long long>(launcherId));
  return name;
}

LauncherConnection::LauncherConnection(LauncherHost& host, uint64_t launcherId, std::string folder)
    : host_(host), readPipe_(*this, LauncherPipe::kRead), writePipe_(*this, LauncherPipe::kWrite) {
  const std::string name = ConnectionName(launcherId);
  readPipe_.SetName(folder, name);
  writePipe_.SetName(folder, name);
}

LauncherConnection::~LauncherConnection() {
  // Dropping the token first turns tasks still queued on the main thread into no-ops. The pipes
  // are then closed directly rather than through CloseBoth, so this code does not itself ask the
  // host to close.
  alive_.reset();
  destroyed_ = true;
  closingPipes_ = true;
  readPipe_.Close(true);
  writePipe_.Close(true);
  closingPipes_ = false;
  // The threads see the stop within a millisecond (open retry, poll) or at
  // once (idle wait); joining them keeps them from outliving the connection.
  readPipe_.Join();
  writePipe_.Join();
}

LauncherStart LauncherConnection::Connect(std::chrono::milliseconds timeout) {
  // A repeated call starts nothing and does not wait; it reports the present state.
  if (started_) return GetState() == kReady ? LauncherStart::Connected : LauncherStart::Failed;
  started_ = true;
  readPipe_.Start();
  writePipe_.Start();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The acquire load pairs with the release store in HandleHelloReply: once kReady is seen here,
    // the window configuration and folders written before it are visible to this thread.
    const int32_t state = state_.load(std::memory_order_acquire);
    if (state == kReady) return LauncherStart::Connected;
    if (state == kFailed) return LauncherStart::Failed;
    if (refused_) return LauncherStart::NoLauncher;
    // Once the pipes have closed, no hello can come any more.
    if (disconnected_) return LauncherStart::Failed;
    // Passing the deadline only ends the wait. The pipe threads keep running until the pipes are
    // closed or the connection is destroyed.
    if (std::chrono::steady_clock::now() >= deadline) return LauncherStart::Failed;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool LauncherConnection::BothOpen() { return readPipe_.IsOpen() && writePipe_.IsOpen(); }

// ---------------------------------------------------------------------------
// Connection states

void LauncherConnection::OnConnected() {
  // The exchange lets just one caller through, even if both pipe threads arrive together.
  if (connectedOnce_.exchange(true)) return;
  ByteBuffer hello;
  StartMessage(hello, kHello, 2, kHelloSecondWord);
  hello.WriteUInt16(kHelloVersion);
  // The state changes before the hello leaves: HandleMessage drops whatever arrives in
  // kDisconnected, so a quick reply could otherwise be lost.
  state_ = kHelloSent;
  Send(hello);
}

void LauncherConnection::OnOpenFailed() {
  // The request precedes the state change because Connect may return as soon as it sees kFailed,
  // and its caller should then find the request already made.
  host_.RequestClose();
  state_ = kFailed;
}

void LauncherConnection::OnOpenRefused() {
  // An unsafe pipe is not the launcher's: the client runs as if started without one.
  refused_ = true;
}

// When one pipe is lost the other is of no use, so both are stopped. A pipe already asked to stop
// is not closed a second time.
void LauncherConnection::HandleDisconnect() {
  if (!readPipe_.StopRequested()) readPipe_.Close(true);
  if (!writePipe_.StopRequested()) writePipe_.Close(true);
  OnDisconnected();
}

void LauncherConnection::OnDisconnected() {
  state_ = kDisconnected;
  // kDisconnected is also the initial state, so Connect needs this separate flag to tell closed
  // pipes from pipes that have not opened yet.
  disconnected_ = true;
  host_.RequestClose();
}

void LauncherConnection::CloseBoth() {
  // The flag is raised for the duration of both closes, so code running on the pipes can tell
  // through ClosingPipes that this side is closing them.
  closingPipes_ = true;
  readPipe_.Close(true);
  writePipe_.Close(true);
  closingPipes_ = false;
  if (!destroyed_) HandleDisconnect();
}

void LauncherConnection::Close() {
  SendSimple(kClosing);
  CloseBoth();
}

// ---------------------------------------------------------------------------
// Sending

void LauncherConnection::StartMessage(ByteBuffer& message, uint16_t type, uint64_t payloadSize, uint16_t second) {
  // The payload size must match what the caller writes next. The buffer holds the 4 header bytes
  // plus that payload, and the position is left at its start.
  message.Resize(4 + payloadSize);
  message.SetPosition(0);
  message.WriteUInt16(type);
  message.WriteUInt16(second);
}

void LauncherConnection::Send(const ByteBuffer& message) {
  if (message.Failed()) {
    DiagnosticReport(nullptr, __FILE__, __LINE__, "launcher message not sent: its size was miscounted");
    return;
  }
  // Position, not the buffer's size, gives the length, so the message must have been written from
  // front to back.
  writePipe_.TryWriteMessage(message.Data(), message.Position());
}

void LauncherConnection::SendSimple(uint16_t type) {
  ByteBuffer message;
  StartMessage(message, type, 0);
  Send(message);
}

void LauncherConnection::SendMessage(uint16_t type, const uint8_t* body, size_t length) {
  // The 4 header bytes count towards the pipe's body limit. A longer body is dropped without a
  // report.
  if (length > LauncherPipe::kMaxBody - 4) return;
  ByteBuffer message;
  StartMessage(message, type, length);
  message.WriteBytes(body, length);
  Send(message);
}

void LauncherConnection::SendMessageSignalSafe(uint16_t type, const uint8_t* body, size_t length) {
  constexpr size_t kHeader = 4;
  if (length > LauncherPipe::kSignalSafeBody - kHeader) return;
  // The stack buffer and plain byte loop avoid ByteBuffer and its allocation, which a signal
  // handler must not risk. Type 12 goes out as the header bytes 0, 12, 0, 1.
  uint8_t message[LauncherPipe::kSignalSafeBody];
  message[0] = static_cast<uint8_t>(type >> 8);  // type and second word, big-endian, as StartMessage writes them
  message[1] = static_cast<uint8_t>(type);
  message[2] = 0;
  message[3] = 1;
  for (size_t i = 0; i < length; ++i) message[kHeader + i] = body[i];
  writePipe_.WriteMessageSignalSafe(message, kHeader + length);
}

// The caller holds sendMutex_, which is not recursive, so this must not lock it again. The first
// value goes out even when it is 0, because lastProgress_ starts at -1.
void LauncherConnection::SendProgressLocked(float progress) {
  if (progress == lastProgress_) return;
  ByteBuffer message;
  StartMessage(message, kProgress, 4);
  uint32_t bits;
  // The float travels as its 32-bit pattern, written like any other word: 100.0 is sent as
  // 0x42C80000.
  std::memcpy(&bits, &progress, sizeof bits);
  message.WriteUInt32(bits);
  Send(message);
  lastProgress_ = progress;
}

void LauncherConnection::SendProgress(float progress) {
  std::lock_guard<std::mutex> lock(sendMutex_);
  SendProgressLocked(progress);
}

void LauncherConnection::SendGameState(bool inGame) {
  SendSimple(inGame ? kEnteredGame : kLeftGame);
  host_.OnGameStateSent(inGame);
}

void LauncherConnection::SendShutdownPhase(uint8_t phase) {
  std::lock_guard<std::mutex> lock(sendMutex_);
  // The stored phase starts at -1, outside the range of uint8_t, so the first phase is sent
  // whatever its value.
  if (phase == lastShutdownPhase_) return;
  ByteBuffer message;
  StartMessage(message, kShutdownPhase, 1);
  message.WriteUInt8(phase);
  Send(message);
  lastShutdownPhase_ = phase;
}

std::vector<LauncherConnection::MenuEntry> LauncherConnection::OnWindowShown() {
  {
    std::lock_guard<std::mutex> lock(sendMutex_);
    // Later calls return no entries, even if menu texts have arrived in the meantime. The two
    // mutexes are taken one after the other, never nested.
    if (windowShown_) return {};
    windowShown_ = true;
    SendSimple(kWindowShown);
  }
  std::lock_guard<std::mutex> lock(menuMutex_);
  if (menuTexts_[0].empty()) return {};
  // Items 1, 3, 4, then 2 (which closes the client).
  return {{menuTexts_[1], 0}, {menuTexts_[3], 1}, {menuTexts_[4], 2}, {menuTexts_[2], 3}};
}

std::string LauncherConnection::MenuTitle() {
  std::lock_guard<std::mutex> lock(menuMutex_);
  return menuTexts_[0];
}

void LauncherConnection::ChooseMenuItem(int index) {
  // The index is the entry's position in the list from OnWindowShown, not its text number: index 1
  // is text 3. Both places must change together.
  switch (index) {
    case 0:
      SendSimple(kMenuItem1);
      break;
    case 1:
      SendSimple(kMenuItem3);
      break;
    case 2:
      SendSimple(kMenuItem4);
      break;
    case 3:
      host_.RequestClose();
      break;
    default:
      break;
  }
}

void LauncherConnection::BuildPathPair(ByteBuffer& message, const std::string& from, const std::string& to) {
  // Each path counts one extra byte for its terminator: "/a" and "/bc" give a payload of 3 + 4 = 7
  // bytes.
  StartMessage(message, kMoveBegin, from.size() + 1 + to.size() + 1);
  WriteRaw(message, from);
  WriteRaw(message, to);
}

void LauncherConnection::BuildPathResult(ByteBuffer& message, uint16_t code, const std::string& from,
                                         const std::string& to) {
  StartMessage(message, kMoveResult, 2 + from.size() + 1 + to.size() + 1);
  message.WriteUInt16(code);
  WriteRaw(message, from);
  WriteRaw(message, to);
}

void LauncherConnection::SendFileMoveStarted(const std::string& oldPath, const std::string& newPath) {
  ByteBuffer message;
  BuildPathPair(message, oldPath, newPath);
  Send(message);
  ++requestCount_;
}

void LauncherConnection::SendFileMoveFinished(int code, const std::string& oldPath, const std::string& newPath) {
  ByteBuffer message;
  // The code is cut to 16 bits, so -1 arrives as 65535.
  BuildPathResult(message, static_cast<uint16_t>(code), oldPath, newPath);
  Send(message);
}

// ---------------------------------------------------------------------------
// Receiving

void LauncherConnection::HandleMessage(const std::vector<uint8_t>& body) {
  const int32_t state = state_.load();
  // Messages that arrive before the hello is sent, or after a failure or disconnect, are ignored.
  if (state != kHelloSent && state != kReady) return;
  ByteBuffer reader;
  reader.Resize(body.size());
  std::memcpy(reader.Data(), body.data(), body.size());
  reader.SetPosition(0);
  const uint16_t type = reader.ReadUInt16();
  const uint16_t second = reader.ReadUInt16();
  if (reader.Failed()) {
    Reject("shorter than its header");
    if (state == kHelloSent) {
      host_.RequestClose();
      CloseBoth();
    }
    return;
  }

  if (state == kHelloSent) {
    // The first message must be an acceptable hello reply; anything else ends the connection. A
    // reply with a non-zero verdict returns true, because HandleHelloReply has then already closed
    // the pipes.
    if (type != kHelloReply || !HandleHelloReply(reader, second)) {
      host_.RequestClose();
      CloseBoth();
    }
    return;
  }

  switch (type) {
    case kCloseRequest:
      closeRequested_ = true;
      host_.RequestClose();
      break;
    case kFolderChange: {
      std::string cache, user;
      bool present = false;
      if (!ReadFolders(reader, cache, user, present)) {
        Reject("folder change");
        break;
      }
      // A folder change without a payload is valid and changes nothing.
      if (!present) break;
      // The folders are shared with the main thread's stores: change them there.
      host_.RunOnMainThread([this, alive = std::weak_ptr<int>(alive_), cache, user] {
        if (!alive.expired()) ApplyFolders(cache, user, false);
      });
      break;
    }
    case kCountersRequest:
      host_.RunOnMainThread([this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired()) return;
        uint64_t first = 0, secondTotal = 0;
        host_.GetStoreTotals(first, secondTotal);
        ByteBuffer message;
        StartMessage(message, kCounters, 16);
        message.WriteUInt64(first);
        message.WriteUInt64(secondTotal);
        Send(message);
      });
      break;
    case kMenuTexts: {
      String texts[5];
      for (String& text : texts) reader.ReadGameString(text);  // Windows-1252 to UTF-8
      // All five texts are read before any is stored, so a short message leaves the previous menu
      // intact.
      if (reader.Failed()) {
        Reject("menu texts");
        break;
      }
      std::lock_guard<std::mutex> lock(menuMutex_);
      for (int i = 0; i < 5; ++i) menuTexts_[i].assign(texts[i].View());
      break;
    }
    case kRaiseWindow: {
      const uint8_t show = reader.ReadUInt8();
      if (reader.Failed()) {
        Reject("raise window");
        break;
      }
      host_.RunOnMainThread([this, alive = std::weak_ptr<int>(alive_), show] {
        if (alive.expired()) return;
        if (show != 0) host_.ShowWindow();
        host_.RaiseWindow();
      });
      break;
    }
    default:  // 10 and anything unknown
      break;
  }
}

bool LauncherConnection::ReadFolders(ByteBuffer& reader, std::string& cache, std::string& user, bool& present) {
  // No bytes left means the sender omitted the folders. Otherwise both strings are read, so a
  // sender that has more fields to follow must include two terminators even for empty paths.
  present = reader.Remaining() > 0;
  if (!present) return true;
  cache = ReadRaw(reader);  // paths pass as they are
  user = ReadRaw(reader);
  return !reader.Failed();
}

bool LauncherConnection::DecodeHelloReply(ByteBuffer& reader, uint16_t second, LauncherHelloReply& reply) {
  reply.verdict = ReadUInt64(reader);
  if (reader.Failed()) return false;
  // A refusal is complete with its verdict; the fields after it are left unread.
  if (reply.verdict != 0) return true;
  ReadFolders(reader, reply.cacheFolder, reply.userFolder, reply.foldersPresent);
  // Later fields are optional by length. A reply that ends after the verdict keeps peerVersion 1,
  // and so skips the window block below as well.
  if (reader.Remaining() > 0) {
    reply.peerVersion = reader.ReadUInt16();
    // The header's second word announces this extra byte. Reading it without that check would
    // shift the fields after it by one.
    if (second > 1) reply.graphicsDefaults = reader.ReadUInt8() == 1;
  }
  if (reply.peerVersion > 3) {
    LauncherWindowConfig& config = reply.config;
    const uint16_t flags = reader.ReadUInt16();
    if (flags & kTitleFlag) {
      config.title = ReadRaw(reader);
      config.titleSet = true;
    }
    if (flags & kPlacementFlag) {
      for (uint16_t& word : config.placement) word = reader.ReadUInt16();
      config.placementSet = true;
      config.width = reader.ReadUInt16();
      config.height = reader.ReadUInt16();
    }
    if (flags & kStateFlag) {
      const uint16_t length = reader.ReadUInt16();
      // The bytes are copied straight from the buffer, past the reader's own checks, so the length
      // is compared with what remains first. With 5 bytes left, a length of 6 marks the whole
      // reply as failed.
      if (!reader.Failed() && length <= reader.Remaining()) {
        const uint8_t* bytes = reader.Data() + reader.Position();
        config.stateBytes.assign(bytes, bytes + length);
        reader.SetPosition(reader.Position() + length);
      } else {
        reader.MarkFailed();
      }
    }
  }
  return !reader.Failed();
}

bool LauncherConnection::HandleHelloReply(ByteBuffer& reader, uint16_t second) {
  LauncherHelloReply reply;
  // Starting from the current configuration keeps values the reply does not mention. Changes stay
  // in this copy, so a malformed reply alters nothing.
  reply.config = windowConfig_;
  if (!DecodeHelloReply(reader, second, reply)) {
    Reject("malformed hello reply");
    return false;
  }
  if (reply.verdict != 0) {
    helloRejected_ = true;
    {
      std::lock_guard<std::mutex> lock(sendMutex_);
      // A refused client still reports full progress before the closing message, unless 100 was
      // the last value sent.
      if (lastProgress_ != kFinalProgress) SendProgressLocked(kFinalProgress);
    }
    SendSimple(kClosing);
    // The close request goes out before the pipes close: Connect returns as
    // soon as they are closed, and its caller must find the request queued.
    host_.RequestClose();
    CloseBoth();
    return true;
  }
  // The main thread is parked in Connect until the state is ready, so the
  // folders and the window configuration change here without a race.
  if (reply.foldersPresent) ApplyFolders(reply.cacheFolder, reply.userFolder, true);
  peerVersion_ = reply.peerVersion;
  if (reply.graphicsDefaults) graphicsDefaults_ = true;
  windowConfig_ = std::move(reply.config);
  // This must stay the last write: it releases Connect, and the main thread may read the window
  // configuration from then on.
  state_.store(kReady, std::memory_order_release);
  return true;
}

void LauncherConnection::ApplyFolders(const std::string& cache, const std::string& user, bool suppressNotices) {
  // The count restarts so that it covers the file moves announced during this folder change. The
  // begin and end notices enclose ChangeFolders, except during the hello, where they are
  // suppressed.
  requestCount_ = 0;
  if (!suppressNotices) SendSimple(kFolderChangeBegin);
  host_.ChangeFolders(cache, user);
  if (!suppressNotices) SendSimple(kFolderChangeEnd);
}

}  // namespace hlx
