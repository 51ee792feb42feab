#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "audio/AudioDevice.h"
#include "audio/AudioLocks.h"
#include "audio/AudioWorkerRoles.h"
#include "core/threads/WorkerRegistry.h"
#include "tests/audio/AudioTestSupport.h"

namespace hlx {
namespace {

int16_t OutputSample(SampleBuffer& out, uint32_t index) {
  const uint8_t* at = out.Plane(0).data.data() + index * 2;
  return static_cast<int16_t>(at[0] | (at[1] << 8));
}

void WriteMaster(SampleBuffer& master, uint32_t channel, const std::vector<float>& values) {
  uint8_t* to = master.MutablePlane(channel).data.data();
  for (size_t k = 0; k < values.size(); ++k) std::memcpy(to + (master.WriteOffset(channel) + k) * 4, &values[k], 4);
}

// The device's mixer worker finds no device in an empty holder, so these
// tests drive the conversion themselves; the paused SDL device stays out of
// the way of the callback calls made here.
struct OpenDevice {
  OpenDevice() {
    test::UseAudioDriver("dummy");
    device = std::make_shared<SdlAudioDevice>(registry, AudioConfig{});
    opened = device->Open(&idle, AudioConfig{});
    device->Pause();
  }
  WorkerRegistry registry;
  DeviceHolder idle;
  std::shared_ptr<SdlAudioDevice> device;
  bool opened = false;
};

TEST(AudioDevice, OpensSixteenBitStereoOnTheDummyDriver) {
  OpenDevice d;
  ASSERT_TRUE(d.opened);
  EXPECT_NE(d.device->DeviceId(), 0u);
  EXPECT_EQ(d.device->State(), kDeviceRunning);
  ASSERT_NE(d.device->GetMixer(), nullptr);
  EXPECT_TRUE(d.device->GetMixer()->HasWorker());
  EXPECT_EQ(d.device->OutputBuffer(0).Format().id, kFormatInt16);
  EXPECT_EQ(d.device->OutputBuffer(0).Frames(), 1024u);
  EXPECT_EQ(d.device->GetMixer()->MasterBus()->mixBuffer->Frames(), 4096u);
  d.device->Stop();
  EXPECT_EQ(d.device->State(), kDeviceStopped);
}

TEST(AudioDevice, ConvertsTheMasterWithClippingAndPadsWithSilence) {
  OpenDevice d;
  ASSERT_TRUE(d.opened);
  SampleBuffer& master = *d.device->GetMixer()->MasterBus()->mixBuffer;
  WriteMaster(master, 0, {1.5f, -1.5f, 0.5f, -0.5f});
  WriteMaster(master, 1, {0.0f, 0.25f, 1.0f, -1.0f});
  master.AdvanceWrite(4);
  {
    std::lock_guard<std::mutex> lock(DeviceMutex());
    d.device->FillOutput(0.001f);
  }
  SampleBuffer& out = d.device->OutputBuffer(0);
  EXPECT_EQ(out.Readable(0), 1024u);
  const int16_t expected[] = {32767, 0, -32768, 8191, 16383, 32767, -16383, -32767};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(OutputSample(out, i), expected[i]) << i;
  for (uint32_t i = 8; i < 2048; ++i) ASSERT_EQ(OutputSample(out, i), 0) << i;
  EXPECT_EQ(master.Readable(0), 0u);
  EXPECT_EQ(d.device->WriteIndex(), 1);

  // An empty master still hands SDL a full buffer of silence.
  {
    std::lock_guard<std::mutex> lock(DeviceMutex());
    d.device->FillOutput(0.001f);
  }
  EXPECT_EQ(d.device->OutputBuffer(1).Readable(0), 1024u);

  // A callback that wants more than the buffer holds gets it, then silence,
  // and the next callback starts on the next buffer.
  std::vector<uint8_t> stream(6000, 0xAB);
  d.device->FeedCallback(stream.data(), static_cast<int32_t>(stream.size()));
  EXPECT_EQ(stream[0], 0xFF);
  EXPECT_EQ(stream[1], 0x7F);
  for (size_t i = 4096; i < stream.size(); ++i) ASSERT_EQ(stream[i], 0) << i;
  EXPECT_EQ(d.device->ReadIndex(), 1);
  EXPECT_EQ(out.Readable(0), 0u);
  // The next buffer is the silent one; then the empty third waits for the mixer.
  d.device->FeedCallback(stream.data(), 4096);
  EXPECT_EQ(d.device->ReadIndex(), 2);
  d.device->FeedCallback(stream.data(), 4096);
  EXPECT_EQ(d.device->ReadIndex(), 2);
}

TEST(AudioDevice, LendsSixStreamSlots) {
  OpenDevice d;
  std::vector<StreamSlot*> slots;
  for (int i = 0; i < AudioDevice::kStreamSlots; ++i) {
    StreamSlot* slot = d.device->AcquireStreamSlot();
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->HasStream());
    slots.push_back(slot);
  }
  EXPECT_EQ(d.device->StreamSlotsInUse(), 6);
  EXPECT_EQ(d.device->AcquireStreamSlot(), nullptr);
  d.device->ReleaseStreamSlot(slots[3]);
  d.device->ReleaseStreamSlot(slots[3]);  // a second release counts nothing
  EXPECT_EQ(d.device->StreamSlotsInUse(), 5);
  EXPECT_EQ(d.device->AcquireStreamSlot(), slots[3]);
}

}  // namespace
}  // namespace hlx

namespace hlx {
namespace {

TEST(AudioWorkerRoles, RegistersTheMixerAndTheDecoder) {
  WorkerRegistry registry;
  RegisterAudioWorkerRoles(registry);
  auto mixer = registry.FindRole("MixerWorker");
  auto decoder = registry.FindRole("VorbisWorker");
  ASSERT_TRUE(mixer && decoder);
  EXPECT_NE(dynamic_cast<MixerWorker*>(mixer().get()), nullptr);
  EXPECT_NE(dynamic_cast<VorbisStream*>(decoder().get()), nullptr);
}

// On a machine without a sound card the system sound library would write a
// dozen lines of its own to the terminal while the device looks for one;
// opening the device keeps them off the terminal. A child process opens the
// device on the system driver with its error output sent to a file.
TEST(AudioDevice, OpeningOnTheSystemDriverWritesNothingToTheTerminal) {
  char path[] = "/tmp/hlx-audio-stderr-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(file, 2);
    test::UseAudioDriver("alsa");
    WorkerRegistry registry;
    DeviceHolder idle;
    auto device = std::make_shared<SdlAudioDevice>(registry, AudioConfig{});
    if (device->Open(&idle, AudioConfig{})) device->Stop();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  std::string written;
  char chunk[512];
  lseek(file, 0, SEEK_SET);
  for (ssize_t n; (n = read(file, chunk, sizeof chunk)) > 0;) written.append(chunk, static_cast<size_t>(n));
  close(file);
  unlink(path);
  EXPECT_EQ(written.find("ALSA lib"), std::string::npos) << written;
}

}  // namespace
}  // namespace hlx
