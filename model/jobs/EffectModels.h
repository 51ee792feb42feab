// GetEffectModel: the built model of a graphic effect definition, from its
// provider's model cache or built on a miss in the caller's thread.
//
// A miss asks for the model file (model archive, group = the definition's
// model id, file 0, request level 1) each call until it is local; then the
// model is built at once, through its GL-bound last steps, and cached under
// the definition id (the least recently used models go past the cache's
// budget). The status is Done with the model, else the file request's
// (Pending, Failed); a model file that does not decode answers Failed.
// Nothing is cached for a Pending or Failed answer, so a later call asks
// again. While model building is switched off the answer is the empty
// entry and the status is left as it was.
//
// The answered entry is the cache's; a caller keeping the model copies its
// reference. Threads: main thread only (the build uploads through GL).
#pragma once

#include "cache/ArchiveSet.h"
#include "definitions/types/GraphicEffectDefinition.h"
#include "model/jobs/ModelBuildRequest.h"

namespace hlx {

inline constexpr int32_t kEffectModelArchiveId = 47;

// Where the model files come from: Done with the file, Pending while it is
// not local, Failed when the archive has no such model.
class EffectModelFiles {
 public:
  virtual ~EffectModelFiles() = default;
  virtual const AssetStatus& RequestModelFile(int32_t modelId, SharedByteArray& file) = 0;
};

// The model archive of the cache: file 0 of group = the model id, request level 1.
class ArchiveEffectModelFiles final : public EffectModelFiles {
 public:
  ArchiveEffectModelFiles(ArchiveSet* archives, const ArchiveInfo* modelArchive)
      : archives_(archives), modelArchive_(modelArchive) {}
  const AssetStatus& RequestModelFile(int32_t modelId, SharedByteArray& file) override;

 private:
  ArchiveSet* archives_;
  const ArchiveInfo* modelArchive_;
};

struct EffectModelSource {
  ModelContext* context = nullptr;  // materials, texture sets, batch keys and the build switch
  bool buildAllowed = true;         // the caller's own switch
  EffectModelFiles* files = nullptr;
};

const EffectModelCache::Entry& GetEffectModel(const GraphicEffectDefinition& definition, const AssetStatus** status,
                                              const EffectModelSource& source);

// The build of a decoded-to-be model file in the order the effect models
// use; false when the file does not decode (the model is then left empty).
bool BuildEffectModel(RenderModel& model, const GraphicEffectDefinition& definition, ByteBuffer& file,
                      ModelContext* context);

}  // namespace hlx
