#include "app/login/LoginReport.h"

#include "app/login/LoginController.h"

namespace hlx {

namespace {

struct Entry {
  int32_t number;
  const char* text;
};

// Every code the login controller acts on or records itself, with what the
// client takes it to mean.
constexpr Entry kReplies[] = {
    {-5, "no answer in time, or the token request failed"},
    {-3, "no answer yet"},
    {-2, "no login"},
    {-1, "the token service failed"},
    {1, "the server waits for the player to continue"},
    {2, "logged in"},
    {3, "no account name and password, ticket or token"},
    {15, "entered the world"},
    {21, "the server asks to wait before logging in again"},
    {22, "the connection was lost or could not send"},
    {23, "the server asked to try again"},
    {29, "refused, with a reason"},
    {35, "a ticket login is needed, or the ticket was refused"},
    {42, "waiting in the queue"},
    {45, "refused, with a reason and a value"},
    {49, "the lobby asks to wait"},
    {52, "the server opened a web page"},
    {53, "refused, with a value"},
    {63, "the server granted a token"},
    {64, "the sign-in token was revoked"},
    {65, "the sign-in token was revoked"},
    {1401, "no usable sign-in token"},
    {1402, "the token service refused the token"},
    {1403, "the token service refused the token"},
    {1404, "the token service refused the token"},
    {1405, "the token service refused the token"},
    {1406, "the token service refused the token"},
    {1407, "the token service answered with a notice"},
};

// What each stage of a login waits for.
constexpr Entry kStages[] = {
    {10, "connection"},
    {15, "connection"},
    {30, "answer to the handshake"},
    {40, "length of the ticket page"},
    {50, "ticket page"},
    {60, "word that the ticket page is done"},
    {70, "ticket"},
    {80, "loaded archives for the login block"},
    {90, "answer to the login"},
    {96, "answer to the login"},
    {110, "sent acknowledgement"},
    {120, "hop wait"},
    {130, "second answer"},
    {136, "second answer"},
    {140, "length of the login-success block"},
    {150, "login-success block"},
    {190, "rest of the answer"},
    {200, "world-entry data"},
    {210, "queue position"},
    {220, "length of the page address"},
    {230, "page address"},
    {250, "length of a client-variable chunk"},
    {260, "client-variable chunk"},
    {270, "client-variable chunk"},
    {280, "sent ticket login"},
    {290, "answer from the token service"},
    {300, "length of the token grant"},
    {310, "token grant"},
};

template <size_t N>
const char* Find(const Entry (&table)[N], int32_t number) {
  for (const Entry& entry : table) {
    if (entry.number == number) return entry.text;
  }
  return nullptr;
}

}  // namespace

bool IsKnownLoginReply(int32_t code) { return Find(kReplies, code) != nullptr; }

std::string DescribeLoginReply(int32_t code) {
  const char* text = Find(kReplies, code);
  if (text == nullptr) return "an unexpected answer (" + std::to_string(code) + ")";
  return "reply " + std::to_string(code) + ": " + text;
}

std::string DescribeLoginStage(int32_t stage) {
  const char* text = Find(kStages, stage);
  return text != nullptr ? text : "stage " + std::to_string(stage);
}

std::string DescribeLoginStall(const LoginStall& stall) {
  std::string line = stall.kind == LoginController::kLobbyLogin ? "lobby login to " : "world login to ";
  line += stall.host + ":" + std::to_string(stall.port) + ": ";
  if (stall.refused) {
    line += "could not connect";
  } else {
    line += "no " + DescribeLoginStage(stall.stage) + " within " + std::to_string(stall.waitedSeconds) + " s";
  }
  line += " (stage " + std::to_string(stall.stage) + "); ";
  if (stall.givingUp) {
    line += "giving up after " + std::to_string(stall.attempts) + " attempts";
  } else {
    line += "trying again on port " + std::to_string(stall.nextPort) + " (attempt " +
            std::to_string(stall.attempt + 1) + " of " + std::to_string(stall.attempts) + ")";
  }
  return line;
}

}  // namespace hlx
