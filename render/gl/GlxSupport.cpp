#include "render/gl/GlxSupport.h"

#include <GL/glew.h>
#include <GL/glxew.h>

namespace hlx {

namespace {
bool gGlxReady = false;  // written while a GL context is created, under the display mutex
}

bool InitialiseGlx() {
  gGlxReady = glxewInit() == GLEW_OK;
  return gGlxReady;
}

bool GlxHasExtension(const char* name) { return gGlxReady && glxewIsSupported(name) == GL_TRUE; }

}  // namespace hlx
