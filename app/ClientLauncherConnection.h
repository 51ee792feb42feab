// ClientLauncherConnection: the client's launcher connection, which also
// carries the disk cache's file moves to the launcher.
//
// While it lives it is the cache's FileMoveReporter: it installs itself when
// constructed and clears the slot before the connection below it is torn
// down, so a store never reports to a connection that is going away. Owned
// by the client application like the plain connection; the reports come on
// the stores' worker threads and use the connection's locked sends.
#pragma once

#include <cstdint>
#include <string>

#include "cache/FolderListener.h"
#include "net/LauncherConnection.h"

namespace hlx {

class ClientLauncherConnection : public LauncherConnection, public FileMoveReporter {
 public:
  ClientLauncherConnection(LauncherHost& host, uint64_t launcherId, std::string folder = kPipeFolder);
  ~ClientLauncherConnection() override;

  void SendFileMoveStarted(const std::string& oldPath, const std::string& newPath) override;
  void SendFileMoveFinished(int code, const std::string& oldPath, const std::string& newPath) override;
};

}  // namespace hlx
