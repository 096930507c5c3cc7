#include "platform/web/WebBackend.h"

#include "platform/Engine.h"
#include "platform/Ui.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::web {

namespace {

constexpr double kAudioAheadSeconds = 0.1;  // sound kept scheduled ahead of the speaker
constexpr long kMouseFinger = -1;

// ---- the page's side: Web Audio, the text field, orientation, tabs -------

// The audio context is made by the page at the first touch or key (browsers
// keep sound off until then); until it exists nothing is scheduled.
extern "C" int gyro_audio_rate(void);

// Seconds of sound already scheduled ahead of the speaker; -1 without a running context.
extern "C" double gyro_audio_ahead(void);

// Schedules `frames` interleaved stereo frames right after what is queued.
extern "C" void gyro_audio_play(const float* samples, int frames);

extern "C" void gyro_audio_suspend(int suspend);

extern "C" int gyro_open_url(const char* url);

extern "C" int gyro_touch_screen(void);

extern "C" void gyro_lock_orientation(int code);

// Whether WebGL is drawn by a CPU rasteriser (SwiftShader, llvmpipe), asked
// of a throwaway context since the game's own must be made knowing it.
extern "C" int gyro_software_gl(void);

extern "C" double gyro_pixel_ratio(void);

// The end of our part of a frame; then when the page's thread was next free
// after it (ms; -1 while it has not been yet).
extern "C" void gyro_frame_end(void);
extern "C" double gyro_frame_free_at(void);
// A test may stand in for the machine: its interval and busy time replace the measured ones.
extern "C" void gyro_frame_measured(double* intervalMs, double* busyMs);

extern "C" void gyro_canvas_size(const char* selector, int w, int h);

extern "C" int gyro_sharpness_stored(const char* key, double* ratio, double* scene);
extern "C" void gyro_sharpness_store(const char* key, double ratio, double scene);

// Where a CPU rasteriser's scene starts without a kept level: two steps
// under full size, where its first frames come near the frame rate; cheap
// frames raise it.
constexpr double kSoftwareStartScene = 1 / (gles::Sharpness::kStepUp * gles::Sharpness::kStepUp);

// The page's text field stands in for the game's focused input field, so
// that a phone shows its keyboard and a desktop types into it.
extern "C" void gyro_text_focus(const char* text);
extern "C" void gyro_text_blur(void);
// 0 nothing new; 1 the text changed; 2 editing ended (Enter, or focus went away); 3 both.
extern "C" int gyro_text_poll(void);
extern "C" char* gyro_text_value(void);

WebBackend* Self(void* user) { return static_cast<WebBackend*>(user); }

EM_BOOL TouchCallback(int type, const EmscriptenTouchEvent* e, void* user) {
  Self(user)->OnTouch(type, e);
  return EM_TRUE;  // no scrolling, zooming or browser gestures over the game
}
EM_BOOL MouseCallback(int type, const EmscriptenMouseEvent* e, void* user) {
  Self(user)->OnMouse(type, e);
  return type == EMSCRIPTEN_EVENT_MOUSEDOWN;  // no text selection by dragging
}
EM_BOOL KeyCallback(int type, const EmscriptenKeyboardEvent* e, void* user) {
  return Self(user)->OnKey(type, e) ? EM_TRUE : EM_FALSE;
}
EM_BOOL VisibilityCallback(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
  Self(user)->OnVisibility(e->hidden != 0);
  return EM_FALSE;
}
EM_BOOL ResizeCallback(int, const EmscriptenUiEvent*, void* user) {
  Self(user)->OnResize();
  return EM_FALSE;
}
EM_BOOL OrientationCallback(int, const EmscriptenOrientationChangeEvent*, void* user) {
  Self(user)->OnResize();
  return EM_FALSE;
}
EM_BOOL LostCallback(int, const void*, void* user) {
  Self(user)->OnContextLost();
  return EM_TRUE;  // asks the browser to restore it
}
EM_BOOL RestoredCallback(int, const void*, void* user) {
  Self(user)->OnContextRestored();
  return EM_FALSE;
}

}  // namespace

WebBackend::WebBackend() : mixer_(48000, 2) {}

WebBackend::~WebBackend() {
  renderer_.reset();
  if (context_) emscripten_webgl_destroy_context(context_);
}

