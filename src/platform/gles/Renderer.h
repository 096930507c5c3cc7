#pragma once
#include "platform/gles/Font.h"
#include "platform/gles/SceneBatcher.h"
#include "platform/gles/UiBuilder.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
class Engine;
}

namespace platform::gles {

// What the last frame cost.
struct FrameStats {
  int drawCalls = 0;
  int passes = 0;
  std::size_t instances = 0;
  std::size_t triangles = 0;
  std::size_t uiQuads = 0;
  double prepareSeconds = 0;            // our own work on the CPU: walking the scene, batching, laying out text
  double submitSeconds = 0;             // handing buffers and draw calls to the driver
  double submitCpuSeconds = 0;          // of which this thread's processor time
  int sceneWidth = 0, sceneHeight = 0;  // the picture the scene was drawn into (smaller when scaled)
  // What this frame made for the driver, each a cost a steady frame does not
  // have: meshes and pictures copied up, glyph rows uploaded, programs
  // linked, and offscreen targets made (a new scene size makes one).
  int meshesMade = 0, picturesMade = 0, atlasUploads = 0, programsLinked = 0, targetsMade = 0;
  bool drawn = false;  // false: the frame was the one shown already, and nothing was drawn
};

// Processor time of the calling thread, in seconds (0 where the system has no such clock).
double ThreadCpuSeconds();

// Draws the platform's scene model with OpenGL ES 3.0: every camera's pass,
// then the user-interface canvases on top. Needs a current context whose
// entry points are linked directly (the GLES library, or WebGL in a browser);
// it never creates or swaps one.
//
// GPU copies of meshes and sprites are made on first use and kept while the
// mesh or sprite lives; Reset() forgets every GL object after the context was
// lost, and the next frame makes them again.
class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Asks the driver to compile and link every program, without waiting for
  // it: a browser's GPU process compiles them while the page's thread does
  // other work, and Init and MakeNextLaterProgram then only check them.
  // Optional (Init compiles what was not started).
  void StartPrograms();
  // Waits for the next started program's compile to end, without using it:
  // the waits one at a time, each short. False once none is left to wait for.
  bool WaitForNextProgram();
  // Compiles the shaders; false with a message when the context cannot.
  bool Init(std::string& error);
  // Compiles the next of the programs otherwise made at their first use (the
  // smoothing pass, the scale-up copy, the symbols): each is a wait on the
  // driver, which a page takes in a task of its own before its first frame.
  // False once none is left.
  bool MakeNextLaterProgram();
  // The context was lost: drop every GL name without deleting it. Init again before drawing.
  void Reset();

  Font& GetFont() { return font_; }

  // Multisampling: the frame is drawn into a multisampled buffer and resolved
  // into the window's. 0 or 1 draws straight into the window's buffer.
  void SetSamples(int samples) { samples_ = samples; }
  int Samples() const { return samples_ > 1 ? std::min(samples_, maxSamples_) : 0; }
  // Without multisampling, a pass over the drawn scene smooths its stair-stepped
  // edges (the interface keeps edges of its own). On by default.
  void SetSmoothing(bool on) { smooth_ = on; }
  bool Smoothing() const { return smooth_ && Samples() == 0; }
  // Where the frame lands in the window's buffer of fullWidth x fullHeight:
  // a frame smaller than the window (a fixed shape in full screen) gets black bars.
  void SetOutput(int x, int y, int fullWidth, int fullHeight) {
    outX_ = x;
    outY_ = y;
    outW_ = fullWidth;
    outH_ = fullHeight;
  }
  // The 3D scene drawn into a smaller picture, this fraction of the frame's
  // width and height, and scaled up to the frame; the interface is drawn
  // afterwards at full resolution, so text and the HUD stay sharp. Fill is
  // most of a software rasteriser's frame: 0.7 costs about half of 1. Clamped
  // to kMinSceneScale..1; 1 (the default) draws the scene at full size.
  // SceneScaler chooses it from what frames cost.
  static constexpr float kMinSceneScale = 0.25f;
  void SetSceneScale(float scale) { sceneScale_ = std::clamp(scale, kMinSceneScale, 1.0f); }
  float SceneScale() const { return sceneScale_; }
  // True for Mesa's and Google's CPU rasterisers, where multisampling costs
  // several times the frame and vertical sync is not real.
  static bool SoftwareRasteriser();

  // A frame whose scene and interface come out exactly as the last one drawn
  // is not drawn again: Render returns false, and the window, left unswapped,
  // goes on showing it. Off by default: a backend turns it on where what it
  // showed stays on screen (and calls Invalidate when it may not have).
  void SetSkipUnchanged(bool on) { skipUnchanged_ = on; }
  // The next frame is drawn whatever it shows (the window was exposed, a
  // copy of the frame is wanted).
  void Invalidate() { shown_.valid = false; }
  // Deletes the GL copies of meshes and pictures no one holds any more (done
  // every 120 frames anyway; at once after a scene change).
  void Sweep();

  // Draws the frame into the bound framebuffer of `width` x `height` pixels,
  // or nothing (false) when it would be the frame shown already.
  // `seconds` is wall-clock time (the caret blinks by it).
  bool Render(Engine& engine, int width, int height, double seconds);
  const FrameStats& Stats() const { return stats_; }

  // The framebuffer as RGBA rows, top row first.
  std::vector<std::uint8_t> ReadPixels(int width, int height) const;

  // "OpenGL ES 3.2 Mesa ... | llvmpipe ..." of the current context.
  static std::string Describe();

