// LauncherConnection: the client's link to the game's launcher over a pair
// of named pipes that the launcher created.
//
// The launcher passes an identifier; the pipes are "/tmp/" +
// "TB2LauncherConnection_<ID in upper-case hex>" + "_o" (read) and "_i"
// (write). Connect starts one thread per pipe, sends the hello once both are
// open and waits for the launcher's reply. Afterwards the client reports
// progress, window and game events, and obeys the launcher's requests.
//
// Message body: two big-endian 16-bit words, type and a second word (1; 4 in
// the hello), then the big-endian payload; with a peer protocol of 2 or less
// the header is one type byte.
//
// Owned by the client application (its init step creates it); the
// application must outlive it, and must not destroy it from one of its
// callbacks. The disk cache's file moves reach the launcher through
// SendFileMoveStarted / SendFileMoveFinished, which the application offers the
// cache while the connection lives; folder changes go to the host.
//
// Threads: the pipe threads read and handle messages; sends come from any
// thread. Window and SDL actions, folder changes after start-up and the
// store-size answer are handed to the main thread through the host. The send
// state (last progress, last shutdown phase, window shown) is guarded by
// sendMutex_, the menu texts by menuMutex_; the state word and flags are
// atomics. The window configuration is written by the hello reply before the
// state becomes ready and read by the main thread only after that.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/LauncherPipe.h"

namespace hlx {

class ByteBuffer;

// What the connection asks of the application.
class LauncherHost {
 public:
  virtual ~LauncherHost() = default;
  // Any thread, without blocking: the application should close.
  virtual void RequestClose() = 0;
  // Any thread: runs the task on the main thread (at once when called there).
  virtual void RunOnMainThread(std::function<void()> task) = 0;
  // Main thread only.
  virtual void ShowWindow() = 0;
  virtual void RaiseWindow() = 0;
  // The disk cache's byte totals: stores of the first kind plus the update
  // data store, and stores of the second kind.
  virtual void GetStoreTotals(uint64_t& first, uint64_t& second) = 0;
  // After messages 4 and 5: the window keeps the opposite of inGame.
  virtual void OnGameStateSent(bool inGame) = 0;
  // The launcher moves the cache and user folders; an empty text leaves its
  // folder as it is. On a pipe thread while Connect waits for the hello
  // reply (the main thread is parked), on the main thread afterwards.
  virtual void ChangeFolders(const std::string& cacheFolder, const std::string& userFolder) = 0;
};

// The start-up window configuration; the launcher's hello reply may change it.
struct LauncherWindowConfig {
  int32_t width = 0;
  int32_t height = 0;
  std::string title;
  bool titleSet = false;
  uint16_t placement[4] = {};  // minimum width and height and the two values after them
  bool placementSet = false;    // the reply carried the placement words
  std::vector<uint8_t> stateBytes;
};

// The launcher's answer to the hello, read whole before any of it is applied.
struct LauncherHelloReply {
  uint64_t verdict = 0;
  bool foldersPresent = false;
  std::string cacheFolder;
  std::string userFolder;
  int32_t peerVersion = 1;  // when the reply names none
  bool graphicsDefaults = false;
  LauncherWindowConfig config;  // the caller's configuration with the reply's changes
};

enum class LauncherStart {
  NoLauncher,  // no identifier, or the pipes were refused: run without a launcher
  Connected,
  Failed,      // a pipe could not be opened, or no accepted hello: start-up fails
};

class LauncherConnection {
 public:
  static constexpr const char* kConnectionName = "TB2LauncherConnection";
  static constexpr const char* kPipeFolder = "/tmp/";
  static constexpr int32_t kProtocolVersion = 4;
  static constexpr std::chrono::milliseconds kHelloTimeout{20000};

  enum State : int32_t { kDisconnected = 0, kHelloSent = 1, kReady = 2, kFailed = 3 };

  // Messages from the client.
  enum Outgoing : uint16_t {
    kHello = 0,
    kWindowShown = 3,
    kEnteredGame = 4,
    kLeftGame = 5,
    kClosing = 12,
    kProgress = 13,
    kFolderChangeBegin = 16,
    kMoveBegin = 17,
    kMoveResult = 18,
    kFolderChangeEnd = 19,
    kCounters = 21,
    kShutdownPhase = 22,
    kMenuItem1 = 27,
    kMenuItem3 = 29,
    kMenuItem4 = 30,
    kCloseHandOff = 32,  // the user closed the window: the launcher decides
  };
  // Messages from the launcher.
  enum Incoming : uint16_t {
    kHelloReply = 1,
    kSkip = 10,
    kCloseRequest = 11,
    kFolderChange = 14,
    kCountersRequest = 20,
    kMenuTexts = 28,
    kRaiseWindow = 31,
  };

  // Reads a hello reply's payload (after the header, whose second word is
  // given); `reply.config` starts as the configuration to change. False when
  // the payload is malformed; with a non-zero verdict nothing after it is read.
  static bool DecodeHelloReply(ByteBuffer& reader, uint16_t second, LauncherHelloReply& reply);

  // One entry of the launcher menu the window shows; ChooseMenuItem(index) acts on it.
  struct MenuEntry {
    std::string label;
    int index;
  };

