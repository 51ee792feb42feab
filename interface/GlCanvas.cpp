/*
 * Draws rectangles and lines with immediate-mode GL between Begin and End. Begin saves the
 * caller's state, sets up a pixel projection and marks the canvas active; while it is inactive the
 * drawing and clip methods do nothing. There is room for one saved program, so a Begin needs its
 * End before the next Begin.
 */
#include "interface/GlCanvas.h"

#include <GL/glew.h>

namespace hlx {

namespace {
// Red is the highest byte: 0xFF800040 becomes red 255, green 128, blue 0 and alpha 64.
void Colour(uint32_t rgba) {
  glColor4ub(static_cast<GLubyte>(rgba >> 24), static_cast<GLubyte>(rgba >> 16), static_cast<GLubyte>(rgba >> 8),
             static_cast<GLubyte>(rgba));
}
}  // namespace

void GlCanvas::Begin(int32_t framebufferWidth, int32_t framebufferHeight) {
  width_ = framebufferWidth;
  height_ = framebufferHeight;
  active_ = true;
  // The attribute stack does not cover the current program, so it is kept here for End to put
  // back.
  glGetIntegerv(GL_CURRENT_PROGRAM, &savedProgram_);
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT |
               GL_CURRENT_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glDepthMask(GL_FALSE);
  glViewport(0, 0, width_, height_);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, width_, height_, 0.0, -1.0, 1.0);  // y down, as the interfaces count
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  SetClip(CanvasClip{});
}

void GlCanvas::End() {
  if (!active_) return;
  // The matrices are popped before the attributes, because glPopAttrib brings back the caller's
  // matrix mode, which these calls change.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
  glUseProgram(static_cast<GLuint>(savedProgram_));
  active_ = false;
}

void GlCanvas::OnClipChanged() {
  if (!active_) return;
  const CanvasClip& clip = Clip();
  if (clip.x1 == -1) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  glEnable(GL_SCISSOR_TEST);
  // glScissor rejects negative sizes, so an inverted clip becomes an empty one. With height_ 600,
  // a clip from y 100 that is 50 high starts at GL row 450.
  const int32_t w = clip.Width() > 0 ? clip.Width() : 0;
  const int32_t h = clip.Height() > 0 ? clip.Height() : 0;
  glScissor(clip.x1, height_ - clip.y1 - h, w, h);  // GL counts rows from the bottom
}

void GlCanvas::FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rgba, bool opaque) {
  if (!active_ || width <= 0 || height <= 0) return;
  if (opaque) {
    glDisable(GL_BLEND);
  } else {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  // With blending off the alpha is written as it stands, so it is forced to 255: 0x11223300 is
  // drawn as 0x112233FF.
  Colour(opaque ? (rgba | 0xFF) : rgba);
  glBegin(GL_QUADS);
  glVertex2i(x, y);
  glVertex2i(x + width, y);
  glVertex2i(x + width, y + height);
  glVertex2i(x, y + height);
  glEnd();
}

void GlCanvas::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t rgba, int32_t thickness) {
  if (!active_) return;
  const bool opaque = (rgba & 0xFF) == 0xFF;
  if (opaque) {
    glDisable(GL_BLEND);
  } else {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glLineWidth(static_cast<GLfloat>(thickness > 0 ? thickness : 1));
  Colour(rgba);
  // Pixel centres, so a line from (x, y) covers the pixel at (x, y).
  glBegin(GL_LINES);
  glVertex2f(static_cast<float>(x1) + 0.5f, static_cast<float>(y1) + 0.5f);
  glVertex2f(static_cast<float>(x2) + 0.5f, static_cast<float>(y2) + 0.5f);
  glEnd();
  // GL leaves a line's last pixel out; the component's bounds include it.
  glPointSize(static_cast<GLfloat>(thickness > 0 ? thickness : 1));
  glBegin(GL_POINTS);
  glVertex2f(static_cast<float>(x2) + 0.5f, static_cast<float>(y2) + 0.5f);
  glEnd();
}

}  // namespace hlx
