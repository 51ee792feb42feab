// The floor under the client's start-up on a display: a process that starts,
// opens a window with an OpenGL context of the kind the client asks for
// (2.1, double-buffered, 24-bit depth), clears and shows one frame, prints
// "frame shown" and ends. Whatever the client needs beyond this (its own
// libraries, the boot, the cache) is the client's; the GL driver's load and
// first frame are the display's. Started by app_bench's BM_BareGlStart.
#include <SDL2/SDL.h>

#include <cstdio>

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 765, 503,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) return 2;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) return 3;
  using ClearColorFn = void (*)(float, float, float, float);
  using ClearFn = void (*)(unsigned);
  auto clearColor = reinterpret_cast<ClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
  auto clear = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
  if (clearColor == nullptr || clear == nullptr) return 4;
  clearColor(0.0f, 0.0f, 0.0f, 0.0f);
  clear(0x00004000u);  // the colour buffer
  SDL_GL_SwapWindow(window);
  std::printf("frame shown\n");
  std::fflush(stdout);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
