// Helpers of the login tests: which of the lobby peer's two ports each of
// the client's connections reached, in the order the client connected.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "net/Connection.h"
#include "net/Socket.h"
#include "tests/net/TestPeer.h"

namespace hlx::test {

// The local port of the connection's socket, 0 without one: each new
// connection has its own.
inline int LocalPort(const Connection& connection) {
  if (!connection.IsConnected()) return 0;
  sockaddr_in local = {};
  socklen_t length = sizeof local;
  if (getsockname(connection.GetSocket()->Handle().fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

// The peer's port names ("a", "b") of the client's connections, in the order the client made them.
inline std::vector<std::string> PortsInConnectOrder(const TestPeer& peer, const std::vector<int>& localPorts) {
  std::vector<std::string> names;
  peer.WaitForRecord([&](const Json::Value&) {
    names.clear();
    const std::vector<Json::Value> records = peer.Records();
    for (int local : localPorts) {
      for (const Json::Value& r : records) {
        if (r["event"] == "accept" && r["client_port"].asInt() == local) names.push_back(r["port"].asString());
      }
    }
    return names.size() >= localPorts.size();
  });
  return names;
}

}  // namespace hlx::test