bool WebBackend::Open(const PageOptions& options, std::string& error) {
  options_ = options;
  const char* canvas = options_.canvas.c_str();
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  attrs.alpha = EM_FALSE;
  attrs.depth = EM_TRUE;
  attrs.stencil = EM_FALSE;
  // The browser's own multisampling (a WebGL 2 page cannot resolve into its
  // canvas from a buffer of another format); a CPU rasteriser pays several
  // times the frame for it.
  const bool software = gyro_software_gl() != 0;
  software_ = software;
  attrs.antialias = software ? EM_FALSE : EM_TRUE;
  attrs.premultipliedAlpha = EM_FALSE;
  attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  // The renderer needs none of WebGL 2's extensions, and turning each on is a
  // wait on the GPU process.
  attrs.enableExtensionsByDefault = EM_FALSE;
  context_ = emscripten_webgl_create_context(canvas, &attrs);
  if (context_ <= 0) {
    error = "this browser gives no WebGL 2 context";
    return false;
  }
  emscripten_webgl_make_context_current(context_);
  renderer_ = std::make_unique<gles::Renderer>();
  auto& font = renderer_->GetFont();
  std::string fontError;
  if (!options_.fontRegular.empty()) font.Load(gles::Font::Regular, options_.fontRegular, fontError);
  if (!options_.fontBold.empty()) font.Load(gles::Font::Bold, options_.fontBold, fontError);
  renderer_->SetSamples(0);
  // The edge-smoothing pass reads several texels of every pixel: a CPU
  // rasteriser pays for it about as much as for the scene (and the canvas is
  // multisampled everywhere else).
  renderer_->SetSmoothing(!software);
  if (options_.sceneScale > 0) {
    sceneScale_ = options_.sceneScale;
  } else {
    double ratio = 0, scene = 0;
    if (!options_.sharpnessKey.empty() && gyro_sharpness_stored(options_.sharpnessKey.c_str(), &ratio, &scene)) {
      storedRatio_ = ratio;
      sceneScale_ = std::clamp(scene, gles::Sharpness::kLowestScene, 1.0);
    } else if (software) {
      sceneScale_ = kSoftwareStartScene;
    }
  }
  sharpness_.Start(1, sceneScale_);
  renderer_->SetSceneScale(static_cast<float>(sceneScale_));

  emscripten_set_touchstart_callback(canvas, this, EM_FALSE, TouchCallback);
  emscripten_set_touchmove_callback(canvas, this, EM_FALSE, TouchCallback);
  emscripten_set_touchend_callback(canvas, this, EM_FALSE, TouchCallback);
  emscripten_set_touchcancel_callback(canvas, this, EM_FALSE, TouchCallback);
  emscripten_set_mousedown_callback(canvas, this, EM_FALSE, MouseCallback);
  emscripten_set_mouseenter_callback(canvas, this, EM_FALSE, MouseCallback);
  emscripten_set_mouseleave_callback(canvas, this, EM_FALSE, MouseCallback);
  // Moves and releases outside the canvas still belong to a press begun on it.
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_FALSE, MouseCallback);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_FALSE, MouseCallback);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, KeyCallback);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, KeyCallback);
  emscripten_set_visibilitychange_callback(this, EM_FALSE, VisibilityCallback);
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, ResizeCallback);
  emscripten_set_orientationchange_callback(this, EM_FALSE, OrientationCallback);
  emscripten_set_webglcontextlost_callback(canvas, this, EM_FALSE, LostCallback);
  emscripten_set_webglcontextrestored_callback(canvas, this, EM_FALSE, RestoredCallback);
  EmscriptenVisibilityChangeEvent v;
  if (emscripten_get_visibility_status(&v) == EMSCRIPTEN_RESULT_SUCCESS) hidden_ = v.hidden != 0;
  return true;
}

void WebBackend::StartPrograms() { renderer_->StartPrograms(); }

bool WebBackend::WaitForNextProgram() { return renderer_->WaitForNextProgram(); }

bool WebBackend::InitRenderer(std::string& error) { return renderer_->Init(error); }

bool WebBackend::MakeNextProgram() { return renderer_->MakeNextLaterProgram(); }

