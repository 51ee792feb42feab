// The scene renderer's occlusion depth, object highlight, reflection and
// caustics passes: their construction and the scene targets they are given.
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/ObjectHighlightPass.h"
#include "renderer/passes/OcclusionDepthPass.h"
#include "renderer/passes/ReflectionPass.h"
#include "renderer/views/SkyBoxMaps.h"

namespace hlx {

void SceneRenderer::CreateSecondaryPasses() {
  occlusionDepthPass = std::make_unique<OcclusionDepthPass>(&rtManager);
  objectHighlightPass = std::make_unique<ObjectHighlightPass>(&rtManager);
  reflectionPass = std::make_unique<ReflectionPass>(&rtManager);
  causticsPass = std::make_unique<CausticsPass>(&rtManager);
  reflectionPass->SetEnabled(true);
}

void SceneRenderer::HandTargetsToSecondaryPasses() {
  if (objectHighlightPass) objectHighlightPass->sourceTarget = forwardTarget;
  if (occlusionDepthPass) occlusionDepthPass->ResetForTargets();
}

void SceneRenderer::DropSecondaryPassTargets() {
  if (objectHighlightPass) objectHighlightPass->sourceTarget.reset();
}

}  // namespace hlx