  LauncherConnection(LauncherHost& host, uint64_t launcherId, std::string folder = kPipeFolder);
  virtual ~LauncherConnection();
  LauncherConnection(const LauncherConnection&) = delete;
  LauncherConnection& operator=(const LauncherConnection&) = delete;

  // "TB2LauncherConnection_1A2B" for identifier 0x1A2B.
  static std::string ConnectionName(uint64_t launcherId);

  // Starts both pipe threads and waits until the hello is answered, a pipe
  // fails or is refused, the pipes close, or the time-out passes. Called once.
  LauncherStart Connect(std::chrono::milliseconds timeout = kHelloTimeout);

  const std::string& ReadPipePath() const { return readPipe_.Path(); }
  const std::string& WritePipePath() const { return writePipe_.Path(); }
  State GetState() const { return static_cast<State>(state_.load()); }
  int32_t PeerVersion() const { return peerVersion_.load(); }
  bool HelloRejected() const { return helloRejected_.load(); }
  // The launcher has asked the client to close (message 11).
  bool CloseRequested() const { return closeRequested_.load(); }
  bool GraphicsDefaultsRequested() const { return graphicsDefaults_.load(); }
  // Set before Connect; read after Connect answered Connected.
  LauncherWindowConfig& WindowConfig() { return windowConfig_; }

  // Sends.
  void SendProgress(float progress);
  void SendGameState(bool inGame);
  void SendShutdownPhase(uint8_t phase);
  // Message 3, once per connection; answers the launcher menu to show
  // (empty without a menu title).
  std::vector<MenuEntry> OnWindowShown();
  void ChooseMenuItem(int index);
  std::string MenuTitle();
  // Message 12, then both pipes closed.
  void Close();
  // One message of any type with a ready body (the window's placement, the fatal-error report).
  void SendMessage(uint16_t type, const uint8_t* body, size_t length);
  // The same from a crash handler: no lock, no allocation, one write.
  void SendMessageSignalSafe(uint16_t type, const uint8_t* body, size_t length);
  // Message bodies built into the caller's buffer, sent with Send.
  void BuildPathPair(ByteBuffer& message, const std::string& from, const std::string& to);
  void BuildPathResult(ByteBuffer& message, uint16_t code, const std::string& from, const std::string& to);
  void Send(const ByteBuffer& message);

  void ResetRequestCount() { requestCount_ = 0; }
  int32_t GetRequestCount() const { return requestCount_.load(); }
  int32_t GetAnswerCount() const { return answerCount_.load(); }
  bool HasPendingRequests() const { return requestCount_ > 0 && answerCount_ < requestCount_; }

  // The disk cache moving its files (any thread).
  void SendFileMoveStarted(const std::string& oldPath, const std::string& newPath);
  void SendFileMoveFinished(int code, const std::string& oldPath, const std::string& newPath);

  // Called by the pipes, on their threads.
  void OnConnected();
  void OnOpenFailed();
  void OnOpenRefused();
  void HandleDisconnect();
  void HandleMessage(const std::vector<uint8_t>& body);
  bool BothOpen();
  bool Destroyed() const { return destroyed_.load(); }
  bool ClosingPipes() const { return closingPipes_.load(); }

 private:
  void OnDisconnected();
  void CloseBoth();
  void StartMessage(ByteBuffer& message, uint16_t type, uint64_t payloadSize, uint16_t second = 1);
  void SendSimple(uint16_t type);
  void SendProgressLocked(float progress);
  bool HandleHelloReply(ByteBuffer& reader, uint16_t second);
  // Reads the two folder strings (when any bytes remain) and applies them;
  // false when the strings are malformed.
  static bool ReadFolders(ByteBuffer& reader, std::string& cache, std::string& user, bool& present);
  void ApplyFolders(const std::string& cache, const std::string& user, bool suppressNotices);

  LauncherHost& host_;
  LauncherPipe readPipe_;
  LauncherPipe writePipe_;
  std::atomic<bool> closingPipes_{false};
  std::atomic<bool> destroyed_{false};
  std::atomic<int32_t> requestCount_{0};
  std::atomic<int32_t> answerCount_{0};
  std::atomic<int32_t> state_{kDisconnected};
  std::atomic<bool> connectedOnce_{false};  // the hello goes out once, whichever pipe opens second
  std::atomic<bool> refused_{false};
  std::atomic<bool> disconnected_{false};   // the pipes closed after opening
  std::atomic<int32_t> peerVersion_{1};
  std::atomic<bool> helloRejected_{false};
  std::atomic<bool> closeRequested_{false};
  std::atomic<bool> graphicsDefaults_{false};
  bool started_ = false;  // main thread

  std::mutex sendMutex_;  // guards the three fields below and orders whole messages
  bool windowShown_ = false;
  float lastProgress_ = -1.0f;
  int32_t lastShutdownPhase_ = -1;

  std::mutex menuMutex_;  // guards menuTexts_
  std::string menuTexts_[5];  // title, items 1 to 4

  LauncherWindowConfig windowConfig_;

  // Tasks handed to the main thread hold it weakly and do nothing once the
  // connection is gone (both run on the main thread, so the check is enough).
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace hlx
