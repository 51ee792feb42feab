/*
 * Draws a built model with one small GLSL program that is compiled on first use and kept until
 * release. DrawModel first turns away models with nothing to draw, then gets the program from
 * MakeProgram, saves the GL state it is about to change, draws mesh by mesh and puts the state
 * back. A failed build is remembered in failed_, so later draws give up at once until a device
 * reset allows another try.
 */
#include "model/sprite/SpriteModelDrawer.h"

#include <GL/glew.h>

#include <cstddef>

#include "model/RenderModel.h"
#include "render/gl/RenderContext.h"

namespace hlx {
namespace {

// Positions arrive as 16-bit records scaled by the mesh's position scale;
// the normal is signed bytes; the colour carries the baked lighting of the
// model's faces, which the one light here only shades further.
constexpr const char* kSpriteVertexText =
    "#version 120\n"
    "attribute vec3 aPosition;\n"
    "attribute vec3 aNormal;\n"
    "attribute vec4 aColour;\n"
    "uniform mat4 uModelView;\n"
    "uniform mat4 uProjection;\n"
    "uniform float uPositionScale;\n"
    "uniform vec3 uLightDirection;\n"
    "uniform vec3 uLightColour;\n"
    "uniform vec3 uAmbient;\n"
    "varying vec4 vColour;\n"
    "void main() {\n"
    "  vec4 viewPosition = uModelView * vec4(aPosition * uPositionScale, 1.0);\n"
    "  vec3 normal = mat3(uModelView) * aNormal;\n"
    "  float lengthSquared = dot(normal, normal);\n"
    "  float diffuse = lengthSquared > 0.0\n"
    "      ? max(dot(normal * inversesqrt(lengthSquared), -uLightDirection), 0.0) : 1.0;\n"
    "  vColour = vec4(aColour.rgb * (uAmbient + uLightColour * diffuse), aColour.a);\n"
    "  gl_Position = uProjection * viewPosition;\n"
    "}\n";
// Light plus ambient can exceed 1, so the colour is capped: 0.8 lit by 0.5 + 1.0 gives 1.2 and is
// written as 1.0. Alpha is written as 1 whatever the vertex alpha, which marks each pixel the
// model covers.
constexpr const char* kSpriteFragmentText =
    "#version 120\n"
    "varying vec4 vColour;\n"
    "void main() { gl_FragColor = vec4(min(vColour.rgb, vec3(1.0)), 1.0); }\n";

// Answers 0 on failure with the shader already deleted, so the caller has to delete only names
// that are not 0.
GLuint CompileSpriteStage(GLenum stage, const char* text) {
  GLuint shader = glCreateShader(stage);
  if (shader == 0) return 0;
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// The pieces of GL state the draw changes, read before it and put back after.
struct SpriteDrawSavedState {
  GLint program = 0, arrayBuffer = 0, elementBuffer = 0, vertexArray = 0, depthFunc = GL_LESS;
  GLboolean depthTest = GL_FALSE, depthMask = GL_TRUE, blend = GL_FALSE, cull = GL_FALSE;

  void Read(bool hasVertexArrays) {
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    if (hasVertexArrays) glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    depthTest = glIsEnabled(GL_DEPTH_TEST);
    blend = glIsEnabled(GL_BLEND);
    cull = glIsEnabled(GL_CULL_FACE);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  }
  // Kept apart from Read because the element buffer binding belongs to the bound vertex array
  // object. It has to be read after the drawer binds its own array, or the value would be that of
  // the caller's array.
  void ReadElementBuffer() { glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer); }

  static void Switch(GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); }
  // The element buffer goes back first, while the drawer's array is still bound. After the switch
  // to the caller's array, the same call would overwrite the binding stored in that array.
  void Restore(bool hasVertexArrays) const {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(elementBuffer));
    if (hasVertexArrays) glBindVertexArray(static_cast<GLuint>(vertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    glUseProgram(static_cast<GLuint>(program));
    Switch(GL_DEPTH_TEST, depthTest);
    Switch(GL_BLEND, blend);
    Switch(GL_CULL_FACE, cull);
    glDepthMask(depthMask);
    glDepthFunc(static_cast<GLenum>(depthFunc));
  }
};

}  // namespace

BasicSpriteModelDrawer::BasicSpriteModelDrawer() : DeviceResource(1) {}

BasicSpriteModelDrawer::~BasicSpriteModelDrawer() { ReleaseGpuObjects(); }

void BasicSpriteModelDrawer::ReleaseGpuObjects() {
  // Names made on a context that is gone are not deleted: they went with it.
  if (program_ != 0 && glDeleteProgram != nullptr) glDeleteProgram(program_);
  if (vertexArray_ != 0 && glDeleteVertexArrays != nullptr) glDeleteVertexArrays(1, &vertexArray_);
  // Zeroed names make a second release do nothing and let MakeProgram build again.
  program_ = 0;
  vertexArray_ = 0;
}

// Phase 0 drops the GL names and phase 1 clears the failure mark, so a program that did not build
// gets one new attempt after each reset.
void BasicSpriteModelDrawer::OnDeviceReset(int32_t phase) {
  if (phase == 0) {
    ReleaseGpuObjects();
  } else if (phase == 1) {
    failed_ = false;
  }
}

bool BasicSpriteModelDrawer::MakeProgram() {
  if (program_ != 0) return true;
  // A missing entry point answers false without setting failed_, so a later call can still succeed
  // once GL functions are loaded.
  if (failed_ || glCreateProgram == nullptr) return false;
  GLuint vs = CompileSpriteStage(GL_VERTEX_SHADER, kSpriteVertexText);
  GLuint fs = CompileSpriteStage(GL_FRAGMENT_SHADER, kSpriteFragmentText);
  GLuint program = vs != 0 && fs != 0 ? glCreateProgram() : 0;
  if (program != 0) {
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Attribute locations take effect only at link time, so they are bound before it. The numbers
    // 0, 1 and 2 must match the attribute pointers set in DrawModel.
    glBindAttribLocation(program, 0, "aPosition");
    glBindAttribLocation(program, 1, "aNormal");
    glBindAttribLocation(program, 2, "aColour");
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      glDeleteProgram(program);
      program = 0;
    }
  }
  // Shaders attached to a linked program are only marked for deletion here and go when the program
  // does; after a failure they are freed at once.
  if (vs != 0) glDeleteShader(vs);
  if (fs != 0) glDeleteShader(fs);
  if (program == 0) {
    failed_ = true;
    return false;
  }
  program_ = program;
  modelViewLocation_ = glGetUniformLocation(program, "uModelView");
  projectionLocation_ = glGetUniformLocation(program, "uProjection");
  scaleLocation_ = glGetUniformLocation(program, "uPositionScale");
  lightDirectionLocation_ = glGetUniformLocation(program, "uLightDirection");
  lightColourLocation_ = glGetUniformLocation(program, "uLightColour");
  ambientLocation_ = glGetUniformLocation(program, "uAmbient");
  // Where vertex arrays are not supported the name stays 0, and DrawModel then works on the
  // context's shared attribute state.
  if (glGenVertexArrays != nullptr) glGenVertexArrays(1, &vertexArray_);
  return true;
}