bool WebBackend::WarmGlyphs(double budgetMs) {
  // What the interface writes is nearly all plain ASCII, in either face.
  constexpr std::uint32_t kFirst = 32, kLast = 126;
  const double end = emscripten_get_now() + budgetMs;
  gles::Font& font = renderer_->GetFont();
  while (warmed_ <= 2 * (kLast - kFirst + 1) - 1) {
    if (emscripten_get_now() >= end) return false;
    const std::uint32_t n = warmed_++;
    const auto face = n <= kLast - kFirst ? gles::Font::Bold : gles::Font::Regular;
    font.Get(face, kFirst + n % (kLast - kFirst + 1));
  }
  return true;
}

void WebBackend::Attach(Engine& engine) { UpdateCanvasSize(engine); }

void WebBackend::UpdateCanvasSize(Engine& engine) {
  resized_ = false;
  double w = 0, h = 0;
  emscripten_get_element_css_size(options_.canvas.c_str(), &w, &h);
  cssWidth_ = std::max(1.0, w);
  cssHeight_ = std::max(1.0, h);
  const double device = gyro_pixel_ratio();
  const double cap = std::max(0.25, std::min(device, options_.maxPixelRatio));
  const double floor = std::min(options_.minPixelRatio, cap);
  // A CPU rasteriser starts at the floor, cheap frames raising it from there:
  // it draws a phone's sharp screen nowhere near the frame rate, and each
  // step down would be a new canvas, which holds the page's thread while
  // the browser waits for the drawing.
  // A level kept from an earlier start is where this one begins.
  if (ratio_ < 0) ratio_ = storedRatio_ > 0 ? storedRatio_ : software_ ? floor : cap;
  ratio_ = std::clamp(ratio_, floor, cap);
  sharpness_.SetRatio(ratio_);
  const double ratio = ratio_;
  const int width = std::max(1, static_cast<int>(std::lround(cssWidth_ * ratio)));
  const int height = std::max(1, static_cast<int>(std::lround(cssHeight_ * ratio)));
  // The first frames at a new size pay for the new buffers.
  if (width != width_ || height != height_) sharpness_.Settle(4);
  width_ = width;
  height_ = height;
  gyro_canvas_size(options_.canvas.c_str(), width_, height_);
  engine.SetScreenSize(width_, height_);
}

Vec2 WebBackend::FromCss(double x, double y) const {
  // Event coordinates are CSS pixels from the canvas's top left; the engine's
  // screen is device pixels from the bottom left.
  return Vec2(static_cast<float>(x * width_ / cssWidth_), static_cast<float>((cssHeight_ - y) * height_ / cssHeight_));
}

void WebBackend::AdaptPixelRatio(double nowMs, double intervalMs, double busyMs, double periodMs) {
  // A test's own numbers in place of the machine's, when it gives them.
  gyro_frame_measured(&intervalMs, &busyMs);
  gles::Sharpness::Limits limits;
  limits.cap = std::max(0.25, std::min(gyro_pixel_ratio(), options_.maxPixelRatio));
  limits.floor = std::min(options_.minPixelRatio, limits.cap);
  limits.scaling = options_.sceneScale <= 0;
  if (!sharpness_.Frame(nowMs, intervalMs, busyMs, periodMs, limits)) return;
  if (sharpness_.Ratio() != ratio_) resized_ = true;
  ratio_ = sharpness_.Ratio();
  sceneScale_ = sharpness_.SceneScale();
  renderer_->SetSceneScale(static_cast<float>(sceneScale_));
  if (limits.scaling && !options_.sharpnessKey.empty())
    gyro_sharpness_store(options_.sharpnessKey.c_str(), ratio_, sceneScale_);
}

void WebBackend::ApplyOrientation(Engine&, int code) { gyro_lock_orientation(code); }

bool WebBackend::OpenUrl(const std::string& url) { return gyro_open_url(url.c_str()) != 0; }

bool WebBackend::TouchFirst() const { return gyro_touch_screen() != 0; }

