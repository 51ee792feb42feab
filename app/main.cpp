// Process entry point of the client.
#include "app/ClientLauncherPort.h"
#include "app/EventLoop.h"

int main(int argc, char** argv) {
  hlx::SetLauncherPortFactory(hlx::CreateClientLauncherPort);
  return hlx::RunClient(argc, argv);
}
