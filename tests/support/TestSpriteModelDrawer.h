// TestSpriteModelDrawer: a small drawer of built models for the tests of
// the layers below the scene renderer (object sprites, model components,
// the sprite post pass), which cannot draw through the scene renderer's
// model records. It draws every visible triangle mesh of a finished model
// (stage 4) into the bound framebuffer with one program of its own: vertex
// colour times (ambient + light colour x diffuse), depth-tested, finest
// detail level only; posed meshes of SpriteModelView::posed are moved by
// the bones of their groups. A program that does not build is reported
// once (kSpriteProgramFailedMessage) and fails every draw that needs it
// until a device reset. Every piece of GL state the draw touches is read
// first and put back after. Main thread, immediate context only.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/diag/DiagnosticSink.h"
#include "model/RenderModel.h"
#include "model/sprite/SpriteModelDrawer.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/resources/DeviceResource.h"

namespace hlx::test {

// What the report of a sprite program that did not build starts with.
inline constexpr char kSpriteProgramFailedMessage[] = "Sprite model program did not build";

namespace sprite_drawer_detail {


// Positions arrive as 16-bit records scaled by the mesh's position scale;
// the normal is signed bytes; the colour carries the baked lighting of the
// model's faces, which the one light here only shades further.
// Posed meshes (skinned): each vertex's group slot (the byte after the
// position in the position stream) picks three columns of its bone; the
// normal turns with it. A slot past the table stays in place.
inline constexpr int32_t kSpriteBoneSlots = 128;
inline std::string SpriteVertexText(bool skinned) {
  std::string text =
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
      "varying vec4 vColour;\n";
  if (skinned) {
    const std::string slots = std::to_string(kSpriteBoneSlots);
    text += "attribute float aGroup;\n"
            "uniform vec4 uBones[" + std::to_string(3 * kSpriteBoneSlots) + "];\n"
            "void main() {\n"
            "  int g = int(aGroup + 0.5);\n"
            "  if (g >= " + slots + ") g = 0;\n"
            "  vec4 c0 = uBones[3 * g];\n"
            "  vec4 c1 = uBones[3 * g + 1];\n"
            "  vec4 c2 = uBones[3 * g + 2];\n"
            "  vec4 p = vec4(aPosition * uPositionScale, 1.0);\n"
            "  vec3 posed = vec3(dot(p, c0), dot(p, c1), dot(p, c2));\n"
            "  vec3 turned = vec3(dot(aNormal, c0.xyz), dot(aNormal, c1.xyz), dot(aNormal, c2.xyz));\n";
  } else {
    text += "void main() {\n"
            "  vec3 posed = aPosition * uPositionScale;\n"
            "  vec3 turned = aNormal;\n";
  }
  return text +
         "  vec4 viewPosition = uModelView * vec4(posed, 1.0);\n"
         "  vec3 normal = mat3(uModelView) * turned;\n"
         "  float lengthSquared = dot(normal, normal);\n"
         "  float diffuse = lengthSquared > 0.0\n"
         "      ? max(dot(normal * inversesqrt(lengthSquared), -uLightDirection), 0.0) : 1.0;\n"
         "  vColour = vec4(aColour.rgb * (uAmbient + uLightColour * diffuse), aColour.a);\n"
         "  gl_Position = uProjection * viewPosition;\n"
         "}\n";
}

// The bone table of one posed mesh as the skinned program reads it: per
// slot the three columns (row 0, row 1, row 2, translation) of its matrix;
// slot 0 and the slots the pose does not reach are the identity.
inline void FillSpriteBoneTable(const PoseBuffer& pose, std::vector<float>& table) {
  table.assign(static_cast<size_t>(kSpriteBoneSlots) * 12, 0.0f);
  for (int32_t slot = 0; slot < kSpriteBoneSlots; ++slot) {
    const BoneMatrix identity;
    const BoneMatrix& bone =
        slot > 0 && static_cast<size_t>(slot) < pose.boneMatrices.size() ? pose.boneMatrices[static_cast<size_t>(slot)]
                                                                         : identity;
    float* out = &table[static_cast<size_t>(slot) * 12];
    for (int column = 0; column < 3; ++column) {
      out[column * 4 + 0] = bone.m[0 + column];
      out[column * 4 + 1] = bone.m[3 + column];
      out[column * 4 + 2] = bone.m[6 + column];
      out[column * 4 + 3] = bone.m[9 + column];
    }
  }
}

// The pose a drawn mesh takes from the posed copy: the copy's mesh at the
// same place, sharing its geometry, with a player and a sampled bone table.
inline const MeshRenderable* SpritePoseOf(const RenderModel* posed, size_t index, const MeshRenderable& mesh) {
  if (posed == nullptr || index >= posed->meshes.size()) return nullptr;
  const MeshHandle& candidate = posed->meshes[index];
  if (!candidate || candidate->geometry != mesh.geometry || candidate->player == nullptr) return nullptr;
  if (candidate->pose.boneMatrices.size() <= 1) return nullptr;
  return candidate.get();
}

inline constexpr const char* kSpriteFragmentText =
    "#version 120\n"
    "varying vec4 vColour;\n"
    "void main() { gl_FragColor = vec4(min(vColour.rgb, vec3(1.0)), 1.0); }\n";

// The driver's words on a stage or program that did not build, cut to a line.
inline std::string SpriteBuildLog(GLuint object, bool program) {
  char text[512] = {};
  GLsizei length = 0;
  if (program) {
    Gl().GetProgramInfoLog(object, sizeof text, &length, text);
  } else {
    Gl().GetShaderInfoLog(object, sizeof text, &length, text);
  }
  std::string log(text, static_cast<size_t>(length > 0 && length < static_cast<GLsizei>(sizeof text) ? length : 0));
  const size_t end = log.find('\n');
  return end == std::string::npos ? log : log.substr(0, end);
}

inline GLuint CompileSpriteStage(GLenum stage, const char* text, std::string& log) {
  const GlFunctions& gl = Gl();
  GLuint shader = gl.CreateShader(stage);
  if (shader == 0) return 0;
  gl.ShaderSource(shader, 1, &text, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    if (log.empty()) log = SpriteBuildLog(shader, false);
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
}

// A program of the two stages with the attribute places the draw binds;
// 0 (and the driver's log) when either stage or the link fails.
inline GLuint LinkSpriteProgram(const char* vertexText, const char* fragmentText, bool withGroup, std::string& log) {
  const GlFunctions& gl = Gl();
  GLuint vs = CompileSpriteStage(GL_VERTEX_SHADER, vertexText, log);
  GLuint fs = CompileSpriteStage(GL_FRAGMENT_SHADER, fragmentText, log);
  GLuint program = vs != 0 && fs != 0 ? gl.CreateProgram() : 0;
  if (program != 0) {
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    gl.BindAttribLocation(program, 0, "aPosition");
    gl.BindAttribLocation(program, 1, "aNormal");
    gl.BindAttribLocation(program, 2, "aColour");
    if (withGroup) gl.BindAttribLocation(program, 3, "aGroup");
    gl.LinkProgram(program);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      log = SpriteBuildLog(program, true);
      gl.DeleteProgram(program);
      program = 0;
    }
  }
  if (vs != 0) gl.DeleteShader(vs);
  if (fs != 0) gl.DeleteShader(fs);
  return program;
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
  void ReadElementBuffer() { glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer); }