void WebBackend::OnTouch(int type, const void* event) {
  const auto& e = *static_cast<const EmscriptenTouchEvent*>(event);
  touchSeen_ = true;
  for (int i = 0; i < e.numTouches; ++i) {
    const EmscriptenTouchPoint& t = e.touches[i];
    if (!t.isChanged) continue;
    const Vec2 p(static_cast<float>(t.targetX), static_cast<float>(t.targetY));
    const long id = t.identifier;
    const bool first = fingers_.First(id);
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
      fingers_.Down(id, p);
      if (first) pressed_ = true;
    } else if (fingers_.Held(id)) {
      if (type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL) {
        fingers_.Up(id, p);
        if (first) released_ = true;
      } else {
        fingers_.Move(id, p);
      }
    }
    if (first) pointer_ = p;
  }
}

void WebBackend::OnMouse(int type, const void* event) {
  const auto& e = *static_cast<const EmscriptenMouseEvent*>(event);
  if (type == EMSCRIPTEN_EVENT_MOUSEENTER) mouseInside_ = true;
  if (type == EMSCRIPTEN_EVENT_MOUSELEAVE) mouseInside_ = false;
  // A phone sends mouse events after its touches; the fingers already told it.
  if (touchSeen_) return;
  // Moves and releases come through the document, whose coordinates are the
  // canvas's: the page puts it at its top left. (Emscripten fills canvasX no more.)
  pointer_ = Vec2(static_cast<float>(e.targetX), static_cast<float>(e.targetY));
  if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
    fingers_.Move(kMouseFinger, pointer_);
  } else if (type == EMSCRIPTEN_EVENT_MOUSEDOWN && e.button == 0) {
    mouseDown_ = mouseInside_ = pressed_ = true;
    fingers_.Down(kMouseFinger, pointer_);
  } else if (type == EMSCRIPTEN_EVENT_MOUSEUP && e.button == 0 && mouseDown_) {
    mouseDown_ = false;
    released_ = true;
    fingers_.Up(kMouseFinger, pointer_);
  }
}

bool WebBackend::OnKey(int type, const void* event) {
  const auto& e = *static_cast<const EmscriptenKeyboardEvent*>(event);
  const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
  const std::string code = e.code;
  if (code == "ArrowLeft") keyLeft_ = down;
  if (code == "ArrowRight") keyRight_ = down;
  if (code == "Space") keySpace_ = down;
  // Escape, and a phone's Back where the browser passes it on.
  if (down && !e.repeat && (code == "Escape" || std::strcmp(e.key, "GoBack") == 0)) escape_ = true;
  // Menu navigation; a field being typed into keeps its arrows and Enter.
  const bool typing = textField_.Get() != nullptr;
  auto press = [this](Nav n) { nav_[static_cast<std::size_t>(n)] = true; };
  if (down && code == "Tab") press(e.shiftKey ? Nav::Previous : Nav::Next);
  if (down && !typing) {
    if (code == "ArrowUp") press(Nav::Up);
    if (code == "ArrowDown") press(Nav::Down);
    if (code == "ArrowLeft") press(Nav::Left);
    if (code == "ArrowRight") press(Nav::Right);
    if (!e.repeat && (code == "Enter" || code == "NumpadEnter")) press(Nav::Activate);
  }
  // The arrows and space would scroll the page, and Tab leave it; the text
  // field keeps its keys.
  return code == "Tab" || (!typing && (code == "ArrowLeft" || code == "ArrowRight" || code == "ArrowUp" ||
                                       code == "ArrowDown" || code == "Space"));
}

