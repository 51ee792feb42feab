// Process entry point of the client.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "hlxclient: the application shell is not built yet; nothing to run.\n");
  return 1;
}
