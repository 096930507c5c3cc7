#include "platform/sdl/SdlBackend.h"

#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Ui.h"

#include <SDL.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <thread>

#if defined(__linux__)
#include <sys/stat.h>
#endif

namespace platform::sdl {

namespace {

SDL_Window* Win(void* w) { return static_cast<SDL_Window*>(w); }

constexpr std::int64_t kMouseFinger = -1;
constexpr double kAudioLatency = 0.07;  // seconds of sound kept queued ahead of the speaker

bool Exists(const std::string& path) {
#if defined(__linux__)
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
#else
  (void)path;
  return true;
#endif
}

// Whether a sound server or card is there to try. Without one, ALSA's attempt
// fills the terminal with errors before it fails, so go straight to silence.
bool SoundHardwareLikely() {
#if defined(__linux__)
  if (Exists("/dev/snd")) return true;
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (run && *run) {
    const std::string r = run;
    if (Exists(r + "/pulse/native") || Exists(r + "/pipewire-0")) return true;
  }
  return std::getenv("PULSE_SERVER") != nullptr;
#else
  return true;
#endif
}

// Removes the last UTF-8 character.
void PopCharacter(std::string& s) {
  while (!s.empty()) {
    const unsigned char c = static_cast<unsigned char>(s.back());
    s.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

}  // namespace

SdlBackend::SdlBackend() : mixer_(44100, 2) {}

SdlBackend::~SdlBackend() {
  virtualPad_.Close();
  for (const Pad& p : pads_) SDL_GameControllerClose(static_cast<SDL_GameController*>(p.controller));
  pads_.clear();
  if (audioDevice_) SDL_CloseAudioDevice(audioDevice_);
  renderer_.reset();
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(Win(window_));
  if (videoUp_) SDL_Quit();
}

bool SdlBackend::Open(const WindowOptions& options, std::string& error) {
  options_ = options;
  start_ = Clock::now();
  // One source of touches: fingers stay fingers and the mouse stays a mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
  // The game renders what it must; a compositor that pauses it for idling
  // would break the frame pacing.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const bool askedOffscreen = asked && std::string(asked) == "offscreen";
  // Which displays the environment names, for a message that says which one
  // could not be opened.
  std::string named;
#if defined(__linux__) && !defined(__ANDROID__)
  // Checked before SDL looks: its Wayland probe complains on the terminal
  // when there is nothing to connect to.
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool hasX11 = x11 && *x11, hasWayland = wayland && *wayland;
  if (!(asked && *asked) && !hasX11 && !hasWayland) {
    error = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    return false;
  }
  if (hasX11) named = std::string("DISPLAY=") + x11;
  if (hasWayland) named += (named.empty() ? "" : " or ") + std::string("WAYLAND_DISPLAY=") + wayland;
  // Only the window system the environment names: the other's probe would
  // only fail, and say so on the terminal.
  if (!(asked && *asked) && hasX11 != hasWayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, hasX11 ? "x11" : "wayland");
#endif
  if (asked && *asked) named += (named.empty() ? "" : ", ") + std::string("SDL_VIDEODRIVER=") + asked;
  const std::string cannotOpen = "cannot open the display " + named;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = cannotOpen + " (" + SDL_GetError() + ")";
    return false;
  }
  videoUp_ = true;
  videoDriver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  // SDL falls back to drawing nowhere when it finds no display; only take
  // that when it was asked for by name.
  if (videoDriver_ == "offscreen" && !askedOffscreen) {
    error = cannotOpen;
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  // Multisampling is the renderer's own buffer, chosen once the driver is
  // known: a multisampled window costs a software rasteriser dearly at start-up.
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | (options.fixedSize ? 0 : SDL_WINDOW_RESIZABLE);
  SDL_Window* w = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                   options.height, flags);
  if (!w) {
    error = std::string("no window with an OpenGL ES surface: ") + SDL_GetError();
    return false;
  }
  window_ = w;
  if (!MakeContext(error)) return false;
  SDL_StopTextInput();  // on until a field takes the focus, so keys do not type by default
  if (options.sound) OpenSound();
  // Without a device (--mute) no one hears the music: its loops, the
  // largest thing the game makes, are never made.
  AudioClip::SetHeard(audioDevice_ != 0);
  return true;
}

bool SdlBackend::MakeContext(std::string& error) {
  SDL_GLContext c = SDL_GL_CreateContext(Win(window_));
  if (!c) {
    error = std::string("no OpenGL ES 3.0 context: ") + SDL_GetError();
    return false;
  }
  context_ = c;
  SDL_GL_MakeCurrent(Win(window_), c);
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version || std::strncmp(version, "OpenGL ES ", 10) != 0 || version[10] < '3') {
    error = std::string("no OpenGL ES 3.0 context (the driver offers ") + (version ? version : "nothing") + ")";
    return false;
  }
  contextDescription_ = gles::Renderer::Describe();
  // Some drivers report failure while the interval already is what was asked:
  // read it back rather than trusting the return value.
  const int want = options_.vsync ? 1 : 0;
  SDL_GL_SetSwapInterval(want);
  vsync_ = SDL_GL_GetSwapInterval() == 1 && want == 1;
  if (!renderer_) renderer_ = std::make_unique<gles::Renderer>();
  LoadFonts();
  if (!renderer_->Init(error)) return false;
  renderer_->SetSamples(options_.msaa >= 0 ? options_.msaa : gles::Renderer::SoftwareRasteriser() ? 0 : 4);
  renderer_->SetSmoothing(options_.smoothing >= 0 ? options_.smoothing == 1 : !gles::Renderer::SoftwareRasteriser());
  renderer_->SetSceneScale(options_.sceneScale > 0 ? options_.sceneScale : scaler_.Scale());
  // The window shows its last frame until the next swap: a menu left alone
  // costs its ticks and no drawing.
  renderer_->SetSkipUnchanged(true);
  return true;
}

void SdlBackend::LoadFonts() {
  if (fontsLoaded_) return;
  fontsLoaded_ = true;
  auto& font = renderer_->GetFont();
  std::vector<std::string> refused;
  const auto warn = [&](const std::string& line) {
    if (options_.warn) options_.warn(line);
  };
  const auto load = [&](gles::Font::Face face, const std::vector<std::string>& choices) {
    for (const std::string& path : choices) {
      std::string error;
      if (font.Load(face, path, error)) return true;
      // The same file may be on both lists: one line for it is enough.
      if (std::find(refused.begin(), refused.end(), path) != refused.end()) continue;
      refused.push_back(path);
      warn("font " + error + "; trying the next one");
    }
    return false;
  };
  const bool regular = load(gles::Font::Regular, options_.fontRegular);
  const bool bold = load(gles::Font::Bold, options_.fontBold);
  if (!regular && !bold) warn("no usable font found (install fonts-dejavu-core); text will not show");
}

bool SdlBackend::RecreateContext(std::string& error) {
  renderer_->Reset();
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  context_ = nullptr;
  return MakeContext(error);
}

void SdlBackend::OpenSound() {
  SDL_AudioSpec want{}, got{};
  want.freq = mixer_.SampleRate();
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(mixer_.Channels());
  want.samples = 1024;
  const char* asked = std::getenv("SDL_AUDIODRIVER");
  const bool tryReal = (asked && *asked) || SoundHardwareLikely();
  if (tryReal && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    // SDL converts our format to the device's, so the mixer's stays fixed.
    audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (audioDevice_) {
      audioDriver_ = SDL_GetCurrentAudioDriver();
    } else {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }
  if (!audioDevice_) {
    // No device: the "dummy" driver takes the sound and drops it at the
    // speaker's pace, so everything downstream runs as with a real one.
    if (SDL_AudioInit("dummy") == 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
      if (audioDevice_) audioDriver_ = "dummy (silent)";
    }
  }
  if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, 0);
}

void SdlBackend::PumpAudio(Engine& engine) {
  if (!audioDevice_) return;
  const std::size_t bytesPerFrame = sizeof(float) * static_cast<std::size_t>(mixer_.Channels());
  const std::size_t queued = SDL_GetQueuedAudioSize(audioDevice_) / bytesPerFrame;
  const auto target = static_cast<std::size_t>(kAudioLatency * mixer_.SampleRate());
  if (queued >= target) return;
  const std::size_t frames = target - queued;
  mixBuffer_.resize(frames * static_cast<std::size_t>(mixer_.Channels()));
  mixer_.Mix(engine, mixBuffer_.data(), frames);
  SDL_QueueAudio(audioDevice_, mixBuffer_.data(), static_cast<Uint32>(frames * bytesPerFrame));
}

void SdlBackend::Attach(Engine& engine) { UpdateDrawableSize(engine); }

void SdlBackend::UpdateDrawableSize(Engine& engine) {
  if (!window_) return;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(Win(window_), &w, &h);
  if (w <= 0 || h <= 0) SDL_GetWindowSize(Win(window_), &w, &h);
  fullW_ = std::max(1, w);
  fullH_ = std::max(1, h);
  drawableW_ = fullW_;
  drawableH_ = fullH_;
  outX_ = outY_ = 0;
  if (keepAspect_ > 0) {
    // Full screen with a fixed orientation: the frame keeps the window's
    // shape, centred, with black bars at the sides (or above and below).
    if (static_cast<float>(fullW_) / static_cast<float>(fullH_) > keepAspect_) {
      drawableW_ = std::max(1, static_cast<int>(std::lround(static_cast<float>(fullH_) * keepAspect_)));
    } else {
      drawableH_ = std::max(1, static_cast<int>(std::lround(static_cast<float>(fullW_) / keepAspect_)));
    }
    outX_ = (fullW_ - drawableW_) / 2;
    outY_ = (fullH_ - drawableH_) / 2;
  }
  engine.SetScreenSize(drawableW_, drawableH_);
}

void SdlBackend::ResizeWindow(int width, int height) {
  if (window_) SDL_SetWindowSize(Win(window_), width, height);
}

void SdlBackend::KeepOnScreen() {
  // A window turned from portrait to landscape keeps its top left corner and
  // may hang off the screen: centre it on the display it is on, shrunk to
  // fit should it be larger.
  SDL_Window* w = Win(window_);
  const int display = SDL_GetWindowDisplayIndex(w);
  SDL_Rect usable{};
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  int width = 0, height = 0;
  SDL_GetWindowSize(w, &width, &height);
  if (width > usable.w || height > usable.h) {
    const float k = std::min(static_cast<float>(usable.w) / static_cast<float>(std::max(1, width)),
                             static_cast<float>(usable.h) / static_cast<float>(std::max(1, height)));
    width = static_cast<int>(static_cast<float>(width) * k);
    height = static_cast<int>(static_cast<float>(height) * k);
    SDL_SetWindowSize(w, width, height);
  }
  SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

void SdlBackend::ApplyOrientation(Engine& engine, int code) {
  // Phones turn the screen; on a desktop the window takes the shape.
  SDL_SetHint(SDL_HINT_ORIENTATIONS, code == 1   ? "Portrait"
                                     : code == 2 ? "PortraitUpsideDown"
                                     : code == 3 ? "LandscapeLeft"
                                     : code == 4 ? "LandscapeRight"
                                                 : "Portrait PortraitUpsideDown LandscapeLeft LandscapeRight");
  orientation_ = code;
  if (!window_ || options_.fixedSize) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(Win(window_), &w, &h);
  const int longSide = std::max(w, h), shortSide = std::min(w, h);
  if (code == 1 || code == 2) SDL_SetWindowSize(Win(window_), shortSide, longSide);
  if (code == 3 || code == 4) SDL_SetWindowSize(Win(window_), longSide, shortSide);
  if (code >= 1 && code <= 4) KeepOnScreen();
  SDL_SetWindowResizable(Win(window_), code == 5 ? SDL_TRUE : SDL_FALSE);
  // A fixed orientation keeps its shape should the window be given another
  // (a window manager that maximises it, or tiles it): bars fill the rest.
  orientationAspect_ = code == 5   ? 0
                       : code <= 2 ? static_cast<float>(shortSide) / static_cast<float>(std::max(1, longSide))
                                   : static_cast<float>(longSide) / static_cast<float>(std::max(1, shortSide));
  if (!Fullscreen()) keepAspect_ = orientationAspect_;
  UpdateDrawableSize(engine);
}

bool SdlBackend::OpenUrl(const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; }

bool SdlBackend::HasKeyboard() const {
#if defined(__ANDROID__) || defined(__IPHONEOS__)
  return false;
#else
  return true;
#endif
}

namespace {
// What a key press does to the text of a field: Backspace takes a character,
// Enter ends the typing, Ctrl+V types the clipboard's text on one line.
void EditKey(const SDL_Event& e, std::string& typed, bool& erase, bool& end) {
  const SDL_Keycode k = e.key.keysym.sym;
  if (k == SDLK_BACKSPACE) erase = true;
  if (k == SDLK_RETURN || k == SDLK_KP_ENTER) end = true;
  if (k != SDLK_v || !(e.key.keysym.mod & KMOD_CTRL) || !SDL_HasClipboardText()) return;
  char* clip = SDL_GetClipboardText();
  typed = clip ? clip : "";
  SDL_free(clip);
  typed.erase(std::remove_if(typed.begin(), typed.end(), [](char c) { return c == '\n' || c == '\r'; }), typed.end());
}
}  // namespace

void SdlBackend::FillText(Engine& engine, const void* ev) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(ev);
  InputField* field = engine.FocusedInputField();
  if (!field) return;
  Ref<InputField> ref(field);
  std::string typed;
  bool end = false, erase = false;
  if (e.type == SDL_TEXTINPUT) {
    typed = e.text.text;
  } else if (e.type == SDL_KEYDOWN) {
    EditKey(e, typed, erase, end);
  }
  if (typed.empty() && !erase && !end) return;
  // Into the user-interface step of this frame, where the field's own events
  // run contained like every other widget event.
  engine.PostUiAction([ref, typed, erase, end, &engine] {
    InputField* f = ref.Get();
    if (!f) return;
    if (erase || !typed.empty()) {
      std::string t = f->text;
      if (erase) PopCharacter(t);
      f->SetTextFromInput(t + typed);
    }
    if (end && engine.FocusedInputField() == f) engine.Focus(nullptr);
  });
}

// Window and finger coordinates to the frame's pixels (bottom left 0), past any bars.
Vec2 SdlBackend::FromWindow(int x, int y) const {
  int ww = 1, wh = 1;
  SDL_GetWindowSize(Win(window_), &ww, &wh);
  const float kx = static_cast<float>(fullW_) / static_cast<float>(std::max(1, ww));
  const float ky = static_cast<float>(fullH_) / static_cast<float>(std::max(1, wh));
  return Vec2(static_cast<float>(x) * kx, static_cast<float>(wh - y) * ky) -
         Vec2(static_cast<float>(outX_), static_cast<float>(outY_));
}

Vec2 SdlBackend::FromFinger(float x, float y) const {
  return Vec2(x * static_cast<float>(fullW_), (1.0f - y) * static_cast<float>(fullH_)) -
         Vec2(static_cast<float>(outX_), static_cast<float>(outY_));
}

void SdlBackend::HandleEvent(Engine& engine, const void* ev) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(ev);
  switch (e.type) {
    case SDL_QUIT: engine.Quit(); break;
    case SDL_WINDOWEVENT: HandleWindowEvent(engine, e.window.event); break;
    case SDL_APP_DIDENTERFOREGROUND:
      // Phones may take the context while the game is away.
      if (SDL_GL_MakeCurrent(Win(window_), static_cast<SDL_GLContext>(context_)) != 0) {
        std::string err;
        RecreateContext(err);
      }
      break;
    case SDL_KEYDOWN: HandleKeyDown(engine, ev); break;
    case SDL_TEXTINPUT: FillText(engine, ev); break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERAXISMOTION: HandlePadEvent(engine.GetInput(), ev); break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      mouseInWindow_ = true;
      mouse_ = FromWindow(e.motion.x, e.motion.y);
      fingers_.Move(kMouseFinger, mouse_);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: HandleMouseButton(engine.GetInput(), ev); break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: HandleFinger(engine.GetInput(), ev); break;
    default: break;
  }
}