  static void Switch(GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); }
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

}  // namespace sprite_drawer_detail

class TestSpriteModelDrawer final : public SpriteModelDrawer, public DeviceResource {
 public:
  TestSpriteModelDrawer();
  ~TestSpriteModelDrawer() override;

  const AssetStatus& DrawModel(RenderContext& context, RenderModel& model, const SpriteModelView& view) override;

  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

  uint64_t DrawCalls() const { return drawCalls_; }

 private:
  // One linked program with the places of its uniforms; a program that did
  // not build is not tried again until a reset.
  struct SpriteProgram {
    uint32_t name = 0;
    int32_t modelView = -1;
    int32_t projection = -1;
    int32_t scale = -1;
    int32_t lightDirection = -1;
    int32_t lightColour = -1;
    int32_t ambient = -1;
    int32_t bones = -1;  // the skinned program's only
    bool failed = false;
    bool Make(const char* vertexText, bool skinned);
    void Release();
  };
  bool MakeProgram();
  bool MakeSkinnedProgram();

  SpriteProgram plain_;
  // The program of posed meshes: the same light, vertices moved by bones;
  // posed meshes are drawn unposed while it cannot be built.
  SpriteProgram skinned_;
  uint32_t vertexArray_ = 0;
  uint64_t drawCalls_ = 0;
};

inline TestSpriteModelDrawer::TestSpriteModelDrawer() : DeviceResource(1) {}

inline TestSpriteModelDrawer::~TestSpriteModelDrawer() { ReleaseGpuObjects(); }

inline void TestSpriteModelDrawer::ReleaseGpuObjects() {
  // Names made on a context that is gone are not deleted: they went with it.
  plain_.Release();
  skinned_.Release();
  if (vertexArray_ != 0 && glDeleteVertexArrays != nullptr) glDeleteVertexArrays(1, &vertexArray_);
  vertexArray_ = 0;
}

inline void TestSpriteModelDrawer::OnDeviceReset(int32_t phase) {
  if (phase == 0) {
    ReleaseGpuObjects();
  } else if (phase == 1) {
    plain_.failed = false;
    skinned_.failed = false;
  }
}

inline bool TestSpriteModelDrawer::SpriteProgram::Make(const char* vertexText, bool skinned) {
  if (name != 0) return true;
  if (failed || glCreateProgram == nullptr) return false;
  std::string log;
  const GLuint program = sprite_drawer_detail::LinkSpriteProgram(vertexText, sprite_drawer_detail::kSpriteFragmentText, skinned, log);
  if (program == 0) {
    // Once: the flag holds until a device reset gives the program another try.
    failed = true;
    DiagnosticReport(nullptr, __FILE__, __LINE__, "%s (%s): %s", kSpriteProgramFailedMessage,
                     skinned ? "skinned" : "plain", log.c_str());
    return false;
  }
  name = program;
  modelView = glGetUniformLocation(program, "uModelView");
  projection = glGetUniformLocation(program, "uProjection");
  scale = glGetUniformLocation(program, "uPositionScale");
  lightDirection = glGetUniformLocation(program, "uLightDirection");
  lightColour = glGetUniformLocation(program, "uLightColour");
  ambient = glGetUniformLocation(program, "uAmbient");
  bones = skinned ? glGetUniformLocation(program, "uBones") : -1;
  return true;
}

