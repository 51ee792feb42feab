// ClientSignInSession: signing in and the session's connections, one of the
// parts the client application is made of.
//
// Owns the lobby and world addresses and connections, the login key and the
// lobby login's details, the run's trust and login values, the login
// controller, the lobby's connect stages, the web login, the sign-in of the
// login screens, its random generator and the ping service with its report.
// The connections are made with the login steps in the application's
// construction and are never null; the others are made by the client init
// or on first use. Declared in the order they are made; they go in the
// reverse order, after the game protocol that reads the connections. Main
// thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/login/ClientSignIn.h"
#include "app/login/LobbyConnectStages.h"
#include "app/login/LoginController.h"
#include "app/login/PingReport.h"
#include "app/login/ServerAddress.h"
#include "app/login/WebLoginRequest.h"
#include "net/Connection.h"
#include "net/IsaacRandom.h"
#include "net/LoginCrypto.h"
#include "net/PingService.h"

namespace hlx {

struct ClientSignInSession {
  ServerAddress lobbyAddress;
  ServerAddress worldAddress;
  std::unique_ptr<Connection> lobbyConnection;
  std::unique_ptr<Connection> gameConnection;
  RsaKey loginKey;  // a deployment value; unset, no lobby login can be sent
  LobbyLoginDetails lobbyLoginDetails;
  std::map<int32_t, int32_t> trustValues;  // authenticator trust by account hash, for this run only
  std::map<std::string, std::string> loginValues;  // the "login" values, for this run only
  std::unique_ptr<LoginController> loginController;
  std::unique_ptr<LobbyConnectStages> lobbyConnect;
  std::unique_ptr<WebLoginRequest> webLogin;
  std::unique_ptr<ClientSignIn> signIn;  // made by the client init; the login screens' sign-in
  // The sign-in's session kind; the default kind before the client init.
  int32_t SessionKind() const { return signIn ? signIn->SessionKind() : ClientSignIn::kDefaultSessionKind; }
  std::unique_ptr<IsaacRandom> signInRandom;  // the social sign-in's generator, made on first use
  bool holdsRandomSource = false;  // the application counts as a user of SystemRandom
  std::shared_ptr<PingService> pingService;
  PingReport pingReport;
};

}  // namespace hlx