void WebBackend::FillPads(Input& input) {
  input.gamepads = 0;
  input.padLeft = input.padRight = input.padFlip = false;
  if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return;
  // The browser's standard layout: 0 A, 1 B, 8 Back, 9 Start, 12 to 15 the pad.
  enum { kA = 0, kB = 1, kBack = 8, kStart = 9, kUp = 12, kDown = 13, kLeft = 14, kRight = 15 };
  constexpr double kLean = 0.5, kCentre = 0.25;  // a lean counts past half way, ends back near the middle
  const int count = std::min<int>(emscripten_get_num_gamepads(), static_cast<int>(pads_.size()));
  for (int i = 0; i < count; ++i) {
    EmscriptenGamepadEvent g;
    Pad& pad = pads_[static_cast<std::size_t>(i)];
    if (emscripten_get_gamepad_status(i, &g) != EMSCRIPTEN_RESULT_SUCCESS || !g.connected) {
      pad = Pad();
      continue;
    }
    ++input.gamepads;
    std::array<bool, 16> now{};
    for (int b = 0; b < 16 && b < g.numButtons; ++b) now[static_cast<std::size_t>(b)] = g.digitalButton[b] != 0;
    auto went = [&](int b) { return now[static_cast<std::size_t>(b)] && !pad.held[static_cast<std::size_t>(b)]; };
    if (went(kUp)) input.PressNav(Nav::Up);
    if (went(kDown)) input.PressNav(Nav::Down);
    if (went(kLeft)) input.PressNav(Nav::Left);
    if (went(kRight)) input.PressNav(Nav::Right);
    if (went(kA) || went(kStart)) input.PressNav(Nav::Activate);
    if (went(kB) || went(kBack)) input.escapePressed = true;
    const double x = g.numAxes > 0 ? g.axis[0] : 0, y = g.numAxes > 1 ? g.axis[1] : 0;
    auto lean = [&](double v, int was) { return v > kLean ? 1 : v < -kLean ? -1 : std::fabs(v) < kCentre ? 0 : was; };
    const int lx = lean(x, pad.leanX), ly = lean(y, pad.leanY);
    if (lx != pad.leanX && lx != 0) input.PressNav(lx < 0 ? Nav::Left : Nav::Right);
    // The browser's y axis grows downwards.
    if (ly != pad.leanY && ly != 0) input.PressNav(ly < 0 ? Nav::Up : Nav::Down);
    pad.leanX = lx;
    pad.leanY = ly;
    input.padLeft = input.padLeft || now[kLeft] || x < -kLean;
    input.padRight = input.padRight || now[kRight] || x > kLean;
    input.padFlip = input.padFlip || now[kA];
    pad.held = now;
    pad.connected = true;
  }
}

void WebBackend::OnVisibility(bool hidden) {
  hidden_ = hidden;
  if (hidden) wasHidden_ = true;
  // Nothing more is mixed while hidden; what was scheduled is held with the context.
  gyro_audio_suspend(hidden ? 1 : 0);
  if (hidden) {
    // Keys and fingers held when the page went away are let go.
    keyLeft_ = keyRight_ = keySpace_ = false;
    fingers_.UpAll();
    if (mouseDown_) {
      mouseDown_ = false;
      released_ = true;
    }
  }
}

bool WebBackend::FrameDue(Engine& engine, double nowMs) {
  if (hidden_) return false;
  const int fps = engine.GetTime().targetFrameRate;
  const double period = fps > 0 ? 1000.0 / fps : 0;
  // A screen faster than the target rate calls more often than frames are
  // due; a frame runs when its time has come, to within a quarter period.
  if (period > 0 && lastFrameMs_ >= 0 && !wasHidden_ && nowMs < nextDueMs_ - period * 0.25) return false;
  nextDueMs_ = (lastFrameMs_ < 0 || wasHidden_ || nowMs > nextDueMs_ + period) ? nowMs + period : nextDueMs_ + period;
  return true;
}

