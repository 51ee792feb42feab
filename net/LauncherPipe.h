// LauncherPipe: one direction of the launcher link, a named pipe (FIFO) that
// the launcher created, with the thread that opens it and, for the read end,
// reads its frames.
//
// A frame is a 16-bit body length in the machine's byte order followed by
// the body. The read end accumulates a frame across reads; the write end
// writes each frame with one write call.
//
// The pipe belongs to its LauncherConnection (embedded in it) and calls back
// into it from its thread. Only a FIFO that is owned by this user, has mode
// 0600 and is not reached through a symbolic link is used; anything else is
// refused. Threads: the descriptor is guarded by the pipe's mutex (held
// across one poll-and-read or one write, never while calling back); the
// flags are atomics.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hlx {

class LauncherConnection;

enum class LauncherPipeOpen { Opened, Refused, Failed };

class LauncherPipe {
 public:
  static constexpr uint8_t kRead = 0;   // the launcher's output, suffix "_o"
  static constexpr uint8_t kWrite = 1;  // the launcher's input, suffix "_i"
  static constexpr size_t kMaxBody = 65535;

  LauncherPipe(LauncherConnection& owner, uint8_t direction) : owner_(owner), direction_(direction) {}
  ~LauncherPipe();
  LauncherPipe(const LauncherPipe&) = delete;
  LauncherPipe& operator=(const LauncherPipe&) = delete;

  // folder ends with "/"; the path is folder + name + the direction's suffix.
  void SetName(const std::string& folder, const std::string& name);
  const std::string& Path() const { return path_; }

  // Starts the pipe's thread (once).
  void Start();
  // Client side: the read end opens without waiting, the write end waits
  // until the launcher has opened its side (or a stop is requested).
  LauncherPipeOpen Open();
  // False when reading must stop; true otherwise, with `message` empty when
  // no whole frame was available.
  bool ReadMessage(std::vector<uint8_t>& message);
  // One frame around the body; false (after closing the pipe) when it could
  // not be written whole.
  bool WriteMessage(const uint8_t* body, size_t length);
  // Does nothing and answers false while the pipe is closed.
  bool TryWriteMessage(const uint8_t* body, size_t length);
  // For a crash handler: one frame from the caller's bytes with one write
  // call, taking no lock and allocating nothing (async-signal-safe). A body
  // above kSignalSafeBody is not sent.
  static constexpr size_t kSignalSafeBody = 64;
  bool WriteMessageSignalSafe(const uint8_t* body, size_t length);
  // Closes the descriptor. A pipe that was open and closes without a stop
  // (a read or write error) tells its connection it was disconnected.
  void Close(bool stop);
  // Waits for the thread to end; a thread that joins itself is detached.
  void Join();

  bool IsOpen();
  bool StopRequested() const { return stopRequested_.load(); }
  bool ThreadRunning() const { return threadRunning_.load(); }

 private:
  void ThreadMain();
  void ReadLoop();
  LauncherPipeOpen Accept(int fd);  // the ownership and mode check

  LauncherConnection& owner_;
  const uint8_t direction_;
  std::string path_;
  std::thread thread_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> threadRunning_{false};
  std::atomic<bool> dataSeen_{false};  // input seen once: a later hang-up is read to its end

  std::mutex mutex_;  // guards fd_ and the frame being read
  int fd_ = -1;
  std::atomic<int> signalFd_{-1};  // fd_ as the crash handler may read it without the mutex
  std::vector<uint8_t> frame_;  // the frame read so far: length bytes, then body
  size_t filled_ = 0;

  std::mutex sleepMutex_;  // with wake_: lets Close end the read loop's idle wait
  std::condition_variable wake_;
};

}  // namespace hlx
