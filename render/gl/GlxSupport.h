// The GLX side of GL context set-up, kept apart because the X11 headers
// define macros (Status, NoValue, ...) that clash with ordinary names.
// Called on the thread whose GL context was just made current.
#pragma once

namespace hlx {

// Loads GLX's entry points and extension flags for the current display;
// false when there is no GLX display (then no GLX extension is present).
bool InitialiseGlx();
// Whether the current display's GLX lists `name`.
bool GlxHasExtension(const char* name);

}  // namespace hlx