// True means there is nothing to wait for, not that pixels were written: an unfinished model, or
// one without visible meshes, also answers true. These cases are tested before the thread and
// program checks, so such a model never reports false.
bool BasicSpriteModelDrawer::DrawModel(RenderContext& context, RenderModel& model, const SpriteModelView& view) {
  if (model.buildStage != 4) return true;
  bool any = false;
  for (const MeshHandle& mesh : model.meshes) {
    if (mesh && mesh->geometry && mesh->geometry->noDraw == 0 && mesh->state.indexBufferCount > 0) any = true;
  }
  if (!any) return true;
  if (context.IsDeferred() || !context.OnOwningThread()) return false;
  if (!MakeProgram()) return false;

  const bool ownArray = vertexArray_ != 0;
  SpriteDrawSavedState saved;
  saved.Read(ownArray);
  if (ownArray) glBindVertexArray(vertexArray_);
  saved.ReadElementBuffer();
  glUseProgram(program_);
  // Row-vector matrices read column by column are the column-vector ones.
  glUniformMatrix4fv(modelViewLocation_, 1, GL_FALSE, view.modelView.m);
  glUniformMatrix4fv(projectionLocation_, 1, GL_FALSE, view.projection);
  // The shader negates this direction and compares it with the view-space normal: light travelling
  // along (0, 0, 1) fully lights a normal of (0, 0, -1). A zero normal counts as fully lit.
  glUniform3fv(lightDirectionLocation_, 1, view.lightDirection);
  glUniform3fv(lightColourLocation_, 1, view.lightColour);
  glUniform3fv(ambientLocation_, 1, view.ambientColour);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  // With culling off both sides of a face are drawn, and the depth test alone decides which one
  // shows.
  glDisable(GL_CULL_FACE);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  for (const MeshHandle& mesh : model.meshes) {
    if (!mesh || !mesh->geometry || mesh->geometry->noDraw != 0 || mesh->state.indexBufferCount == 0) continue;
    const GpuBufferSet& buffers = mesh->state;
    // A mesh can have an index count and still lack a buffer name; it is skipped, and the other
    // meshes are still drawn.
    if (buffers.positionBuffer.name == 0 || buffers.attributeBuffer.name == 0 || buffers.indexBuffers[0].name == 0) {
      continue;
    }
    glUniform1f(scaleLocation_, mesh->geometry->positionScale);
    glBindBuffer(GL_ARRAY_BUFFER, buffers.positionBuffer.name);
    // Each pointer call records the buffer bound at that moment, so the bind must come first.
    // Positions are not normalised: a stored 512 reaches the shader as 512.0 and becomes 128 with
    // a scale of 0.25. Normals and colours are normalised, so a colour byte of 255 arrives as 1.0.
    glVertexAttribPointer(0, 3, GL_SHORT, GL_FALSE, sizeof(QuantisedPosition), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, buffers.attributeBuffer.name);
    glVertexAttribPointer(1, 3, GL_BYTE, GL_TRUE, sizeof(VertexAttributes),
                          reinterpret_cast<const void*>(offsetof(VertexAttributes, normal)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(VertexAttributes),
                          reinterpret_cast<const void*>(offsetof(VertexAttributes, colour)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.indexBuffers[0].name);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(buffers.indexBuffers[0].indexCount), GL_UNSIGNED_SHORT,
                   nullptr);
    ++drawCalls_;
  }
  // Without an array object of its own these switches are context state, and leaving them on would
  // let later draws read from the model's buffers.
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(1);
  glDisableVertexAttribArray(2);
  saved.Restore(ownArray);
  return true;
}

}  // namespace hlx
