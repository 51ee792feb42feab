/*
 * Passes a highlight draw's tint and scale to the given program by uniform name, keeping no state
 * between calls.
 */
#include "lighting/shadows/RendererSupport.h"

#include "render/gl/RenderContext.h"

namespace hlx {

void SetHighlightUniforms(ShaderProgram& program, const float tint[4], float scale) {
  RenderContext::SetUniformFloat4(program, "uTint", tint[0], tint[1], tint[2], tint[3]);
  RenderContext::SetUniformFloat(program, "uHighlightScale", scale);
}

}  // namespace hlx
