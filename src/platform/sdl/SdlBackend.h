#pragma once
#include "platform/Backend.h"
#include "platform/Fingers.h"
#include "platform/Input.h"
#include "platform/audio/Mixer.h"
#include "platform/gles/Renderer.h"
#include "platform/gles/SceneScaler.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::sdl {

struct WindowOptions {
  std::string title = "Gyrotube";
  int width = 540, height = 960;  // logical window size; the drawable may be larger on high-density screens
  bool fixedSize = false;         // orientation requests leave the window as it is (a size given on the command line)
  bool vsync = true;
  bool pacing = true;  // sleep to the engine's target frame rate
  int msaa = -1;       // samples per pixel, 0 for none, -1: 4 unless the rasteriser is software
  // Without multisampling, a pass that smooths the scene's edges: 0 off, 1 on,
  // -1 on unless the rasteriser is software (it halves llvmpipe's frame rate).
  int smoothing = -1;
  // The scene's resolution as a fraction of the frame's width and height
  // (the interface stays at full resolution): 0 chooses it from what frames
  // cost against the target rate, rising again when they are fast.
  float sceneScale = 0;
  bool sound = true;
  // TrueType files to try in order, per face; the first that loads is used.
  // Text is not drawn without one.
  std::vector<std::string> fontRegular, fontBold;
  // One line for each font file passed over, and for none at all.
  std::function<void(const std::string&)> warn;
};

// The real machine: an SDL2 window with an OpenGL ES 3.0 context, SDL input
// and an SDL sound device fed by our mixer. Only this backend knows SDL; the
// drawing is the GLES renderer's and the mixing the mixer's.
//
// Touches come from SDL's finger events; with no touch device the left mouse
// button acts as the first finger. SDL's own translations between the two are
// switched off so that one press never arrives twice.
class SdlBackend : public Backend {
 public:
  SdlBackend();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Opens the window, the context and the sound device. False with one line
  // saying what is missing (no display, no OpenGL ES 3.0 context). No sound
  // device is no failure: the game then runs silent.
  bool Open(const WindowOptions& options, std::string& error);
  // Sets the engine's screen to the window's drawable size.
  void Attach(Engine& engine);

  float BeginFrame(Engine& engine, Input& input) override;
  float PeriodAfterHold(const Engine& engine) const override;
  void Draw(Engine& engine) override;
  void Pace(Engine& engine) override;
  void KeepOnScreen();
  void ApplyOrientation(Engine& engine, int code) override;
  bool OpenUrl(const std::string& url) override;
  // Desktops have one; phones and tablets steer by touch alone.
  bool HasKeyboard() const override;
  // F11 and Alt+Enter: between a window and the whole screen.
  void ToggleFullscreen(Engine& engine);
  bool Fullscreen() const;

  // Scripted runs: this backend's input and frame time are replaced by those
  // of `source` (the window still takes its own events); nullptr gives them back.
  void SetInputSource(Backend* source) { inputSource_ = source; }
  // A fixed frame time in seconds, 0 to measure it.
  void SetFixedStep(float seconds) { fixedStep_ = seconds; }

  // Test aid: a gamepad made in SDL's own virtual device layer, so that a
  // script's `pad` commands arrive as SDL game controller events, plugged in
  // and pulled out like a real one.
  GamepadSink& VirtualGamepad() { return virtualPad_; }
  // Gamepads open now.
  std::size_t Gamepads() const { return pads_.size(); }

  // While set, Draw draws and shows nothing: the frames still run.
  void SkipDraws(bool skip) { skipDraws_ = skip; }
  // The next Draw keeps a copy of the frame it shows (RGBA, top row first).
  void CaptureNextFrame() { captureNext_ = true; }
  bool TakeCapture(std::vector<std::uint8_t>& rgba, int& width, int& height);

  // Drops the OpenGL ES context and makes a new one, as when a phone takes the
  // context away while the game is in the background. False when no new one can be had.
  bool RecreateContext(std::string& error);
  void ResizeWindow(int width, int height);

  int DrawableWidth() const { return drawableW_; }  // the frame's, without bars
  int DrawableHeight() const { return drawableH_; }
  const gles::FrameStats& RenderStats() const { return renderer_->Stats(); }
  bool Drew() const { return drew_; }  // the last frame was drawn; false: the window showed the one before
  double SwapSeconds() const { return swapSeconds_; }
  double PaceSeconds() const { return paceSeconds_; }    // slept by the last Pace
  double LateSeconds() const { return lateSeconds_; }    // of which past the time it was to wake
  double SoundSeconds() const { return soundSeconds_; }  // mixing sound ahead for the device
  double EventSeconds() const { return eventSeconds_; }  // in SDL's event queue (the window system's round trips)
  // This thread's processor time in the swap and the event queue of the last frame.
  double SwapCpuSeconds() const { return swapCpuSeconds_; }
  double EventCpuSeconds() const { return eventCpuSeconds_; }
  const std::string& VideoDriver() const { return videoDriver_; }
  const std::string& AudioDriver() const { return audioDriver_; }  // empty: silent
  const std::string& ContextDescription() const { return contextDescription_; }
  bool Vsync() const { return vsync_; }
  gles::Renderer& GetRenderer() { return *renderer_; }
  audio::Mixer& GetMixer() { return mixer_; }

