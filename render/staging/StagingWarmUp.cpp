#include "render/staging/StagingWarmUp.h"

#include <GL/glew.h>

#include <optional>
#include <utility>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderDevice.h"
#include "render/resources/GpuBuffer.h"
#include "render/staging/StagingBuffer.h"

namespace hlx {
namespace {

constexpr uint32_t kWarmUpStreamDraw = 0x88E0;
constexpr uint32_t kWarmUpDynamicDraw = 0x88E8;
constexpr int kWarmUpMapWriteUnsynchronised = 5;

void WarmUpOneStagingBuffer(uint32_t size) {
  GlBuffer record;
  record.backendId = GetBackendId();
  StagingBuffer::AcquirePixelBuffer(record, size);
  MappedRange range;
  GlBuffer::Map(range, record, kGlPixelUnpackBuffer, kWarmUpStreamDraw, kWarmUpDynamicDraw,
                kWarmUpMapWriteUnsynchronised, 0, 0);
  // A buffer that gave no pointer is not pooled again.
  if (range.data == nullptr) record.flags |= GlBuffer::kNeverRecycle;
  if (record.mapped) GlBuffer::Unmap(record, kGlPixelUnpackBuffer);
  // Into the pool, or deleted when the pool does not take it.
  PixelBuffer::ReleaseOrRecycle(record);
  Gl().BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

}  // namespace

bool StagingBuffersEnabled() {
  const RenderDevice* device = RenderDevice::Get();
  return device != nullptr && device->MainContext() != nullptr && device->capabilities.usePixelBufferObjects;
}

int32_t WarmUpStagingBuffers() { return WarmUpStagingBuffers(StagingBuffersEnabled); }

int32_t WarmUpStagingBuffers(const std::function<bool()>& enabled) {
  StagingWarmUpJob job(enabled);
  job.Finish();
  return job.Taken();
}

StagingWarmUpJob::StagingWarmUpJob(std::function<bool()> enabled) : enabled_(std::move(enabled)) {}

bool StagingWarmUpJob::Step() {
  if (done_) return false;
  constexpr size_t kGroups = sizeof kStagingWarmUpSeries / sizeof kStagingWarmUpSeries[0];
  if (inGroup_ == kStagingWarmUpSeries[group_].count) {
    inGroup_ = 0;
    ++group_;
  }
  // The switch is read at the start of every group.
  if (group_ >= kGroups || (inGroup_ == 0 && (!enabled_ || !enabled_()))) {
    done_ = true;
    return false;
  }
  WarmUpOneStagingBuffer(kStagingWarmUpSeries[group_].size);
  ++inGroup_;
  ++taken_;
  // The last buffer of the last group ends the series without another step.
  if (group_ + 1 == kGroups && inGroup_ == kStagingWarmUpSeries[group_].count) done_ = true;
  return true;
}

void StagingWarmUpJob::Finish() {
  while (Step()) {
  }
}

uint32_t StagingWarmUpJob::NextSize() const {
  if (done_) return 0;
  constexpr size_t kGroups = sizeof kStagingWarmUpSeries / sizeof kStagingWarmUpSeries[0];
  size_t group = group_;
  if (inGroup_ == kStagingWarmUpSeries[group].count) ++group;
  return group < kGroups ? kStagingWarmUpSeries[group].size : 0;
}

namespace {

std::optional<StagingWarmUpJob>& ProcessStagingWarmUp() {
  static std::optional<StagingWarmUpJob> job;
  return job;
}

// The serial of the device the process-wide job was started for.
uint64_t& ProcessStagingWarmUpDevice() {
  static uint64_t serial = 0;
  return serial;
}

// The process-wide job's steps need the device it was started for and its
// main context; once they have gone the job ends rather than touch a pool
// without a device. A device created since (after a client shut down and
// another one started) is not the job's: its pool was never asked for the
// series, and its own start begins a series of its own.
bool ProcessStagingWarmUpLive() {
  std::optional<StagingWarmUpJob>& job = ProcessStagingWarmUp();
  if (!job || job->Done()) return false;
  const RenderDevice* device = RenderDevice::Get();
  if (device == nullptr || device->MainContext() == nullptr || device->Serial() != ProcessStagingWarmUpDevice()) {
    job.reset();
    return false;
  }
  return true;
}

}  // namespace

void StartStagingWarmUp() {
  const RenderDevice* device = RenderDevice::Get();
  ProcessStagingWarmUpDevice() = device != nullptr ? device->Serial() : 0;
  ProcessStagingWarmUp().emplace(StagingBuffersEnabled);
}

void StopStagingWarmUp() { ProcessStagingWarmUp().reset(); }

bool StepStagingWarmUp() { return ProcessStagingWarmUpLive() && ProcessStagingWarmUp()->Step(); }

void FinishStagingWarmUp() {
  while (StepStagingWarmUp()) {
  }
}

bool StagingWarmUpPending() { return ProcessStagingWarmUpLive(); }

uint32_t NextStagingWarmUpSize() { return ProcessStagingWarmUpLive() ? ProcessStagingWarmUp()->NextSize() : 0; }

int32_t StagingWarmUpTaken() {
  // An unfinished job of a device that has gone is dropped first.
  ProcessStagingWarmUpLive();
  const std::optional<StagingWarmUpJob>& job = ProcessStagingWarmUp();
  return job ? job->Taken() : 0;
}

}  // namespace hlx
