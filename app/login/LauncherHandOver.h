// The launcher's hand-over to the login: the lobby and world login blocks'
// client details and the sign-in configuration, both taken from the
// launcher parameters and the machine identifier ("uid").
//
// Plain functions; they copy what they read. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "app/boot/LauncherParameters.h"
#include "app/login/LobbyConnectStages.h"
#include "app/login/LoginController.h"

namespace hlx {

// Fills the launcher parameters' fields of the details (5, 6, 7, 10, 18, 19,
// 23, 28, 29, 32, 34, 51, 52, the environment) and the uid.
void FillLoginDetails(const LauncherParameters& parameters, const uint8_t uid[24], LobbyLoginDetails& details);

// The sign-in configuration: the token service (53), whether 53, 54 and 55
// are all given, the social domain (56), the environment and the language.
SignInConfig MakeSignInConfig(const LauncherParameters& parameters, const std::string& clientSecret);

}  // namespace hlx
