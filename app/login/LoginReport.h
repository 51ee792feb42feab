// LoginReport: the words the client uses for what happens to a login --
// the reply codes a login ends with and the stages that ran out of time.
//
// The reply table lists every code the login controller acts on or records
// itself; a code outside it (a server speaking another protocol, or bytes
// that are no answer at all) is reported as an unexpected answer instead of
// as if it were a reply the client understood. The stage table says what
// each numbered login stage waits for. Both are one list each, read by the
// console lines and the login screen's status alike.
//
// Plain functions over constant tables; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace hlx {

// A login stage that gave up waiting: which login, where, how long it
// waited, and what comes next. Filled by the login controller when it
// resets the connection for a time-out or a failed connect.
struct LoginStall {
  int32_t kind = 0;          // LoginController::kLobbyLogin or kWorldLogin
  int32_t stage = 0;         // the stage that waited
  int32_t waitedSeconds = 0;
  bool refused = false;      // the connect itself failed (no time-out)
  std::string host;
  uint16_t port = 0;         // the port that did not answer
  uint16_t nextPort = 0;     // the port of the next attempt
  int32_t attempt = 1;       // 1-based, of attempts
  int32_t attempts = 4;
  bool givingUp = false;     // no attempt follows
};

// Whether the login controller knows the code (a server reply it acts on,
// or a code it records itself).
bool IsKnownLoginReply(int32_t code);
// "reply N (what it means)" for a known code; "an unexpected answer (N)"
// for any other.
std::string DescribeLoginReply(int32_t code);
// What a stage waits for, as the end of "no ... in time"; a stage the table
// lacks is "stage N".
std::string DescribeLoginStage(int32_t stage);
// One line for the console and the login screen, e.g. "lobby login to
// 127.0.0.1:43594: no answer to the handshake within 10 s (stage 30);
// trying again on port 443 (attempt 2 of 4)".
std::string DescribeLoginStall(const LoginStall& stall);

}  // namespace hlx
