// Process entry point of the client.
#include "app/EventLoop.h"

int main(int argc, char** argv) { return hlx::RunClient(argc, argv); }