void SdlBackend::HandleWindowEvent(Engine& engine, int event) {
  switch (event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED: UpdateDrawableSize(engine); break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: hidden_ = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      if (hidden_) returned_ = true;
      hidden_ = false;
      break;
    case SDL_WINDOWEVENT_ENTER: mouseInWindow_ = true; return;
    case SDL_WINDOWEVENT_LEAVE: mouseInWindow_ = false; return;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MOVED: return;
    default: break;
  }
  // What the window showed may be gone: the next frame draws in full.
  renderer_->Invalidate();
}

void SdlBackend::HandleKeyDown(Engine& engine, const void* ev) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(ev);
  Input& in = engine.GetInput();
  const SDL_Keycode k = e.key.keysym.sym;
  const bool enter = k == SDLK_RETURN || k == SDLK_KP_ENTER;
  if (!e.key.repeat && (k == SDLK_ESCAPE || k == SDLK_AC_BACK)) in.escapePressed = true;
  if (!e.key.repeat && (k == SDLK_F11 || (enter && (e.key.keysym.mod & KMOD_ALT)))) {
    ToggleFullscreen(engine);
    return;  // not Enter for a focused field, nor the menu's
  }
  if (!e.key.repeat) {
    tapLeft_ = tapLeft_ || e.key.keysym.scancode == SDL_SCANCODE_LEFT;
    tapRight_ = tapRight_ || e.key.keysym.scancode == SDL_SCANCODE_RIGHT;
    tapSpace_ = tapSpace_ || e.key.keysym.scancode == SDL_SCANCODE_SPACE;
  }
  if (k == SDLK_TAB) in.PressNav(e.key.keysym.mod & KMOD_SHIFT ? Nav::Previous : Nav::Next);
  // Menu navigation; a field being typed into keeps its arrows and Enter.
  if (engine.FocusedInputField() == nullptr) {
    switch (k) {
      case SDLK_UP: in.PressNav(Nav::Up); break;
      case SDLK_DOWN: in.PressNav(Nav::Down); break;
      case SDLK_LEFT: in.PressNav(Nav::Left); break;
      case SDLK_RIGHT: in.PressNav(Nav::Right); break;
      default:
        if (!e.key.repeat && enter) in.PressNav(Nav::Activate);
        break;
    }
  }
  FillText(engine, ev);
}

