// Small routines the scene renderer's passes share.
#pragma once

namespace hlx {

class ShaderProgram;

// The highlight pass's uniforms on the bound program: "uTint" (vec4) and
// "uHighlightScale" (float, -0.5 when nothing else applies). Uniforms the
// program lacks are skipped.
void SetHighlightUniforms(ShaderProgram& program, const float tint[4], float scale);
// The highlight scale of a draw that no highlight applies to.
inline constexpr float kNoHighlightScale = -0.5f;

}  // namespace hlx
