#pragma once
#include "platform/Backend.h"
#include "platform/Fingers.h"
#include "platform/Input.h"
#include "platform/Ui.h"
#include "platform/audio/Mixer.h"
#include "platform/gles/Renderer.h"
#include "platform/gles/Sharpness.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::web {

struct PageOptions {
  std::string canvas = "#canvas";  // CSS selector of the canvas the game draws on
  // Device pixels per CSS pixel are followed up to this many: a phone's 3x
  // screen drawn at 2x keeps the frame rate and looks the same at arm's length.
  double maxPixelRatio = 2;
  // Below the cap the ratio is lowered while frames come too slowly for the
  // target rate (a slow phone, or a CPU rasteriser), down to this floor, and
  // raised again once they are cheap. Under one CSS pixel per drawn pixel
  // the game's text stops being legible, so the floor is 1 (or the screen's
  // own ratio where that is lower).
  double minPixelRatio = 1;
  // The 3D scene's share of the canvas's width and height (the interface is
  // always drawn sharp): 0 lets it fall below 1 once the ratio is at its
  // floor and frames are still late, and rise again before the ratio does;
  // from 0.25 to 1 holds it there.
  double sceneScale = 0;
  std::string fontRegular, fontBold;  // TrueType files in the page's file system
  // Where the page's storage keeps the ratio and scene scale it last chose
  // (with sceneScale 0): the next start begins there rather than finding it
  // again over seconds of late frames. Empty: nothing kept.
  std::string sharpnessKey;
};

// The browser: a WebGL 2 context on the page's canvas drawn by the GLES
// renderer, the page's touch, mouse and key events, and the Web Audio output
// fed by our mixer. Only this backend (and the page's own script) knows
// Emscripten's html5 interface.
//
// The page drives the frames from its animation callback; this backend only
// turns what the browser reported since the last frame into the frame's
// input, draws, and pumps the sound. A hidden page gets no frames at all, so
// game time and sound stop with it; the first frame after it is shown again
// lasts one frame period, not the time it was away.
class WebBackend : public Backend {
 public:
  WebBackend();
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  // Makes the WebGL 2 context and listens to the page. False with one line
  // saying what is missing.
  bool Open(const PageOptions& options, std::string& error);
  // Asks the browser's GPU process to compile the renderer's programs,
  // without waiting for it.
  void StartPrograms();
  // Waits for the next of them to compile; false once none is left.
  bool WaitForNextProgram();
  // Checks the renderer's programs and sets it up (a wait on the browser's
  // GPU process while they compile): before the first frame, in a task of its own.
  bool InitRenderer(std::string& error);
  // Then the programs the renderer makes at their first use, one per call;
  // false once none is left.
  bool MakeNextProgram();
  // Makes the interface's glyphs ahead of the first frame, for at most
  // `budgetMs`; true once all are made.
  bool WarmGlyphs(double budgetMs);
  // Sets the engine's screen to the canvas's size in device pixels.
  void Attach(Engine& engine);

  float BeginFrame(Engine& engine, Input& input) override;
  float PeriodAfterHold(const Engine& engine) const override;
  void Draw(Engine& engine) override;
  void Pace(Engine& engine) override;
  // The page lays out for the orientation the phone really has; the browser
  // can only lock it in full screen.
  void ApplyOrientation(Engine& engine, int code) override;
  bool OpenUrl(const std::string& url) override;
  // A page may have a keyboard whatever else it has (a phone's keys just never come).
  bool HasKeyboard() const override { return true; }
  bool TouchFirst() const override;

  // Scripted runs: input and frame time come from `source` instead.
  void SetInputSource(Backend* source) { inputSource_ = source; }
  // A fixed frame time in seconds, 0 to measure it.
  void SetFixedStep(float seconds) { fixedStep_ = seconds; }