void SdlBackend::HandleMouseButton(Input& in, const void* ev) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(ev);
  if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
  mouse_ = FromWindow(e.button.x, e.button.y);
  mouseInWindow_ = true;
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  mouseDown_ = down;
  if (down) {
    in.pointerPressed = true;
  } else {
    in.pointerReleased = true;
  }
  if (touchDevice_) return;
  if (down) {
    fingers_.Down(kMouseFinger, mouse_);
  } else {
    fingers_.Up(kMouseFinger, mouse_);
  }
}

void SdlBackend::HandleFinger(Input& in, const void* ev) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(ev);
  touchDevice_ = true;
  const Vec2 p = FromFinger(e.tfinger.x, e.tfinger.y);
  const std::int64_t id = static_cast<std::int64_t>(e.tfinger.fingerId);
  const bool first = fingers_.First(id);
  if (e.type == SDL_FINGERDOWN) {
    fingers_.Down(id, p);
    if (first) in.pointerPressed = true;
  } else if (fingers_.Held(id)) {
    if (e.type == SDL_FINGERUP) {
      fingers_.Up(id, p);
      if (first) in.pointerReleased = true;
    } else {
      fingers_.Move(id, p);
    }
  }
  if (first) mouse_ = p;
}

void SdlBackend::OpenPad(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
  if (!c) return;
  const std::int32_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  for (const Pad& p : pads_)
    if (p.instance == id) {
      SDL_GameControllerClose(c);  // opened twice: SDL counts, so give the extra back
      return;
    }
  pads_.push_back({id, c, 0, 0});
}

