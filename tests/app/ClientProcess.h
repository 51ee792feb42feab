// ClientProcess: the built hlxclient started as a launcher starts it, for the
// end-to-end tests and the boot benchmark. It runs with its own HOME, its
// standard output read line by line through a pipe; Stop sends SIGTERM (what
// a desktop session's close does) and answers whether the client ended with
// status 0. The destructor kills a client that is still running.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace hlx::test {

class ClientProcess {
 public:
  ClientProcess() = default;
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;
  ~ClientProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  bool Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& home) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> rawArgs;
    for (std::string& a : argv) rawArgs.push_back(a.data());
    rawArgs.push_back(nullptr);
    // The variables set below replace the test process's own: the C library
    // reads the first of two entries of a name, so an inherited one would win.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "LSAN_OPTIONS=", 13) != 0 &&
          std::strncmp(*e, "SDL_AUDIODRIVER=", 16) != 0) {
        env.emplace_back(*e);
      }
    }
    env.push_back("HOME=" + home);
    env.push_back("SDL_AUDIODRIVER=dummy");
    // A sanitizer build's leak check ignores what the system libraries keep.
    env.push_back("LSAN_OPTIONS=suppressions=" + std::string(HLX_SOURCE_DIR) + "/tests/app/hlxclient-leaks.supp");
    std::vector<char*> rawEnv;
    for (std::string& e : env) rawEnv.push_back(e.data());
    rawEnv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, rawArgs.data(), rawEnv.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      pid_ = -1;
      close(fds[0]);
      return false;
    }
    out_ = fds[0];
    return true;
  }

  // True once a line of the output (read before or now) holds `text`; reads
  // until then, the end of the output or the time limit. Every line read is
  // kept in Output().
  bool WaitForLine(const std::string& text, int seconds) {
    // Lines read after an earlier match wait in the partial buffer.
    for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
      lines_.push_back(partial_.substr(0, end));
      partial_.erase(0, end + 1);
    }
    for (const std::string& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline && out_ >= 0) {
      pollfd p = {out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      partial_.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        lines_.push_back(partial_.substr(0, end));
        partial_.erase(0, end + 1);
        if (lines_.back().find(text) != std::string::npos) return true;
      }
    }
    return false;
  }

  // SIGTERM, then waits; true when the client ended by itself with status 0.
  bool Stop(int seconds = 60) {
    if (pid_ <= 0) return exitedCleanly_;
    kill(pid_, SIGTERM);
    return Wait(seconds);
  }
  // Waits for the client to end by itself.
  bool Wait(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (pid_ > 0) {
      Drain();
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        // What it wrote as it ended (a sanitizer's report among it) is read
        // too, for the failure messages that show the output.
        Drain();
        pid_ = -1;
        exitedCleanly_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return exitedCleanly_;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      usleep(10000);
    }
    return exitedCleanly_;
  }

  // Reads what is there without waiting.
  void Drain() {
    for (;;) {
      pollfd p = {out_, POLLIN, 0};
      if (out_ < 0 || poll(&p, 1, 0) <= 0) return;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return;
      partial_.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        lines_.push_back(partial_.substr(0, end));
        partial_.erase(0, end + 1);
      }
    }
  }

  std::string Output() const {
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all + partial_;
  }
  int ExitStatus() const { return exitStatus_; }
  pid_t Pid() const { return pid_; }  // -1 once it has ended

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
  bool exitedCleanly_ = false;
  int exitStatus_ = 0;
};

}  // namespace hlx::test