  // Called by the page's animation callback with its time stamp (ms). False
  // when no frame is due (the page is hidden, or a faster screen than the
  // target rate asked early).
  bool FrameDue(Engine& engine, double nowMs);
  bool Hidden() const { return hidden_; }

  // What the last frame cost: our own work (engine, game, batching, mixing)
  // and the whole frame including the GL calls.
  double OurMs() const { return ourMs_; }
  double FrameMs() const { return frameMs_; }
  const gles::FrameStats& RenderStats() const { return renderer_->Stats(); }
  unsigned long long MixedFrames() const { return mixedFrames_; }
  double PixelRatio() const { return ratio_; }
  double SceneScale() const { return sceneScale_; }
  int CanvasWidth() const { return width_; }
  double CssWidth() const { return cssWidth_; }
  double CssHeight() const { return cssHeight_; }
  int CanvasHeight() const { return height_; }

  // Internal: the page's events.
  void OnTouch(int type, const void* event);
  void OnMouse(int type, const void* event);
  // True when the page should not act on the key itself.
  bool OnKey(int type, const void* event);
  void OnVisibility(bool hidden);
  void OnResize() { resized_ = true; }
  void OnContextLost() { contextLost_ = true; }
  void OnContextRestored() { contextRestored_ = true; }

 private:
  void UpdateCanvasSize(Engine& engine);
  void FillPads(Input& input);
  void AdaptPixelRatio(double nowMs, double intervalMs, double busyMs, double periodMs);
  void PumpAudio(Engine& engine);
  Vec2 FromCss(double x, double y) const;

  PageOptions options_;
  int context_ = 0;  // EMSCRIPTEN_WEBGL_CONTEXT_HANDLE
  std::unique_ptr<gles::Renderer> renderer_;
  audio::Mixer mixer_;
  std::vector<float> mixBuffer_;
  unsigned long long mixedFrames_ = 0;

  Backend* inputSource_ = nullptr;
  float fixedStep_ = 0;

  int width_ = 1, height_ = 1;  // device pixels
  double cssWidth_ = 1, cssHeight_ = 1;
  bool resized_ = true;
  bool hidden_ = false;
  bool wasHidden_ = false;
  bool contextLost_ = false, contextRestored_ = false;
  bool software_ = false;     // a CPU draws the page's WebGL
  std::uint32_t warmed_ = 0;  // glyphs made ahead so far

  double lastFrameMs_ = -1, nextDueMs_ = 0, frameStartMs_ = 0;
  double ratio_ = -1;        // device pixels per CSS pixel drawn; -1 until the first size
  double storedRatio_ = -1;  // the level kept from an earlier start; -1 none
  double sceneScale_ = 1;
  gles::Sharpness sharpness_;
  double ourMs_ = 0, frameMs_ = 0, drawGlMs_ = 0;

  // Fingers down now, by the browser's touch identifier (the mouse as
  // kMouseFinger), in CSS pixels from the canvas's top left: turned into the
  // engine's device pixels when the frame reads them, so a size change between
  // a press and its release cannot move them.
  Fingers fingers_;
  bool touchSeen_ = false;  // a real finger was seen: the mouse stops acting as one
  bool mouseDown_ = false;
  bool mouseInside_ = false;
  Vec2 pointer_{0, 0};  // CSS pixels, like the fingers
  bool pressed_ = false, released_ = false, escape_ = false;
  bool keyLeft_ = false, keyRight_ = false, keySpace_ = false;
  std::array<bool, static_cast<std::size_t>(Nav::Count)> nav_{};  // pressed since the last frame
  // The browser's gamepads in its standard layout: what each held at the
  // last frame, to see presses; the left stick's lean (-1, 0, 1) on x and y.
  struct Pad {
    bool connected = false;
    std::array<bool, 16> held{};
    int leanX = 0, leanY = 0;
  };
  std::array<Pad, 4> pads_{};
  bool pointerLeaving_ = false;
  Ref<InputField> textField_;  // the field the page's text field stands in for
};

}  // namespace platform::web
