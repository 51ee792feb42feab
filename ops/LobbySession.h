// LobbySession: the lobby requests' state between the login screen and a
// world: the cipher key of the enciphered requests, the session stage, and
// the reply codes (-2 no request made, -3 waiting, else the server's code).
//
// The lobby connection code fills the key, the stage and the connect reply;
// the reply decoders fill the request replies. Owned by the application;
// main thread only.
#pragma once

#include <cstdint>

#include "core/text/String.h"

namespace hlx {

class ByteBuffer;

struct LobbySession {
  static constexpr int32_t kStageReady = 30;
  static constexpr int32_t kNoRequest = -2;
  static constexpr int32_t kWaiting = -3;

  uint32_t xteaKey[4] = {0, 0, 0, 0};
  int32_t stage = 0;
  int32_t connectReply = kNoRequest;
  int32_t formReply = kNoRequest;
  int32_t textCheckReply = kNoRequest;
  int32_t textQueryReply = kNoRequest;
  int32_t messageReply = kNoRequest;
  String messageText;
  bool sessionFlag = false;
};

// Enciphers in place, 32 rounds, every whole 8-byte block of [from, to) as
// two big-endian words.
void XteaEncipher(uint8_t* from, uint8_t* to, const uint32_t key[4]);

}  // namespace hlx