 private:
  bool MakeContext(std::string& error);
  void LoadFonts();
  void WaitWhileHidden(Engine& engine);
  void OpenSound();
  void GiveBackOldScene();
  void PumpAudio(Engine& engine);
  void HandleEvent(Engine& engine, const void* event);
  void HandleWindowEvent(Engine& engine, int event);  // an SDL_WindowEventID
  void HandleKeyDown(Engine& engine, const void* event);
  void HandleMouseButton(Input& input, const void* event);
  void HandleFinger(Input& input, const void* event);
  Vec2 FromWindow(int x, int y) const;
  Vec2 FromFinger(float x, float y) const;
  void UpdateDrawableSize(Engine& engine);
  void FillText(Engine& engine, const void* event);
  void OpenPad(int deviceIndex);
  void ClosePad(std::int32_t instance);
  void HandlePadEvent(Input& input, const void* event);
  void LeanPad(Input& input, std::int32_t instance, bool x, std::int16_t value);  // a left stick's axis moved
  void FillPointer(Input& input);
  void FillPads(Input& input);

  WindowOptions options_;
  void* window_ = nullptr;   // SDL_Window
  void* context_ = nullptr;  // SDL_GLContext
  std::uint32_t audioDevice_ = 0;
  bool videoUp_ = false;
  bool fontsLoaded_ = false;
  bool hidden_ = false;    // minimised or hidden: the frame loop waits
  bool returned_ = false;  // shown again since the last frame
  bool vsync_ = false;
  int drawableW_ = 0, drawableH_ = 0;  // the frame the engine draws
  int fullW_ = 0, fullH_ = 0;          // the window's whole drawable, bars included
  int outX_ = 0, outY_ = 0;            // where the frame sits in it
  float keepAspect_ = 0;               // the frame keeps this shape (width / height) in the window; 0 fills it
  float orientationAspect_ = 0;        // the shape a fixed orientation gave the window
  int orientation_ = 5;
  int windowedW_ = 0, windowedH_ = 0;  // the window's size before full screen
  std::string videoDriver_, audioDriver_, contextDescription_;

  std::unique_ptr<gles::Renderer> renderer_;
  gles::SceneScaler scaler_;
  audio::Mixer mixer_;
  std::vector<float> mixBuffer_;

  Backend* inputSource_ = nullptr;
  float fixedStep_ = 0;

  using Clock = std::chrono::steady_clock;
  Clock::time_point start_, lastFrame_, lastPace_;
  bool firstFrame_ = true;
  double swapSeconds_ = 0, paceSeconds_ = 0, lateSeconds_ = 0, soundSeconds_ = 0, eventSeconds_ = 0;
  double swapCpuSeconds_ = 0, eventCpuSeconds_ = 0;
  bool drew_ = false;  // the last Draw drew and swapped (it draws nothing when nothing on screen changed)

  Fingers fingers_;  // by SDL finger id (the mouse as kMouseFinger), in the frame's pixels
  // Arrow and space presses since the last frame: a tap that goes down and up
  // between two frames still counts as held in the next one.
  bool tapLeft_ = false, tapRight_ = false, tapSpace_ = false;
  bool touchDevice_ = false;  // a real finger was seen: the mouse stops acting as one
  bool mouseDown_ = false;
  Vec2 mouse_{0, 0};
  bool mouseInWindow_ = false;
  bool textInputOn_ = false;
  bool pointerLeaving_ = false;

  // Gamepads (SDL game controllers) by joystick instance, and which way
  // each one's left stick leans now (for one press per lean in menus).
  struct Pad {
    std::int32_t instance;
    void* controller;  // SDL_GameController
    int leanX, leanY;  // -1, 0, 1
  };
  std::vector<Pad> pads_;
  bool sceneReplaced_ = false;  // this frame loaded a scene over another
  bool padsLookedFor_ = false;  // the gamepad subsystem was started (from the second frame on)

  class Virtual : public GamepadSink {
   public:
    void Plug() override;
    void Unplug() override;
    void Hold(Button button, bool down) override;
    void Press(Button button) override;
    void Step();   // releases the presses of the last frame
    void Close();  // before SDL goes

   private:
    void* joystick_ = nullptr;  // SDL_Joystick of the virtual device
    std::int32_t instance_ = -1;
    std::vector<Button> pressed_;
  };
  Virtual virtualPad_;

  bool captureNext_ = false;
  bool skipDraws_ = false;
  std::vector<std::uint8_t> capture_;
  int captureW_ = 0, captureH_ = 0;
};

}  // namespace platform::sdl
