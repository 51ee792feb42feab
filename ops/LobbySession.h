// LobbySession: the lobby requests' state between the login screen and a
// world: the cipher key of the enciphered requests, the session stage, and
// the reply codes (-2 no request made, -3 waiting, else the server's code).
//
// One record, read and written in place: the lobby connection's stage
// machine keeps its stage, session key and connect reply here, and the
// scripts read the same record through their game-state hosts, so neither
// side ever holds a copy. The request replies are the protocol client's
// lobby status, which the server's status packets write (a session made
// without one keeps its own). Owned by the lobby connection's stage
// machine, which calls OnStateChange; main thread only.
#pragma once

#include <cstdint>

#include "core/text/String.h"
#include "protocol/ProtocolClient.h"

namespace hlx {

class ByteBuffer;

struct LobbySession {
  static constexpr int32_t kStageReady = 30;
  static constexpr int32_t kStageOpening = 10;
  static constexpr int32_t kNoRequest = -2;
  static constexpr int32_t kWaiting = -3;
  // The requests' replies in the lobby status: packets 37, 28, 43 and 119.
  static constexpr int32_t kFormReply = 0;
  static constexpr int32_t kTextCheckReply = 1;
  static constexpr int32_t kTextQueryReply = 2;
  static constexpr int32_t kMessageReply = 3;

  uint32_t xteaKey[4] = {0, 0, 0, 0};
  int32_t stage = 0;
  int32_t connectReply = kNoRequest;
  bool sessionFlag = false;

  // A session with its own replies.
  LobbySession() = default;
  // A session whose replies are `replies` (the protocol client's lobby status).
  explicit LobbySession(LobbyStatus& replies) : status_(&replies) {}
  LobbySession(const LobbySession&) = delete;
  LobbySession& operator=(const LobbySession&) = delete;

  LobbyStatus& Replies() { return status_ != nullptr ? *status_ : ownStatus_; }
  int32_t& Reply(int32_t which) { return Replies().values[which]; }
  // The text that comes with the message reply.
  String& MessageText() { return Replies().statusText; }
  // Entering state 23 opens a session (stage 10, the connect reply waiting,
  // no request made); entering the login screen (10) ends it (stage 0).
  void OnStateChange(int32_t oldState, int32_t newState);

 private:
  LobbyStatus* status_ = nullptr;
  LobbyStatus ownStatus_;
};

}  // namespace hlx
