/*
 * Refuses an incomplete pass or unbuilt model, otherwise stores the placement in the model's draw
 * fields and has it file its records.
 */
#include "scene/node/SceneDrawPass.h"

#include "model/RenderModel.h"
#include "model/draw/DrawProgram.h"

namespace hlx {

bool SubmitNodeModel(RenderModel& model, const Matrix& world, const SceneDrawPass& pass,
                     const std::vector<PartFilterEntry>* partFilter) {
  if (pass.lists == nullptr || pass.host == nullptr || pass.view == nullptr || pass.features == nullptr) return false;
  if (model.buildStage != 4) return false;
  model.drawFields.world = world;
  // Elements 12 to 14 are the matrix's translation, so position always agrees with world.
  model.drawFields.position[0] = world.m[12];
  model.drawFields.position[1] = world.m[13];
  model.drawFields.position[2] = world.m[14];
  model.Draw(*pass.lists, *pass.host, *pass.view, *pass.features, partFilter);
  return true;
}

}  // namespace hlx