void SdlBackend::ClosePad(std::int32_t instance) {
  for (auto it = pads_.begin(); it != pads_.end(); ++it)
    if (it->instance == instance) {
      SDL_GameControllerClose(static_cast<SDL_GameController*>(it->controller));
      pads_.erase(it);
      return;
    }
}

namespace {
// What a gamepad button does in menus, if anything.
void PressPadButton(Input& in, Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: in.PressNav(Nav::Up); break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: in.PressNav(Nav::Down); break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: in.PressNav(Nav::Left); break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: in.PressNav(Nav::Right); break;
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_START: in.PressNav(Nav::Activate); break;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK: in.escapePressed = true; break;
    default: break;
  }
}

// Which way a stick at `value` leans, -1, 0 or 1, given the way it leaned:
// a lean counts past half way, and ends back near the middle.
int Lean(Sint16 value, int was) {
  constexpr Sint16 kLean = 16000, kBack = 8000;
  if (value > kLean) return 1;
  if (value < -kLean) return -1;
  return value > -kBack && value < kBack ? 0 : was;
}
}  // namespace

void SdlBackend::HandlePadEvent(Input& in, const void* ev) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(ev);
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: OpenPad(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: ClosePad(e.cdevice.which); break;
    case SDL_CONTROLLERBUTTONDOWN: PressPadButton(in, e.cbutton.button); break;
    case SDL_CONTROLLERAXISMOTION:
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
        LeanPad(in, e.caxis.which, e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX, e.caxis.value);
      break;
    default: break;
  }
}