float WebBackend::BeginFrame(Engine& engine, Input& input) {
  const double now = emscripten_get_now();
  frameStartMs_ = now;
  const float period = 1.0f / static_cast<float>(std::max(1, engine.GetTime().targetFrameRate));
  float dt = lastFrameMs_ < 0 || wasHidden_ ? period : static_cast<float>((now - lastFrameMs_) / 1000.0);
  if (wasHidden_) sharpness_.Settle(10);
  if (lastFrameMs_ >= 0 && !wasHidden_) {
    // The last frame kept this thread from its start until the thread was
    // free again: our code, the WebGL calls, and whatever the browser did
    // for the frame after it (a copy of the canvas, a wait for the drawing).
    // A thread not yet free by now was busy all along.
    const double freeAt = gyro_frame_free_at();
    const double busy = freeAt < 0 ? now - lastFrameMs_ : std::max(frameMs_, freeAt - lastFrameMs_);
    AdaptPixelRatio(now, now - lastFrameMs_, busy, 1000.0 * period);
  }
  // The frame after this one waits for the scene this one builds.
  if (engine.ScenePending()) sharpness_.Settle(2);
  lastFrameMs_ = now;
  const bool back = wasHidden_;  // the page was in the background until now
  wasHidden_ = false;

  if (contextRestored_) {
    contextRestored_ = contextLost_ = false;
    std::string error;
    renderer_->Reset();
    renderer_->Init(error);
  }
  if (resized_) UpdateCanvasSize(engine);

  // The page's text field into the focused input field, in the user-interface
  // step of this frame where the field's own events run contained.
  InputField* focused = engine.FocusedInputField();
  if (focused != textField_.Get()) {
    if (focused) {
      gyro_text_focus(focused->text.c_str());
    } else {
      gyro_text_blur();
    }
    textField_ = focused;
  }
  if (focused) {
    const int news = gyro_text_poll();
    if (news) {
      char* raw = gyro_text_value();
      std::string text = raw;
      std::free(raw);
      Ref<InputField> ref(focused);
      engine.PostUiAction([ref, text, news, &engine] {
        InputField* f = ref.Get();
        if (!f) return;
        if ((news & 1) && f->text != text) f->SetTextFromInput(text);
        if ((news & 2) && engine.FocusedInputField() == f) engine.Focus(nullptr);
      });
    }
  }

  const bool typing = focused != nullptr;
  input.keyLeft = !typing && keyLeft_;
  input.keyRight = !typing && keyRight_;
  input.keySpace = !typing && keySpace_;
  input.escapePressed = escape_;
  for (std::size_t n = 0; n < nav_.size(); ++n)
    if (nav_[n]) input.navPressed[n] = true;
  nav_.fill(false);
  FillPads(input);
  input.pointerPressed = pressed_;
  input.pointerReleased = released_;
  escape_ = pressed_ = released_ = false;
  fingers_.Fill(input, [this](Vec2 p) { return FromCss(p.x, p.y); });
  if (touchSeen_) {
    // A finger is the pointer while it is down; once lifted the pointer goes
    // far off screen for one frame, so the button under it is left, then away.
    if (input.touchCount > 0 || input.pointerReleased) {
      input.pointerPresent = true;
      input.pointer = FromCss(pointer_.x, pointer_.y);
      pointerLeaving_ = true;
    } else {
      input.pointerPresent = pointerLeaving_;
      input.pointer = Vec2(-1e5f, -1e5f);
      pointerLeaving_ = false;
    }
  } else {
    input.pointerPresent = mouseInside_ || mouseDown_ || input.pointerReleased;
    input.pointer = FromCss(pointer_.x, pointer_.y);
  }

  if (inputSource_) dt = inputSource_->BeginFrame(engine, input);
  input.returned = input.returned || back;
  if (fixedStep_ > 0) dt = fixedStep_;
  return dt;
}

float WebBackend::PeriodAfterHold(const Engine& engine) const {
  if (fixedStep_ > 0) return fixedStep_;
  return inputSource_ ? inputSource_->PeriodAfterHold(engine) : Backend::PeriodAfterHold(engine);
}

void WebBackend::Draw(Engine& engine) {
  if (contextLost_) return;
  const double t0 = emscripten_get_now();
  renderer_->Render(engine, width_, height_, t0 / 1000.0);
  // The renderer's own CPU share is in its stats; the rest of Draw is the
  // WebGL calls, which are the browser's work, not ours.
  const gles::FrameStats& s = renderer_->Stats();
  drawGlMs_ = (emscripten_get_now() - t0) - s.prepareSeconds * 1000.0;
}

void WebBackend::PumpAudio(Engine& engine) {
  const int rate = gyro_audio_rate();
  if (rate <= 0) return;
  const double ahead = gyro_audio_ahead();
  if (ahead < 0) return;
  if (rate != mixer_.SampleRate()) mixer_ = audio::Mixer(rate, 2);
  if (ahead >= kAudioAheadSeconds) return;
  const auto frames = static_cast<std::size_t>((kAudioAheadSeconds - ahead) * rate);
  if (frames < 128) return;
  mixBuffer_.resize(frames * 2);
  mixer_.Mix(engine, mixBuffer_.data(), frames);
  gyro_audio_play(mixBuffer_.data(), static_cast<int>(frames));
  mixedFrames_ += frames;
}

void WebBackend::Pace(Engine& engine) {
  PumpAudio(engine);
  const double end = emscripten_get_now();
  frameMs_ = end - frameStartMs_;
  gyro_frame_end();
  ourMs_ = std::max(0.0, frameMs_ - drawGlMs_);
}

}  // namespace platform::web
