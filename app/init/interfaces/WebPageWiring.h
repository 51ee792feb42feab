// Owns: nothing.
// Binds: the server URL opener with the client's web host to the date, web page and server table operations.
// Order: wired in the client init's step 12, after the settings operations.
//
// WebPageWiring: the script date and web page operations, with the page
// opener bound to the client's own web host.
//
// A script's path is placed under "http://www." and the web host's domain;
// a path that does not start with "/" gets one, so it can never extend the
// host name. The address then goes through the server URL opener, which
// admits only the game's own domain and starts the browser without a shell.
// The server table operations are registered here too, with their address
// opener: the desktop opener's checks, no shell. The opener reads the
// application's client members and boot driver slots at each page, both of
// which outlive the bindings. Main thread only.
#pragma once

#include <memory>
#include <string>

namespace hlx {

class BootDriver;
class ScriptOpcodeTable;
struct ClientMembers;

// The page address for a script path under the web host.
std::string ScriptWebPageAddress(const std::string& webHost, const std::string& path);
void WireDateAndWebOperations(const std::unique_ptr<ClientMembers>& members,
                              const std::unique_ptr<BootDriver>& bootDriver, ScriptOpcodeTable& table);

}  // namespace hlx
