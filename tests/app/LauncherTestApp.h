// LauncherTestApp: a client application whose launcher pipes live in a
// test's own folder, where the fake launcher of tools/fake_launcher listens;
// LauncherSession: that folder, a private HOME and the launcher for one test;
// and the helper that picks the client's messages out of the launcher's log.
#pragma once

#include <SDL2/SDL.h>
#include <json/json.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/ClientApplication.h"
#include "core/threads/ThreadPool.h"
#include "tests/net/TestPeer.h"
#include "tests/support/StoreTestSupport.h"

namespace hlx::test {

class LauncherTestApp : public ClientApplication {
 public:
  LauncherTestApp(SteadyClock& clock, std::string folder) : ClientApplication(clock), folder_(std::move(folder)) {}

 protected:
  std::string LauncherPipeFolder() const override { return folder_ + "/"; }

 private:
  std::string folder_;
};

// A new folder under the temporary folder; empty when it cannot be made.
inline std::string MakeTempDir(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

// A message of the given type that the launcher received from the client.
inline bool FromClient(const Json::Value& record, int type) {
  return record["event"] == "message" && record["dir"] == "from_client" && record["type"] == type;
}

// One test's launcher: HOME and the pipe folder in new temporary folders,
// the fake launcher listening there under `id`, SDL initialised and a
// one-worker thread pool for the application. The destructor stops the pool
// and the launcher, removes both folders and puts HOME back.
class LauncherSession {
 public:
  explicit LauncherSession(std::string id) : id(std::move(id)) {}
  ~LauncherSession() {
    if (started) pool.Stop();
    launcher.Stop();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    if (!home.empty()) std::filesystem::remove_all(home, ignored);
    homeSwitch.Restore();
  }

  bool Start() {
    home = MakeTempDir("launcher-home");  // the hello and the client's stores live under HOME
    folder = MakeTempDir("launcher-pipes");
    if (home.empty() || folder.empty()) return false;
    homeSwitch.Switch(home);
    std::vector<std::string> args = {"--dir", folder, "--id", id};
    args.insert(args.end(), launcherArgs.begin(), launcherArgs.end());
    if (!launcher.Start("fake_launcher/fake_launcher.py", args)) return false;
    if (SDL_Init(0) != 0) return false;
    pool.Start(1);
    started = true;
    return true;
  }

  // Initialises the application as this launcher starts it.
  bool Init(ClientApplication& app) {
    app.SetThreadPool(pool);
    InitParams params;
    params.arguments = {"hlxclient", "launcher", id};
    return app.Init(params) && app.Launcher() != nullptr;
  }

  std::string id;
  std::vector<std::string> launcherArgs;  // more arguments for the fake launcher (its --hello, say)
  std::string home;
  std::string folder;
  TestPeer launcher;
  ThreadPool pool;

 private:
  SwitchedHome homeSwitch;
  bool started = false;
};

}  // namespace hlx::test
