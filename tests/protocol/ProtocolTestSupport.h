// Helpers of the protocol tests: a loopback server socket that the test
// writes raw server bytes into, a ProtocolHost that records the client
// states, and a decoder set wired to two real connections.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "net/Connection.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "protocol/ProtocolHost.h"

namespace hlx::test {

class LoopbackServer {
 public:
  LoopbackServer() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 4);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~LoopbackServer() {
    CloseClient();
    close(listener);
  }
  // Connects the connection and accepts its socket.
  bool Connect(Connection& connection) {
    connection.Connect("127.0.0.1", port);
    client = accept(listener, nullptr, nullptr);
    return client >= 0 && connection.IsConnected();
  }
  void Send(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  // Everything the client sent so far (non-blocking).
  std::vector<uint8_t> Received() {
    std::vector<uint8_t> out;
    uint8_t chunk[4096];
    for (;;) {
      const ssize_t n = recv(client, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n <= 0) break;
      out.insert(out.end(), chunk, chunk + n);
    }
    return out;
  }
  void CloseClient() {
    if (client >= 0) close(client);
    client = -1;
  }

  int listener = -1;
  int client = -1;
  uint16_t port = 0;
};

// Waits (bounded) until the connection has at least n bytes readable.
inline bool WaitAvailable(Connection& connection, uint64_t n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (connection.Available() < n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class RecordingHost final : public ProtocolHost {
 public:
  int32_t CurrentClientState() override { return state; }
  void SetClientState(int32_t newState) override {
    const int32_t old = state;
    if (decoders != nullptr) decoders->OnStateChange(old, newState);
    state = newState;
    states.push_back(newState);
  }
  bool ScriptsWaiting() override { return scriptsWaiting; }
  bool LobbySessionActive() override { return lobbySession; }
  bool LoginInProgress() override { return loginInProgress; }
  void KeepLocalPlayerName(const std::string& name) override { keptNames.push_back(name); }
  std::vector<std::string> keptNames;  // the local player's names, in order

  int32_t state = ClientStates::kInGame;
  bool scriptsWaiting = false;
  bool lobbySession = false;
  bool loginInProgress = false;
  std::vector<int32_t> states;
  PacketDecoderSet* decoders = nullptr;
};

struct DecoderFixture {
  DecoderFixture() { host.decoders = &decoders; }
  RecordingHost host;
  ProtocolClient client{host};
  Connection game;
  Connection lobby;
  PacketDecoderSet decoders{client, game, lobby};
};

}  // namespace hlx::test