void SdlBackend::LeanPad(Input& in, std::int32_t instance, bool x, std::int16_t value) {
  for (Pad& p : pads_) {
    if (p.instance != instance) continue;
    int& lean = x ? p.leanX : p.leanY;
    const int now = Lean(value, lean);
    if (now != lean && now != 0) {
      // SDL's y axis grows downwards.
      in.PressNav(x ? (now < 0 ? Nav::Left : Nav::Right) : (now < 0 ? Nav::Up : Nav::Down));
    }
    lean = now;
  }
}

void SdlBackend::FillPads(Input& input) {
  input.gamepads = static_cast<int>(pads_.size());
  input.padLeft = input.padRight = input.padFlip = false;
  for (const Pad& p : pads_) {
    auto* c = static_cast<SDL_GameController*>(p.controller);
    const Sint16 x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    input.padLeft = input.padLeft || SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT) || x < -16000;
    input.padRight = input.padRight || SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || x > 16000;
    input.padFlip = input.padFlip || SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_A);
  }
}

namespace {
SDL_GameControllerButton PadButton(GamepadSink::Button b) {
  switch (b) {
    case GamepadSink::Button::Up: return SDL_CONTROLLER_BUTTON_DPAD_UP;
    case GamepadSink::Button::Down: return SDL_CONTROLLER_BUTTON_DPAD_DOWN;
    case GamepadSink::Button::Left: return SDL_CONTROLLER_BUTTON_DPAD_LEFT;
    case GamepadSink::Button::Right: return SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
    case GamepadSink::Button::A: return SDL_CONTROLLER_BUTTON_A;
    case GamepadSink::Button::B: return SDL_CONTROLLER_BUTTON_B;
  }
  return SDL_CONTROLLER_BUTTON_A;
}
}  // namespace

