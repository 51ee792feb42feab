#include "app/init/interfaces/WebPageWiring.h"

#include "app/ClientApplication.h"
#include "app/ServerUrlOpener.h"
#include "app/boot/BootDriver.h"
#include "app/init/ClientInit.h"
#include "app/tick/ErrorPages.h"
#include "ops/DateAndWebOperations.h"
#include "ops/ServerTableOperations.h"

namespace hlx {

std::string ScriptWebPageAddress(const std::string& webHost, const std::string& path) {
  std::string domain = webHost;
  if (domain.rfind("www.", 0) == 0) domain.erase(0, 4);
  std::string address = "http://www." + domain;
  if (path.empty() || path[0] != '/') address += '/';
  return address + path;
}

void WireDateAndWebOperations(ClientApplication& app, ScriptOpcodeTable& table) {
  RegisterDateAndWebOperations(table);
  BindWebPageOpener([&app](const std::string& path) {
    if (!app.clientMembers || !app.clientMembers->serverUrls) return;
    const std::string host = app.bootDriver ? app.bootDriver->webHost : std::string(BootDriver::kDefaultWebHost);
    app.clientMembers->serverUrls->OpenServerUrl(ScriptWebPageAddress(host, path));
  });
  // A script's own address: the opener's scheme and character checks alone.
  RegisterServerTableOperations(table);
  BindUrlOpener([](const std::string& url) { OpenUrlInBrowser(url); });
}

}  // namespace hlx
