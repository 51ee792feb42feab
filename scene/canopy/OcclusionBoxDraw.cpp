/*
 * Draws a box into a render target with the depth test on but colour and depth writes off, so the
 * target's contents stay unchanged. A BoxDraw made by Box turns the eight corners into clip space
 * when it is run and passes them to Draw. Draw gets its program and buffers from Make, which
 * builds them on first use, then saves GL state, draws and puts the state back. The GL names
 * belong to the backend recorded in backendId, and the destructor submits their deletion to a
 * context.
 */
#include "scene/canopy/OcclusionBoxDraw.h"

#include <GL/glew.h>

#include <array>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/textures/RenderTarget.h"

namespace hlx {

namespace {

// Prefers the calling thread's context and falls back to the device's main one; without a device
// the result is null.
RenderContext* OcclusionCurrentContext() {
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return nullptr;
  RenderContext* context = device->GetThreadRenderContext();
  return context != nullptr ? context : device->MainContext();
}

}  // namespace

OcclusionBoxDraw::~OcclusionBoxDraw() {
  if (program == 0 && vertexArray == 0 && buffer == 0) return;
  RenderContext* context = OcclusionCurrentContext();
  if (context == nullptr) return;  // the GL context, and the names, are gone
  // The names are captured by value because the command must not reach back into an object being
  // destroyed.
  context->Submit([p = program, a = vertexArray, b = buffer, generation = backendId](RenderContext& run) {
    // On another backend the same numbers could name unrelated objects, so nothing is deleted
    // there.
    if (generation != run.BackendId()) return;
    if (p != 0) Gl().DeleteProgram(p);
    if (a != 0) Gl().DeleteVertexArrays(1, &a);
    if (b != 0) Gl().DeleteBuffers(1, &b);
  });
}

bool OcclusionBoxDraw::Make(RenderContext& context) {
  if (program != 0 && backendId != context.BackendId()) {
    // Made on a context that is gone: its objects went with it.
    program = vertexArray = buffer = 0;
    failed = false;
  }
  if (program != 0) return true;
  if (failed) return false;
  // Set before the attempt and cleared only at the end, so after a failed link later calls return
  // at once instead of compiling again.
  failed = true;
  static const char* const kVertex = "#version 120\nattribute vec4 clip;\nvoid main() { gl_Position = clip; }\n";
  static const char* const kFragment = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
  const GLuint vs = Gl().CreateShader(GL_VERTEX_SHADER);
  const GLuint fs = Gl().CreateShader(GL_FRAGMENT_SHADER);
  Gl().ShaderSource(vs, 1, &kVertex, nullptr);
  Gl().ShaderSource(fs, 1, &kFragment, nullptr);
  Gl().CompileShader(vs);
  Gl().CompileShader(fs);
  const GLuint p = Gl().CreateProgram();
  Gl().AttachShader(p, vs);
  Gl().AttachShader(p, fs);
  // A location binding takes effect at the next link, so it has to come before LinkProgram. Draw
  // feeds its vertices to location 0.
  Gl().BindAttribLocation(p, 0, "clip");
  Gl().LinkProgram(p);
  // GL keeps a deleted shader alive while it is attached to a program, so these go away together
  // with p.
  Gl().DeleteShader(vs);
  Gl().DeleteShader(fs);
  GLint linked = 0;
  Gl().GetProgramiv(p, GL_LINK_STATUS, &linked);
  if (linked == 0) {
    Gl().DeleteProgram(p);
    return false;
  }
  program = p;
  backendId = context.BackendId();
  Gl().GenVertexArrays(1, &vertexArray);
  Gl().GenBuffers(1, &buffer);
  failed = false;
  return true;
}

void OcclusionBoxDraw::Draw(RenderContext& context, RenderTarget& target, const float* clip) {
  if (!Make(context)) return;
  // Loaded once, so the zero check and the later bind use the same name.
  const GLuint framebuffer = target.framebuffer.load();
  if (framebuffer == 0) return;
  // Twelve triangles over the eight corners (bit 0: x, bit 1: y, bit 2: z).
  static constexpr int kFaces[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                     2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
  float vertices[36 * 4];
  // Expands the corners into a plain triangle list, so no index buffer is needed. For i = 2 the
  // corner is 3, and clip floats 12 to 15 go to vertices 8 to 11.
  for (int i = 0; i < 36; ++i) {
    for (int c = 0; c < 4; ++c) vertices[i * 4 + c] = clip[kFaces[i] * 4 + c];
  }
  // Slots 0 to 5 hold the program, framebuffer, vertex array, array buffer, depth function and
  // depth write mask; the restore after the draw relies on these positions.
  GLint saved[8] = {};
  GLint viewport[4] = {}, colourMask[4] = {};
  GLint depthTest = 0, cull = 0, stencil = 0, scissor = 0, blend = 0;
  Gl().GetIntegerv(GL_CURRENT_PROGRAM, &saved[0]);
  Gl().GetIntegerv(GL_FRAMEBUFFER_BINDING, &saved[1]);
  Gl().GetIntegerv(GL_VERTEX_ARRAY_BINDING, &saved[2]);
  Gl().GetIntegerv(GL_ARRAY_BUFFER_BINDING, &saved[3]);
  Gl().GetIntegerv(GL_DEPTH_FUNC, &saved[4]);
  Gl().GetIntegerv(GL_DEPTH_WRITEMASK, &saved[5]);
  Gl().GetIntegerv(GL_VIEWPORT, viewport);
  Gl().GetIntegerv(GL_COLOR_WRITEMASK, colourMask);
  Gl().GetIntegerv(GL_DEPTH_TEST, &depthTest);
  Gl().GetIntegerv(GL_CULL_FACE, &cull);
  Gl().GetIntegerv(GL_STENCIL_TEST, &stencil);
  Gl().GetIntegerv(GL_SCISSOR_TEST, &scissor);
  Gl().GetIntegerv(GL_BLEND, &blend);

  Gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
  Gl().Viewport(0, 0, target.width, target.height);
  Gl().UseProgram(program);
  Gl().BindVertexArray(vertexArray);
  Gl().BindBuffer(GL_ARRAY_BUFFER, buffer);
  Gl().BufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STREAM_DRAW);
  Gl().EnableVertexAttribArray(0);
  // The pointer records the buffer bound at this moment into the bound vertex array, so both binds
  // must come first.
  Gl().VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
  Gl().ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  Gl().DepthMask(GL_FALSE);
  Gl().Enable(GL_DEPTH_TEST);
  // Samples pass where the box is at or in front of the stored depth.
  Gl().DepthFunc(GL_LEQUAL);
  // With culling off the winding in kFaces does not matter, and the far faces are still drawn when
  // the camera is inside the box.
  Gl().Disable(GL_CULL_FACE);
  Gl().Disable(GL_STENCIL_TEST);
  Gl().Disable(GL_SCISSOR_TEST);
  Gl().Disable(GL_BLEND);
  Gl().DrawArrays(GL_TRIANGLES, 0, 36);

  auto setCap = [](GLenum cap, GLint on) { on != 0 ? Gl().Enable(cap) : Gl().Disable(cap); };
  setCap(GL_DEPTH_TEST, depthTest);
  setCap(GL_CULL_FACE, cull);
  setCap(GL_STENCIL_TEST, stencil);
  setCap(GL_SCISSOR_TEST, scissor);
  setCap(GL_BLEND, blend);
  Gl().ColorMask(colourMask[0] != 0, colourMask[1] != 0, colourMask[2] != 0, colourMask[3] != 0);
  Gl().DepthMask(saved[5] != 0 ? GL_TRUE : GL_FALSE);
  Gl().DepthFunc(static_cast<GLenum>(saved[4]));
  // The array buffer binding is not part of the vertex array object, so it needs its own restore.
  Gl().BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(saved[3]));
  Gl().BindVertexArray(static_cast<GLuint>(saved[2]));
  Gl().UseProgram(static_cast<GLuint>(saved[0]));
  Gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(saved[1]));
  Gl().Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

OcclusionBoxDraw::BoxDraw OcclusionBoxDraw::Box(const std::shared_ptr<OcclusionBoxDraw>& self,
                                                const std::shared_ptr<RenderTarget>& target, const Aabb& bounds,
                                                const Matrix& viewProjection) {
  return BoxDraw{self, target, bounds, viewProjection};
}

void OcclusionBoxDraw::BoxDraw::operator()(RenderContext& run) const {
  if (self == nullptr || target == nullptr) return;
  std::array<float, 32> clip{};
  for (int corner = 0; corner < 8; ++corner) {
    // The bits of corner choose min or max per axis, in the order kFaces expects. Corner 5 takes
    // max x, min y and max z and lands at clip[20].
    const float in[4] = {(corner & 1) ? bounds.max.x : bounds.min.x, (corner & 2) ? bounds.max.y : bounds.min.y,
                         (corner & 4) ? bounds.max.z : bounds.min.z, 1.0f};
    // The w component stays undivided, so GL can clip triangles that reach behind the camera
    // before it divides.
    viewProjection.TransformVector4(in, &clip[static_cast<size_t>(corner) * 4]);
  }
  self->Draw(run, *target, clip.data());
}

}  // namespace hlx
