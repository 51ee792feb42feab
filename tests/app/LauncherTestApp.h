// LauncherTestApp: a client application whose launcher pipes live in a
// test's own folder, where the fake launcher of tools/fake_launcher listens,
// and the helpers the launcher tests share to make that folder and to pick
// the client's messages out of the launcher's log.
#pragma once

#include <json/json.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>

#include "app/ClientApplication.h"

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

}  // namespace hlx::test