void SdlBackend::Virtual::Plug() {
  if (joystick_) return;
  // A script may press before the backend looks for gamepads.
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Gyrotube virtual gamepad";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) return;
  SDL_Joystick* j = SDL_JoystickOpen(index);
  if (!j) {
    SDL_JoystickDetachVirtual(index);
    return;
  }
  joystick_ = j;
  instance_ = SDL_JoystickInstanceID(j);
}

void SdlBackend::Virtual::Unplug() {
  if (!joystick_) return;
  SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick_));
  joystick_ = nullptr;
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == instance_) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  instance_ = -1;
  pressed_.clear();
}

void SdlBackend::Virtual::Hold(Button button, bool down) {
  // The virtual device's buttons are in SDL's game controller order.
  if (joystick_) SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(joystick_), PadButton(button), down ? 1 : 0);
}

void SdlBackend::Virtual::Press(Button button) {
  Hold(button, true);
  pressed_.push_back(button);
}

void SdlBackend::Virtual::Step() {
  for (Button b : pressed_) Hold(b, false);
  pressed_.clear();
}

void SdlBackend::Virtual::Close() { Unplug(); }

bool SdlBackend::Fullscreen() const {
  return window_ && (SDL_GetWindowFlags(Win(window_)) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlBackend::ToggleFullscreen(Engine& engine) {
  if (!window_) return;
  const bool full = (SDL_GetWindowFlags(Win(window_)) & SDL_WINDOW_FULLSCREEN) != 0;
  if (!full) {
    // The shape to keep: the window's, unless the player lets it turn.
    const bool fixed = options_.fixedSize || (orientation_ >= 1 && orientation_ <= 4);
    keepAspect_ = fixed ? static_cast<float>(drawableW_) / static_cast<float>(std::max(1, drawableH_)) : 0;
    SDL_GetWindowSize(Win(window_), &windowedW_, &windowedH_);
    SDL_SetWindowFullscreen(Win(window_), SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    keepAspect_ = orientationAspect_;
    SDL_SetWindowFullscreen(Win(window_), 0);
    // Without a window manager nothing else puts the window back as it was.
    if (windowedW_ > 0) SDL_SetWindowSize(Win(window_), windowedW_, windowedH_);
  }
  UpdateDrawableSize(engine);
}

void SdlBackend::WaitWhileHidden(Engine& engine) {
  // As a phone does with an app in the background: no frames and no sound
  // device until the window shows again. The game's own time scale and
  // audio pause are not touched, and the clock restarts, so the run goes on
  // from where it stood rather than taking the time away as one long frame.
  if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, 1);
  SDL_Event e;
  while (hidden_ && !engine.QuitRequested() && SDL_WaitEvent(&e)) HandleEvent(engine, &e);
  if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, 0);
  lastFrame_ = lastPace_ = Clock::now();
  renderer_->Invalidate();
}

void SdlBackend::FillPointer(Input& input) {
  if (!touchDevice_) {
    input.pointerPresent = mouseInWindow_ || mouseDown_ || input.pointerReleased;
    input.pointer = mouse_;
    return;
  }
  // A finger is the pointer while it is down; once lifted the pointer goes
  // far off screen for one frame, so the button under it is left, then away.
  if (input.touchCount > 0 || input.pointerReleased) {
    input.pointerPresent = true;
    input.pointer = mouse_;
    pointerLeaving_ = true;
  } else {
    input.pointerPresent = pointerLeaving_;
    input.pointer = Vec2(-1e5f, -1e5f);
    pointerLeaving_ = false;
  }
}

float SdlBackend::BeginFrame(Engine& engine, Input& input) {
  if (hidden_ && !inputSource_) WaitWhileHidden(engine);
  const auto now = Clock::now();
  float dt = firstFrame_ ? 1.0f / static_cast<float>(std::max(1, engine.GetTime().targetFrameRate))
                         : std::chrono::duration<float>(now - lastFrame_).count();
  if (firstFrame_) lastPace_ = now;
  // This frame replaces the scene: what the old one leaves is given back once the new one is drawn.
  if (engine.ScenePending() && engine.SceneIndex() >= 0) sceneReplaced_ = true;
  // Gamepads are looked for from the second frame on: the scan of the
  // devices is no part of what the first frame waits for. Pads plugged in
  // already arrive as added devices in this frame's events. Their failure is
  // no failure either: the keyboard and the screen steer.
  if (!firstFrame_ && !padsLookedFor_) {
    padsLookedFor_ = true;
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  firstFrame_ = false;
  lastFrame_ = now;

  SDL_Event e;
  const double cpu = gles::ThreadCpuSeconds();
  SDL_PumpEvents();
  // Presses of the virtual gamepad were picked up by this pump: let go.
  virtualPad_.Step();
  eventSeconds_ = std::chrono::duration<double>(Clock::now() - now).count();
  eventCpuSeconds_ = gles::ThreadCpuSeconds() - cpu;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) HandleEvent(engine, &e);

  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  const bool typing = engine.FocusedInputField() != nullptr;
  input.keyLeft = !typing && (keys[SDL_SCANCODE_LEFT] || tapLeft_);
  input.keyRight = !typing && (keys[SDL_SCANCODE_RIGHT] || tapRight_);
  input.keySpace = !typing && (keys[SDL_SCANCODE_SPACE] || tapSpace_);
  tapLeft_ = tapRight_ = tapSpace_ = false;
  fingers_.Fill(input, [](Vec2 p) { return p; });
  FillPads(input);
  FillPointer(input);

  const bool typingNow = engine.FocusedInputField() != nullptr;
  if (typingNow != textInputOn_) {
    textInputOn_ = typingNow;
    if (typingNow) {
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
  }

  if (inputSource_) dt = inputSource_->BeginFrame(engine, input);
  // A scripted source steps on while the window is away; its frames then are hidden ones.
  input.hidden = input.hidden || hidden_;
  input.returned = input.returned || returned_;
  returned_ = false;
  if (fixedStep_ > 0) dt = fixedStep_;
  return dt;
}

float SdlBackend::PeriodAfterHold(const Engine& engine) const {
  if (fixedStep_ > 0) return fixedStep_;
  return inputSource_ ? inputSource_->PeriodAfterHold(engine) : Backend::PeriodAfterHold(engine);
}

void SdlBackend::Draw(Engine& engine) {
  if (skipDraws_) return;
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  renderer_->SetOutput(outX_, outY_, fullW_, fullH_);
  // A copy is read from the frame drawn now: one skipped leaves nothing to read.
  if (captureNext_) renderer_->Invalidate();
  drew_ = renderer_->Render(engine, drawableW_, drawableH_, seconds);
  if (!drew_) {
    // Nothing changed on screen: the window keeps showing the last frame.
    swapSeconds_ = swapCpuSeconds_ = 0;
    return;
  }
  if (captureNext_) {
    captureNext_ = false;
    capture_ = renderer_->ReadPixels(fullW_, fullH_);
    captureW_ = fullW_;
    captureH_ = fullH_;
  }
  const auto t = Clock::now();
  const double cpu = gles::ThreadCpuSeconds();
  SDL_GL_SwapWindow(Win(window_));
  swapSeconds_ = std::chrono::duration<double>(Clock::now() - t).count();
  swapCpuSeconds_ = gles::ThreadCpuSeconds() - cpu;
  if (sceneReplaced_) {
    sceneReplaced_ = false;
    GiveBackOldScene();
  }
}

void SdlBackend::GiveBackOldScene() {
  // The old scene's textures and meshes leave the driver now, not at the
  // next sweep, and the heap its objects freed goes back to the system:
  // a run from the menu starts from what a run alone holds.
  renderer_->Sweep();
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

bool SdlBackend::TakeCapture(std::vector<std::uint8_t>& rgba, int& width, int& height) {
  if (capture_.empty()) return false;
  rgba = std::move(capture_);
  capture_.clear();
  width = captureW_;
  height = captureH_;
  return true;
}

namespace {

// Sleeps until `due` on the system's timer: the thread uses no processor
// while it waits (a yield loop for the last millisecond cost about a
// millisecond of processor time a frame). On Linux an absolute deadline on
// the monotonic clock, which the steady clock reads, wakes within tens of
// microseconds and is not cut short by a signal.
template <class TimePoint>
void SleepUntil(TimePoint due) {
#if defined(__linux__)
  static_assert(std::chrono::steady_clock::is_steady);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
  timespec at{};
  at.tv_sec = static_cast<time_t>(ns / 1000000000);
  at.tv_nsec = static_cast<long>(ns % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
#else
  std::this_thread::sleep_until(due);
#endif
}

}  // namespace

void SdlBackend::Pace(Engine& engine) {
  const auto mixing = Clock::now();
  PumpAudio(engine);
  paceSeconds_ = lateSeconds_ = 0;
  const int fps = engine.GetTime().targetFrameRate;
  const auto now = Clock::now();
  soundSeconds_ = std::chrono::duration<double>(now - mixing).count();
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(Win(window_));
  const bool synced = vsync_ && display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 &&
                      std::abs(mode.refresh_rate - fps) <= 1;
  if (options_.sceneScale <= 0 && fps > 0) {
    // The frame's cost is the time since the last one was let go. A swap
    // that waits for the display hides what drawing cost: then only a
    // frame that missed its period counts it.
    double busy = std::chrono::duration<double>(now - lastPace_).count();
    if (synced && busy < 1.5 / fps) busy -= swapSeconds_;
    renderer_->SetSceneScale(scaler_.Frame(busy, 1.0 / fps));
  }
  if (!options_.pacing || fps <= 0) {
    lastPace_ = now;
    return;
  }
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
  auto due = lastPace_ + period;
  // With a working vertical sync at this rate the swap already waited; sleep
  // only if it plainly did not (a swap that returned at once, or none).
  if (synced && drew_) due = lastPace_ + period / 2;
  if (now < due) {
    SleepUntil(due);
    const auto woke = Clock::now();
    lastPace_ = synced ? woke : due;
    paceSeconds_ = std::chrono::duration<double>(woke - now).count();
    lateSeconds_ = std::max(0.0, std::chrono::duration<double>(woke - due).count());
  } else {
    // Late: start afresh rather than rush the next frames to catch up.
    lastPace_ = now;
  }
}

}  // namespace platform::sdl
