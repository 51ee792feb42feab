/*
 * Hands each file-move report on to LauncherConnection's own send, with the destructor giving up
 * the reporter slot.
 */
#include "app/ClientLauncherConnection.h"

#include <utility>

namespace hlx {

ClientLauncherConnection::ClientLauncherConnection(LauncherHost& host, uint64_t launcherId, std::string folder)
    : LauncherConnection(host, launcherId, std::move(folder)) {
  FileMoveReporter::Install(this);
}

ClientLauncherConnection::~ClientLauncherConnection() {
  // A reporter installed later by someone else stays in place.
  if (FileMoveReporter::Current() == this) FileMoveReporter::Install(nullptr);
}

void ClientLauncherConnection::SendFileMoveStarted(const std::string& oldPath, const std::string& newPath) {
  // The qualified name is needed: a plain call would enter this override again without end.
  LauncherConnection::SendFileMoveStarted(oldPath, newPath);
}

void ClientLauncherConnection::SendFileMoveFinished(int code, const std::string& oldPath,
                                                    const std::string& newPath) {
  LauncherConnection::SendFileMoveFinished(code, oldPath, newPath);
}

}  // namespace hlx
