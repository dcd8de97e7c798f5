#include "ui_thread_scene.h"

#include <cstdlib>

#include "graphics/frame_sync.h"
#include "platform/window.h"
#include "shell/main_window.h"

void UiThreadScene::TearDown() {
  StopUi();
  // A run whose input closed the window left the main window destroyed; the
  // tests after this one draw into it and wait on it as a window that lives.
  theMainWindow.destroyed = false;
  unsetenv("ZUVORUN_INPUT");
  if (client_size_saved_) {
    theMainWindow.client_width = saved_client_width_;
    theMainWindow.client_height = saved_client_height_;
    client_size_saved_ = false;
  }
}

void UiThreadScene::StartUi(const std::string& input) {
  run.dir().Write("input.txt", input);
  setenv("ZUVORUN_INPUT", (run.dir().path() / "input.txt").c_str(), 1);
  StartUi();
}

void UiThreadScene::StartUi() {
  StopUi();
  stop = false;
  ui_ready = false;
  ui = std::thread([this] { RunUi(); });
  while (!ui_ready.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void UiThreadScene::StopUi() {
  stop = true;
  if (ui.joinable()) ui.join();
}

void UiThreadScene::WaitFrames(uint32_t n) {
  const uint32_t until = FrameSync.frameCount.load() + n;
  while (FrameSync.frameCount.load() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void UiThreadScene::SetLooping(bool looping) {
  {
    std::lock_guard<std::mutex> lock(passes_mutex_);
    looping_ = looping;
  }
  pass_done_.notify_all();
}

void UiThreadScene::WaitUiPass() {
  std::unique_lock<std::mutex> lock(passes_mutex_);
  // The pass under way may have begun before the call: the one after it has not.
  const uint64_t until = passes_ + 2;
  pass_done_.wait(lock, [&] { return passes_ >= until || !looping_; });
}

void UiThreadScene::UseClientSize(int32_t width, int32_t height) {
  if (!client_size_saved_) {
    saved_client_width_ = theMainWindow.client_width;
    saved_client_height_ = theMainWindow.client_height;
    client_size_saved_ = true;
  }
  theMainWindow.client_width = width;
  theMainWindow.client_height = height;
}

void UiThreadScene::RunUi() {
  VideoInit(video_backend);
  MainWindowInstall();
  theMainWindow.Create();
  OnUiWindowCreated();
  SetLooping(true);
  ui_ready = true;
  while (!stop.load()) {
    HostMessage m;
    while (HostPeekMessage(&m)) HostDispatchMessage(m);
    OnUiPass();
    {
      std::lock_guard<std::mutex> lock(passes_mutex_);
      ++passes_;
    }
    pass_done_.notify_all();
    std::this_thread::sleep_for(ui_pass_sleep);
  }
  SetLooping(false);
  OnUiWindowEnding();
  VideoQuit();
}
