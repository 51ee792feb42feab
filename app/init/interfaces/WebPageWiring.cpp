/*
 * Registers the script date, web page and server table operations and binds their two openers: a
 * page path is joined to the web host and goes through the server URL opener, while a script's
 * full address goes to the browser opener as given.
 */
#include "app/init/interfaces/WebPageWiring.h"

#include "app/ServerUrlOpener.h"
#include "app/boot/BootDriver.h"
#include "app/init/ClientInit.h"
#include "app/tick/ErrorPages.h"
#include "ops/DateAndWebOperations.h"
#include "ops/ServerTableOperations.h"

namespace hlx {

std::string ScriptWebPageAddress(const std::string& webHost, const std::string& path) {
  std::string domain = webHost;
  // Dropped because the prefix is added back below, so a host gives the same address with or
  // without it.
  if (domain.rfind("www.", 0) == 0) domain.erase(0, 4);
  std::string address = "http://www." + domain;
  if (path.empty() || path[0] != '/') address += '/';
  return address + path;
}

void WireDateAndWebOperations(const std::unique_ptr<ClientMembers>& members,
                              const std::unique_ptr<BootDriver>& bootDriver, ScriptOpcodeTable& table) {
  RegisterDateAndWebOperations(table);
  BindWebPageOpener([&members, &bootDriver](const std::string& path) {
    // A page asked for while these are absent is dropped, not queued.
    if (!members || !members->serverUrls) return;
    const std::string host = bootDriver ? bootDriver->webHost : std::string(BootDriver::kDefaultWebHost);
    members->serverUrls->OpenServerUrl(ScriptWebPageAddress(host, path));
  });
  // A script's own address: the opener's scheme and character checks alone.
  RegisterServerTableOperations(table);
  BindUrlOpener([](const std::string& url) { OpenUrlInBrowser(url); });
}

}  // namespace hlx
