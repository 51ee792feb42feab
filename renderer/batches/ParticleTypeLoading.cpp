/*
 * Reads particle definitions from the cache and converts them into the emitter and effector types
 * the particle system runs on. The source methods answer from one archive's reference table and
 * files, and report a group as pending or a file as not fetched until the cache has it.
 * ParticleTypeLoader::Update is meant to be called repeatedly: it returns false until the loader
 * has everything, then converts the records, hands both tables to the system and drops the decoded
 * data.
 */
#include "renderer/batches/ParticleTypeLoading.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cache/CacheManager.h"
#include "cache/CacheTokens.h"
#include "cache/ReferenceTable.h"

namespace hlx {

namespace {

// Groups of the particle archive hold far fewer files; a table that names
// more is bad data.
constexpr uint32_t kMaxFiles = ParticleDefinitionLoader::kMaxDefinitions;

}  // namespace

// A group the reference table does not list also gives Pending, so the result alone cannot tell it
// from one still loading.
ParticleDefinitionSource::GroupState CacheParticleDefinitionSource::GroupExists(int32_t group) {
  if (cache_ == nullptr || group < 0) return GroupState::Pending;
  const ArchiveInfo* archive = cache_->Archive(archiveId_);
  if (archive == nullptr || !IsDone(cache_->IsArchiveReady(*archive))) return GroupState::Pending;
  bool exists = false;
  std::vector<uint32_t> ids;
  cache_->VisitCurrentTable(*archive, [&](const ReferenceTable& table) {
    exists = table.GroupExists(static_cast<uint32_t>(group));
    if (exists) table.ListFileIds(ids, static_cast<uint32_t>(group));
  });
  if (!exists) return GroupState::Pending;
  // One file stands for the whole group here; a group with no listed ids is asked for file 0.
  const uint32_t first = ids.empty() ? 0 : ids.front();
  return IsDone(cache_->HasFile(*archive, group, first, archive->EffectivePriority(), true)) ? GroupState::Done
                                                                                           : GroupState::Pending;
}

// Counts slots up to the highest file id, not files: ids 0, 2 and 7 give 8, so gaps are included.
// A count above kMaxFiles gives 0, the same as an unknown group.
uint32_t CacheParticleDefinitionSource::FileSlotCount(int32_t group) {
  if (cache_ == nullptr || group < 0) return 0;
  const ArchiveInfo* archive = cache_->Archive(archiveId_);
  if (archive == nullptr) return 0;
  uint64_t count = 0;
  cache_->VisitCurrentTable(*archive, [&](const ReferenceTable& table) {
    if (!table.GroupExists(static_cast<uint32_t>(group))) return;
    std::vector<uint32_t> ids;
    table.ListFileIds(ids, static_cast<uint32_t>(group));
    // The sum is 64-bit so that a highest id of 0xFFFFFFFF cannot wrap to 0 and pass the limit
    // below.
    count = ids.empty() ? table.GroupFileCount(group) : uint64_t{*std::max_element(ids.begin(), ids.end())} + 1;
  });
  return count > kMaxFiles ? 0 : static_cast<uint32_t>(count);
}

// On failure out is left empty, but an empty file also leaves it empty and returns true, so rely
// on the result and not on the size.
bool CacheParticleDefinitionSource::FetchFile(int32_t group, uint32_t file, std::vector<uint8_t>& out) {
  out.clear();
  if (cache_ == nullptr || group < 0) return false;
  const ArchiveInfo* archive = cache_->Archive(archiveId_);
  if (archive == nullptr) return false;
  SharedByteArray bytes;
  const AssetStatus& status =
      cache_->RequestFile(bytes, *archive, group, file, archive->EffectivePriority(), true, false, false);
  if (!IsDone(status) || !bytes) return false;
  out.resize(bytes->Capacity());
  if (!out.empty()) std::memcpy(out.data(), bytes->Data(), out.size());
  return true;
}

// Gives the definition's general names their particle meaning: keyed values become size, scaled
// ones angular speed, stepped ones angle, and slopes the rates of change. Nothing is rescaled or
// derived here, so the slopes and deltas must already be worked out in the definition.
ParticleType MakeParticleType(const EmitterDefinition& d) {
  ParticleType t;
  t.azimuth1 = d.angles[0];
  t.azimuth2 = d.angles[1];
  t.polar1 = d.angles[2];
  t.polar2 = d.angles[3];
  t.rateMin = d.emissionRateMin;
  t.rateMax = d.emissionRateMax;
  t.lifetimeMin = d.lifetimeMin;
  t.lifetimeMax = d.lifetimeMax;
  t.speedMin = d.speedMin;
  t.speedMax = d.speedMax;
  t.targetSpeed = d.speedMiddle;
  t.accelerationTime = d.speedMiddleTime;
  t.dampingMode = d.speedDampingMode;
  t.dampingFactor = d.speedDamping;
  t.sizeMin = d.keyedMin;
  t.sizeMax = d.keyedMax;
  t.finalSize = d.keyedMiddle;
  t.sizeTime = d.keyedMiddleTime;
  t.singleLerpColour = d.colourOnGradient ? 1 : 0;
  t.targetColour = d.colourMiddle;
  t.colourFadeTime = d.colourMiddleTime;
  t.alphaFadeTime = d.alphaMiddleTime;
  t.angularSpeedMin = d.scaledMin;
  t.angularSpeedMax = d.scaledMax;
  t.angleMin = d.steppedMin;
  t.angleMax = d.steppedMax;
  t.angleSteps = d.stepCount;
  t.upperLevel = d.paramC;
  t.lowerLevel = d.paramD;
  t.red = {d.redLow, d.redHigh, d.redDelta};
  t.green = {d.greenLow, d.greenHigh, d.greenDelta};
  t.blue = {d.blueLow, d.blueHigh, d.blueDelta};
  t.alpha = {d.alphaLow, d.alphaHigh, d.alphaDelta};
  t.redFadeRate = d.redSlope;
  t.greenFadeRate = d.greenSlope;
  t.blueFadeRate = d.blueSlope;
  t.alphaFadeRate = d.alphaSlope;
  t.acceleration = d.speedSlope;
  t.sizeRate = d.keyedSlope;
  t.forces.assign(d.idList1.begin(), d.idList1.end());
  t.firstEffectors = d.idList2;
  t.secondEffectors = d.idList3;
  t.materialIndex = d.paramB;
  return t;
}

EffectorType MakeEffectorType(const ParticleEffectorDefinition& d, int32_t index) {
  EffectorType e;
  e.id = index;
  for (int k = 0; k < 3; ++k) e.direction[k] = d.vector[k];
  const float length = std::sqrt(d.vector[0] * d.vector[0] + d.vector[1] * d.vector[1] + d.vector[2] * d.vector[2]);
  // The flag only flips the sign of the strength; direction keeps the vector at its full length,
  // and the ranges below use the unsigned length.
  e.strength = d.flag10 != 0 ? -length : length;
  // Zero is replaced by 1 because the ranges below divide by it.
  const float divisor = d.value4 != 0 ? static_cast<float>(d.value4) : 1.0f;
  e.falloffMode = d.mode;
  e.falloffFactor = divisor;
  switch (d.mode) {
    case 0:
      e.range = 3.4028235e38f;
      break;
    case 1: {
      // Mode 1 stores a squared reach and mode 2 a plain one: vector (3, 4, 0) with value4 2 has
      // length 5 and reach 20, so mode 1 gives 400 and mode 2 gives 20.
      const float reach = 8.0f * length / divisor;
      e.range = reach * reach;
      break;
    }
    case 2:
      e.range = 8.0f * length / divisor;
      break;
    default:
      break;
  }
  e.coneAngle = d.angle;
  e.coneThreshold = std::cos(d.angle);
  e.target = d.value2;
  e.kind = d.value6;
  return e;
}

bool ParticleTypeLoader::Update(ParticleSystem& system) {
  if (done_) return true;
  // Both tables must be filled to skip loading; if just one is, the load goes ahead and replaces
  // both.
  if (!system.particleTypes.empty() && !system.effectorTypes.empty()) {
    done_ = true;
    return true;
  }
  if (!loader_.Load()) return false;
  FeedEmitterDefinitions(loader_, records_, table_);
  std::vector<ParticleType> types;
  types.reserve(table_.runtimeCount);
  for (uint32_t i = 0; i < table_.runtimeCount; ++i) types.push_back(MakeParticleType(table_.runtimeRecords[i]));
  std::vector<EffectorType> effectors;
  const std::vector<ParticleEffectorDefinition>& decoded = loader_.Effectors();
  effectors.reserve(decoded.size());
  // The id is the position in the decoded list, so the order must be kept.
  for (size_t i = 0; i < decoded.size(); ++i) effectors.push_back(MakeEffectorType(decoded[i], static_cast<int32_t>(i)));
  system.particleTypes = std::move(types);
  system.effectorTypes = std::move(effectors);
  // Cleared only after both conversions, since decoded refers to the loader's own list.
  loader_.Clear();
  done_ = true;
  return true;
}

}  // namespace hlx