 private:
  struct GpuMesh {
    std::weak_ptr<const Mesh> owner;
    unsigned vao = 0, vbo = 0, ibo = 0;
    int indexCount = 0;
  };
  struct GpuSprite {
    std::weak_ptr<const Sprite> owner;
    unsigned texture = 0;
  };
  GpuMesh* MeshFor(const MeshPtr& mesh);
  unsigned TextureFor(const SpritePtr& sprite);
  void DrawScene();
  void DrawPass(const Pass& pass);
  bool BeginDecals(const Pass& pass, const glm::mat4& viewProj);  // false: no decal program, the batch is left out
  void EndDecals();
  // Faces skipped by their turn on screen, for one-sided meshes.
  enum class Culling { none, back, mirrored };
  void SetCulling(Culling c);
  void SetBlending(bool on);
  void DrawBatch(const Batch& batch, const GpuMesh& mesh);
  bool UploadUi();  // false: no interface this frame
  void DrawUi(int width, int height, std::size_t from, std::size_t to);
  struct Target {
    bool multisampled = false, smoothed = false, textured = false, scissor = false;
  };
  bool SceneSize(int width, int height, int& sceneW, int& sceneH);
  Target BeginScene(int width, int height, int sceneW, int sceneH, bool scaled);
  bool BindTarget(int width, int height);
  void Resolve(int width, int height);
  void DropTarget();
  bool MakePostTarget(int width, int height);
  void Present(int width, int height, int sceneW, int sceneH, bool smoothed);
  void DropPostTarget();

  // What the last drawn frame was made of: the same again draws nothing.
  // Holding its passes keeps their meshes alive, so a new mesh can never
  // come at the address of one it drew.
  struct Shown {
    bool valid = false;
    int width = 0, height = 0, sceneW = 0, sceneH = 0, outX = 0, outY = 0, outW = 0, outH = 0;
    std::uint32_t atlasGeneration = 0;
    std::vector<Pass> passes;
    std::vector<Instance> instances;
    std::vector<UiVertex> ui;
    std::vector<UiDraw> uiDraws;
  };
  bool SameAsShown(int width, int height, int sceneW, int sceneH) const;
  void KeepShown(int width, int height, int sceneW, int sceneH);
  bool skipUnchanged_ = false;
  Shown shown_;

  bool ready_ = false;
  unsigned sceneProgram_ = 0, uiProgram_ = 0;
  // Made on first use: most frames of the menu draw no symbol, and a
  // multisampled window never smooths.
  unsigned decalProgram_ = 0;
  bool decalFailed_ = false, postFailed_ = false, copyFailed_ = false;
  bool UseDecalProgram();
  // The interface's pictures: made on the first frame that shows one.
  unsigned pictureProgram_ = 0;
  int pictureScreen_ = -1;
  bool pictureFailed_ = false;
  bool MakePictureProgram();
  // A program asked of the driver and not yet checked (0s: none).
  struct PendingLink {
    unsigned program = 0, vs = 0, fs = 0;
    bool waited = false;
  };
  struct {
    PendingLink scene, ui, picture, post, copy, decal;
  } linking_;
  static PendingLink StartLink(const char* vs, const char* fs);
  static unsigned FinishLink(PendingLink& link, std::string& error);
  // `started`'s program when it was started, else one linked now; 0 with `error`.
  static unsigned Link(PendingLink& started, const char* vs, const char* fs, std::string& error);
  bool MakeScreenProgram(unsigned& program, bool& failed, PendingLink& started, const char* fragment);
  bool MakePostProgram();
  bool MakeCopyProgram();
  unsigned instanceBuffer_ = 0, uiVao_ = 0, uiVbo_ = 0, uiIbo_ = 0, atlas_ = 0;
  std::size_t instanceCapacity_ = 0, uiCapacity_ = 0, uiIndexQuads_ = 0;
  std::uint32_t atlasGeneration_ = ~0u;
  int samples_ = 0, maxSamples_ = 0;
  unsigned msaaFbo_ = 0, msaaColor_ = 0, msaaDepth_ = 0, resolveFbo_ = 0, resolveColor_ = 0;
  int targetW_ = 0, targetH_ = 0;
  bool smooth_ = true;
  float sceneScale_ = 1;
  // The scene as a texture, for the smoothing pass or the scaling up: drawn
  // into directly, or resolved into from the multisampled buffer.
  unsigned postProgram_ = 0, copyProgram_ = 0, postVao_ = 0, postFbo_ = 0, postColor_ = 0, postDepth_ = 0;
  int postW_ = 0, postH_ = 0;
  int outX_ = 0, outY_ = 0, outW_ = 0, outH_ = 0;
  struct PostUniforms {
    int texel;
  } pu_{};
  bool postTargetFailed_ = false;  // no texture target at some size: scaling is off from then on
  struct SceneUniforms {
    int viewProj, view, gloss, glow, unlit, fogColor, fogRange;
  } su_{};
  struct DecalUniforms {
    int viewProj, view, fogRange;
  } du_{};
  struct UiUniforms {
    int screen, atlas;
  } uu_{};

  std::unordered_map<const Mesh*, GpuMesh> meshes_;
  std::unordered_map<const Sprite*, GpuSprite> sprites_;
  long long frames_ = 0;

  Font font_;
  SceneBatcher batcher_;
  UiBuilder ui_;
  FrameStats stats_;
};

}  // namespace platform::gles
