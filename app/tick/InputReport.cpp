/*
 * Answers the input reporter by calling the application's getters at each question; a getter left
 * unset reads as zero, null or false. Pointer moves and left clicks run the other way, into the
 * reporter's listener sender. The tick's input slot looks the client object up on each call and
 * does nothing when there is none.
 */
#include "app/tick/InputReport.h"

#include <utility>

#include "app/client/ClientObject.h"

namespace hlx {

namespace {

constexpr int32_t kLeftButton = 0;

}  // namespace

ClientInputReport::ClientInputReport(InputReportSources sources) : sources(std::move(sources)) {}

void ClientInputReport::OnPointerMoved(float x, float y) {
  // The cast drops the fraction toward zero: 12.9 is sent as 12.
  reporter.listenerSender.OnMovement(static_cast<int32_t>(x), static_cast<int32_t>(y), 0, 0);
}

void ClientInputReport::OnLeftClick(float x, float y) {
  reporter.listenerSender.OnClick(static_cast<int32_t>(x), static_cast<int32_t>(y), kLeftButton, 0);
}

int32_t ClientInputReport::CurrentClientState() { return sources.clientState ? sources.clientState() : 0; }

Connection* ClientInputReport::GameConnection() { return sources.gameConnection ? sources.gameConnection() : nullptr; }

uint64_t ClientInputReport::FrameTime() { return sources.frameTime ? sources.frameTime() : 0; }

bool ClientInputReport::HasWindow() { return WindowMode() != 0; }

int32_t ClientInputReport::WindowMode() { return sources.windowMode ? sources.windowMode() : 0; }

bool ClientInputReport::WindowHasFocus() { return sources.windowFocused && sources.windowFocused(); }

int32_t ClientInputReport::RenderWidth() { return sources.renderWidth ? sources.renderWidth() : 0; }

int32_t ClientInputReport::RenderHeight() { return sources.renderHeight ? sources.renderHeight() : 0; }

uint8_t ClientInputReport::AntialiasingMode() { return sources.antialiasingMode ? sources.antialiasingMode() : 0; }

const std::vector<ReportedKeyEvent>& ClientInputReport::KeyEvents() {
  // The source appends, so without this the presses of earlier calls would be reported again. The
  // next call overwrites the list the caller was given.
  keys_.clear();
  if (sources.keyEvents) sources.keyEvents(keys_);
  return keys_;
}

void ClientTickInput::AdvanceInputQueue() {
  if (ClientObject* client = client_()) client->tickInput.AdvanceQueue();
}

void ClientTickInput::SnapshotInput() {
  if (ClientObject* client = client_()) client->tickInput.Snapshot(client->keyboard);
}

}  // namespace hlx