inline void TestSpriteModelDrawer::SpriteProgram::Release() {
  if (name != 0 && glDeleteProgram != nullptr) glDeleteProgram(name);
  name = 0;
}

inline bool TestSpriteModelDrawer::MakeProgram() {
  if (plain_.name != 0) return true;
  if (!plain_.Make(sprite_drawer_detail::SpriteVertexText(false).c_str(), false)) return false;
  if (glGenVertexArrays != nullptr) glGenVertexArrays(1, &vertexArray_);
  return true;
}

inline bool TestSpriteModelDrawer::MakeSkinnedProgram() {
  if (skinned_.name != 0) return true;
  return skinned_.Make(sprite_drawer_detail::SpriteVertexText(true).c_str(), true);
}

inline const AssetStatus& TestSpriteModelDrawer::DrawModel(RenderContext& context, RenderModel& model,
                                                    const SpriteModelView& view) {
  if (model.buildStage != 4) return kAssetDone;
  bool any = false;
  for (const MeshHandle& mesh : model.meshes) {
    if (mesh && mesh->geometry && mesh->geometry->noDraw == 0 && mesh->state.indexBufferCount > 0) any = true;
  }
  if (!any) return kAssetDone;
  if (context.IsDeferred() || !context.OnOwningThread()) return kAssetPending;
  if (!MakeProgram()) return plain_.failed ? kAssetFailed : kAssetPending;

  const bool ownArray = vertexArray_ != 0;
  sprite_drawer_detail::SpriteDrawSavedState saved;
  saved.Read(ownArray);
  if (ownArray) glBindVertexArray(vertexArray_);
  saved.ReadElementBuffer();
  // Which meshes are posed decides whether the skinned program is needed.
  bool anyPosed = false;
  for (size_t i = 0; i < model.meshes.size(); ++i) {
    if (model.meshes[i] && sprite_drawer_detail::SpritePoseOf(view.posed, i, *model.meshes[i]) != nullptr) anyPosed = true;
  }
  const bool skinned = anyPosed && MakeSkinnedProgram();
  // Row-vector matrices read column by column are the column-vector ones.
  auto setView = [&view](const SpriteProgram& program) {
    glUseProgram(program.name);
    glUniformMatrix4fv(program.modelView, 1, GL_FALSE, view.modelView.m);
    glUniformMatrix4fv(program.projection, 1, GL_FALSE, view.projection);
    glUniform3fv(program.lightDirection, 1, view.lightDirection);
    glUniform3fv(program.lightColour, 1, view.lightColour);
    glUniform3fv(program.ambient, 1, view.ambientColour);
  };
  if (skinned) setView(skinned_);
  setView(plain_);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  GLuint current = plain_.name;
  std::vector<float> boneTable;
  for (size_t i = 0; i < model.meshes.size(); ++i) {
    const MeshHandle& mesh = model.meshes[i];
    if (!mesh || !mesh->geometry || mesh->geometry->noDraw != 0 || mesh->state.indexBufferCount == 0) continue;
    const GpuBufferSet& buffers = mesh->state;
    if (buffers.positionBuffer.name == 0 || buffers.attributeBuffer.name == 0 || buffers.indexBuffers[0].name == 0) {
      continue;
    }
    const MeshRenderable* pose = skinned ? sprite_drawer_detail::SpritePoseOf(view.posed, i, *mesh) : nullptr;
    const GLuint program = pose != nullptr ? skinned_.name : plain_.name;
    if (program != current) {
      glUseProgram(program);
      current = program;
    }
    if (pose != nullptr) {
      sprite_drawer_detail::FillSpriteBoneTable(pose->pose, boneTable);
      glUniform4fv(skinned_.bones, 3 * sprite_drawer_detail::kSpriteBoneSlots, boneTable.data());
      glEnableVertexAttribArray(3);
    } else {
      glDisableVertexAttribArray(3);
    }
    glUniform1f(pose != nullptr ? skinned_.scale : plain_.scale, mesh->geometry->positionScale);
    glBindBuffer(GL_ARRAY_BUFFER, buffers.positionBuffer.name);
    glVertexAttribPointer(0, 3, GL_SHORT, GL_FALSE, sizeof(QuantisedPosition), nullptr);
    if (pose != nullptr) {
      glVertexAttribPointer(3, 1, GL_UNSIGNED_BYTE, GL_FALSE, sizeof(QuantisedPosition),
                            reinterpret_cast<const void*>(offsetof(QuantisedPosition, groupSlot)));
    }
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
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(1);
  glDisableVertexAttribArray(2);
  glDisableVertexAttribArray(3);
  saved.Restore(ownArray);
  return kAssetDone;
}

}  // namespace hlx::test
