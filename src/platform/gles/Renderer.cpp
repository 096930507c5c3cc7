/*
 * Draws an engine's scene and interface with OpenGL ES 3.0. Render has the batcher and the
 * interface builder turn the engine into lists, compares them with those last drawn, and if they
 * differ draws the passes into a window, multisampled or texture target, brings that to the window
 * and adds the interface. Programs, meshes, textures and targets are made on demand and kept. Init
 * must succeed before Render draws; StartPrograms may come earlier so the driver compiles ahead.
 * The calls that use GL need the owning context current, and Reset forgets the handles without
 * deleting them.
 */
#include "platform/gles/Renderer.h"

#include "platform/Engine.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

namespace platform::gles {

namespace {

using Clock = std::chrono::steady_clock;
// Measured on the steady clock, so a change of the system time cannot make a duration jump or turn
// negative.
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// What the scene's and the symbols' vertex shaders share: a mesh's vertex
// and the instance's rows and colour (SceneBatcher's Instance), the camera,
// and the fog's depth range.
const char* kInstancedVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 iRow0;
layout(location = 4) in vec4 iRow1;
layout(location = 5) in vec4 iRow2;
layout(location = 6) in vec4 iColor;
uniform mat4 uViewProj;
uniform mat4 uView;
uniform vec2 uFogRange;
// An instance carries the top three rows of its model matrix.
mat4 InstanceModel() { return transpose(mat4(iRow0, iRow1, iRow2, vec4(0.0, 0.0, 0.0, 1.0))); }
// How far into the fog a view depth lies, from 0 to 1.
float FogDepth(float z) { return clamp((z - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-3), 0.0, 1.0); }
)";

// The scene's light, cheap by design (the fill rate of a software
// rasteriser is the frame's cost): normals from the mesh, fog worked out per
// vertex, no derivatives, and powers by repeated squaring.
const std::string kSceneVertex = std::string(kInstancedVertex) + R"(
out vec3 vNormal;
out vec3 vViewPos;
out vec4 vColor;
out float vFog;
void main() {
  mat4 model = InstanceModel();
  vec4 world = model * vec4(aPosition, 1.0);
  // The columns of rotation x scale have the axis scales as lengths: dividing
  // the normal by their squares gives the inverse transpose without inverting.
  mat3 m = mat3(model);
  vec3 lengthSq = max(vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2])), vec3(1e-12));
  vNormal = mat3(uView) * (m * (aNormal / lengthSq));
  vViewPos = (uView * world).xyz;
  vColor = aColor * iColor;
  // Depth fog, eased in: view depth is linear across a triangle, so per vertex is enough.
  float f = FogDepth(vViewPos.z);
  vFog = f * f * (3.0 - 2.0 * f);
  gl_Position = uViewProj * world;
}
)";

// L is close to unit length (its squares add up to 0.9986), so it enters the dot product without
// normalising. The lamp fades as 1 / (1 + 0.2 d^2): about 0.51 at distance 2.2 and 0.05 at
// distance 10. Gloss moves the highlight from s^16 to s^64 while scaling it, and at 0 the whole
// block is skipped. Unlit colours return before light and fog are applied.
const char* kSceneFragment = R"(#version 300 es
precision highp float;
in vec3 vNormal;
in vec3 vViewPos;
in vec4 vColor;
in float vFog;
uniform float uGloss;
uniform float uGlow;
uniform int uUnlit;
uniform vec3 uFogColor;
out vec4 oColor;
void main() {
  if (uUnlit != 0) {
    oColor = vColor;
    return;
  }
  vec3 V = normalize(-vViewPos);
  // Meshes are drawn from both sides: light the side that faces the viewer.
  vec3 N = normalize(vNormal);
  if (dot(N, V) < 0.0) N = -N;
  // A key light from above in front, a soft light from the eye, a lamp that
  // travels with the ball down the tube (so the walls near it glow and the
  // far ones sink into shade), and a sky/ground ambient; all in view space,
  // so the look holds as the tube turns.
  const vec3 L = vec3(-0.32, 0.81, -0.49);
  float key = max(dot(N, L), 0.0);
  float eye = max(dot(N, V), 0.0);
  vec3 toLamp = vec3(0.0, 0.25, 2.2) - vViewPos;
  float lampDistSq = dot(toLamp, toLamp);
  float lamp = max(dot(N, toLamp), 0.0) * inversesqrt(lampDistSq) / (1.0 + 0.2 * lampDistSq);
  float sky = 0.5 + 0.5 * N.y;
  vec3 light = vec3(0.19, 0.19, 0.23) + vec3(0.10, 0.10, 0.13) * sky + vec3(0.46, 0.45, 0.42) * key +
               vec3(0.30) * eye + vec3(0.80, 0.75, 0.68) * lamp;
  // Glowing paint keeps its lightness steps in the tube's shade: about
  // what the ball's lit face gets, so the two compare as their colours do.
  light = mix(light, vec3(1.08), uGlow);
  vec3 color = vColor.rgb * light;
  if (uGloss > 0.0) {
    vec3 H = normalize(L + V);
    float s = max(dot(N, H), 0.0);
    s *= s;
    s *= s;
    s *= s;
    s *= s;  // s^16
    float s64 = s * s;
    s64 *= s64;
    float rim = 1.0 - eye;
    rim *= rim;
    color += vec3(mix(s, s64, uGloss) * 0.9 + rim * rim * 0.25) * uGloss;
  }
  oColor = vec4(mix(color, uFogColor, vFog), vColor.a);
}
)";

// Symbols as shapes measured in their quad (see Material::decal): crisp at
// any distance, with a rim never thinner than two pixels.
const std::string kDecalVertex = std::string(kInstancedVertex) + R"(
out vec3 vShape;
out vec4 vColor;
out float vFog;
void main() {
  vec4 world = InstanceModel() * vec4(aPosition, 1.0);
  vFog = FogDepth((uView * world).z);
  vShape = aNormal;
  vColor = aColor * iColor;
  gl_Position = uViewProj * world;
}
)";

// The shape number rides in vShape.z: 0 is a disc, 1 a triangle, others a rounded bar. d is
// negative inside, and px is how much it changes over one pixel. At px = 0.1 the rim is 0.22 wide,
// which is 2.2 pixels; at px = 0.02 the fixed 0.17 wins, 8.5 pixels. The discard comes before fill
// / cover, so the division never meets a zero.
const char* kDecalFragment = R"(#version 300 es
precision highp float;
in vec3 vShape;
in vec4 vColor;
in float vFog;
out vec4 oColor;
float Triangle(vec2 p, float r) {
  const float k = 1.7320508;
  p.x = abs(p.x) - r;
  p.y = p.y + r / k;
  if (p.x + k * p.y > 0.0) p = vec2(p.x - k * p.y, -k * p.x - p.y) / 2.0;
  p.x -= clamp(p.x, -2.0 * r, 0.0);
  return -length(p) * sign(p.y);
}
void main() {
  vec2 p = vShape.xy;
  int shape = int(vShape.z + 0.5);
  float d;
  if (shape == 0) {
    d = length(p) - 0.46;
  } else if (shape == 1) {
    d = Triangle(vec2(p.x, p.y + 0.12), 0.64);
  } else {
    // Long and thin at every size: a bar must never read as a dot.
    vec2 k = abs(p) - vec2(0.74, 0.19) + 0.06;
    d = length(max(k, 0.0)) + min(max(k.x, k.y), 0.0) - 0.06;
  }
  float px = max(fwidth(d), 1e-4);
  float rim = max(0.17, 2.2 * px);
  float fill = clamp(0.5 - d / px, 0.0, 1.0);
  float cover = clamp(0.5 - (d - rim) / px, 0.0, 1.0);
  if (cover <= 0.0) discard;
  vec3 color = mix(vec3(0.02, 0.02, 0.04), vColor.rgb, fill / cover);
  // Never fogged: the symbols are what a player reads from far down the tube.
  oColor = vec4(color, vColor.a * cover);
}
)";

// Positions are in frame pixels from the lower left corner: on a frame 800 wide, x = 200 becomes
// 200 / 800 * 2 - 1 = -0.5. Since uScreen holds the frame's size and not the viewport's, the same
// quads also fit a smaller target.
const char* kUiVertex = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aLocal;
layout(location = 4) in vec2 aShape;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec4 vLocal;
out vec2 vShape;
void main() {
  vUv = aUv;
  vColor = aColor;
  vLocal = aLocal;
  vShape = aShape;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// vShape.y picks the shape: 6 is text from the atlas, 1 a ring, 2 to 5 triangles pointing left,
// right, up and down, and the rest a rounded box. The last three give a distance d in pixels,
// negative inside, which becomes an edge one pixel soft. A ring with R = 50 has t = 7 and so
// covers radii 36 to 50. The box clamps its corner radius to the shorter half side, so a large
// radius gives a pill.
const char* kUiFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
in vec4 vLocal;
in vec2 vShape;
uniform sampler2D uAtlas;
out vec4 oColor;
float Edge(vec2 p, vec2 a, vec2 b) {
  vec2 n = normalize(vec2(b.y - a.y, a.x - b.x));
  return dot(p - a, n);
}
void main() {
  int mode = int(vShape.y + 0.5);
  if (mode == 6) {
    float d = texture(uAtlas, vUv).r;
    float w = max(fwidth(d) * 0.75, 1e-3);
    float fill = smoothstep(0.5 - w, 0.5 + w, d);
    // A rim: vShape.x is its reach in field units, vLocal.a its alpha
    // relative to the text's (the colour is the quad's own).
    float edge = 0.5 - vShape.x;
    float rim = vShape.x > 0.0 ? smoothstep(edge - w, edge + w, d) * vLocal.a : 0.0;
    oColor = vec4(vColor.rgb, vColor.a * max(fill, rim));
    return;
  }
  vec2 p = vLocal.xy, h = vLocal.zw;
  float d;
  if (mode == 1) {
    float R = min(h.x, h.y), t = max(R * 0.14, 1.0);
    d = abs(length(p) - (R - t)) - t;
  } else if (mode >= 2) {
    // A triangle inside the box, pointing one way; distances in pixels.
    vec2 q = (mode == 2) ? vec2(-p.x, p.y) : (mode == 4) ? vec2(p.y, p.x) : (mode == 5) ? vec2(-p.y, p.x) : p;
    vec2 e = (mode >= 4) ? h.yx : h;
    vec2 a = vec2(-e.x, -e.y), b = vec2(e.x, 0.0), c = vec2(-e.x, e.y);
    d = max(max(Edge(q, a, b), Edge(q, b, c)), Edge(q, c, a));
  } else {
    float r = min(vShape.x, min(h.x, h.y));
    vec2 k = abs(p) - h + r;
    d = length(max(k, 0.0)) + min(max(k.x, k.y), 0.0) - r;
  }
  oColor = vec4(vColor.rgb, vColor.a * clamp(0.5 - d, 0.0, 1.0));
}
)";

// The interface's pictures (quads of mode 7). A program of their own: on a
// software rasteriser the first draw with a second texture in the shapes'
// program cost the first frame 20 to 25 ms of shader building, and a frame
// that shows no picture (the run's first) never needs this one.
const char* kPictureFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uSprite;
out vec4 oColor;
void main() { oColor = texture(uSprite, vUv) * vColor; }
)";

// The edge-smoothing pass over the drawn scene (the interface is drawn after
// it, with edges of its own): where the luma changes across a pixel, blend
// along the edge's direction. Nine texture reads, fewer where nothing changes.
const char* kPostVertex = R"(#version 300 es
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Pixels with little contrast around them return early: with a brightest luma of 0.8 the range
// must reach 0.1 before anything is blended. Otherwise a averages two samples close to the pixel
// and b adds two farther out. If b's luma leaves the range of the neighbourhood, the wide samples
// have crossed into something else, and a is used.
const char* kPostFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
uniform sampler2D uColor;
uniform vec2 uTexel;
out vec4 oColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
  vec3 m = texture(uColor, vUv).rgb;
  vec3 nw = textureOffset(uColor, vUv, ivec2(-1, 1)).rgb;
  vec3 ne = textureOffset(uColor, vUv, ivec2(1, 1)).rgb;
  vec3 sw = textureOffset(uColor, vUv, ivec2(-1, -1)).rgb;
  vec3 se = textureOffset(uColor, vUv, ivec2(1, -1)).rgb;
  float lm = Luma(m), lnw = Luma(nw), lne = Luma(ne), lsw = Luma(sw), lse = Luma(se);
  float lo = min(lm, min(min(lnw, lne), min(lsw, lse)));
  float hi = max(lm, max(max(lnw, lne), max(lsw, lse)));
  if (hi - lo < max(0.03, hi * 0.125)) {
    oColor = vec4(m, 1.0);
    return;
  }
  vec2 dir = vec2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
  float reduce = max((lnw + lne + lsw + lse) * 0.03125, 1.0 / 128.0);
  dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -8.0, 8.0) * uTexel;
  vec3 a = 0.5 * (texture(uColor, vUv - dir / 6.0).rgb + texture(uColor, vUv + dir / 6.0).rgb);
  vec3 b = 0.5 * a + 0.25 * (texture(uColor, vUv - dir * 0.5).rgb + texture(uColor, vUv + dir * 0.5).rgb);
  float lb = Luma(b);
  oColor = vec4((lb < lo || lb > hi) ? a : b, 1.0);
}
)";

// The scene drawn smaller, scaled up to the frame with the texture's bilinear filter.
const char* kCopyFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
uniform sampler2D uColor;
out vec4 oColor;
void main() { oColor = vec4(texture(uColor, vUv).rgb, 1.0); }
)";

// Asks for no compile status, because that question would make the caller wait for the driver.
// ShaderCompiled asks it later.
unsigned StartShader(GLenum type, const char* src) {
  const GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  return s;
}

// The status query blocks until the compile is done. On success error is left alone, so a caller
// may pass one string through several checks.
bool ShaderCompiled(unsigned s, std::string& error) {
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok) return true;
  char log[2048] = {};
  glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
  error = std::string("shader did not compile: ") + log;
  return false;
}

}  // namespace

// Compiles and links without asking for a result, so the driver is free to work while the caller
// goes on. A shader that fails to compile also fails the link, and both are noticed in FinishLink.
// The returned record owns three GL objects until FinishLink or the destructor takes them.
Renderer::PendingLink Renderer::StartLink(const char* vs, const char* fs) {
  PendingLink link;
  link.vs = StartShader(GL_VERTEX_SHADER, vs);
  link.fs = StartShader(GL_FRAGMENT_SHADER, fs);
  link.program = glCreateProgram();
  glAttachShader(link.program, link.vs);
  glAttachShader(link.program, link.fs);
  glLinkProgram(link.program);
  return link;
}

// The first question about a program waits for its compile.
unsigned Renderer::FinishLink(PendingLink& link, std::string& error) {
  // The caller's record is emptied first, so whatever the outcome nobody else can finish or delete
  // these objects a second time.
  const PendingLink l = link;
  link = {};
  // The fragment shader is asked about only when the vertex shader compiled, which keeps the first
  // message in error.
  bool ok = ShaderCompiled(l.vs, error) && ShaderCompiled(l.fs, error);
  // Deleting a shader that is still attached only marks it. It goes away with the program, so a
  // linked program keeps working.
  glDeleteShader(l.vs);
  glDeleteShader(l.fs);
  if (ok) {
    GLint linked = 0;
    glGetProgramiv(l.program, GL_LINK_STATUS, &linked);
    if (!linked) {
      char log[2048] = {};
      glGetProgramInfoLog(l.program, sizeof log - 1, nullptr, log);
      error = std::string("shaders did not link: ") + log;
      ok = false;
    }
  }
  if (ok) return l.program;
  glDeleteProgram(l.program);
  return 0;
}

// Finishes a link that StartPrograms has begun, or starts one now and waits for it. Either way
// started is empty afterwards and 0 means failure with error filled in.
unsigned Renderer::Link(PendingLink& started, const char* vs, const char* fs, std::string& error) {
  if (!started.program) started = StartLink(vs, fs);
  return FinishLink(started, error);
}

// May be called repeatedly: a program that is made, has failed or is already under way is passed
// over. The scene and interface programs have no failure flag, hence the plain false; Init reports
// their failure to its caller instead.
void Renderer::StartPrograms() {
  const auto start = [this](PendingLink& link, unsigned made, bool failed, const char* vs, const char* fs) {
    if (!made && !failed && !link.program) link = StartLink(vs, fs);
  };
  start(linking_.scene, sceneProgram_, false, kSceneVertex.c_str(), kSceneFragment);
  start(linking_.ui, uiProgram_, false, kUiVertex, kUiFragment);
  start(linking_.picture, pictureProgram_, pictureFailed_, kUiVertex, kPictureFragment);
  if (Smoothing()) start(linking_.post, postProgram_, postFailed_, kPostVertex, kPostFragment);
  start(linking_.copy, copyProgram_, copyFailed_, kPostVertex, kCopyFragment);
  start(linking_.decal, decalProgram_, decalFailed_, kDecalVertex.c_str(), kDecalFragment);
  // Sent now: the driver compiles while the caller goes on.
  glFlush();
}

// Waits for one started program per call, so a caller can do other work between the waits; false
// means none is left to wait for. The answer itself is not judged here. The link stays pending,
// and FinishLink later reads its status and any error.
bool Renderer::WaitForNextProgram() {
  for (PendingLink* link :
       {&linking_.scene, &linking_.ui, &linking_.picture, &linking_.post, &linking_.copy, &linking_.decal}) {
    if (!link->program || link->waited) continue;
    GLint linked = 0;
    glGetProgramiv(link->program, GL_LINK_STATUS, &linked);
    link->waited = true;
    return true;
  }
  return false;
}

namespace {

// With a buffer bound, GL reads the pointer argument of its attribute and draw calls as a byte
// offset into that buffer.
const void* Offset(std::size_t bytes) { return reinterpret_cast<const void*>(bytes); }

}  // namespace

// Processor time of the calling thread, which leaves out time spent waiting or descheduled. Where
// there is no such clock it returns 0, and then differences between two calls are 0 as well.
double ThreadCpuSeconds() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0) return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
#endif
  return 0;
}

Renderer::Renderer() = default;

// Pending links are released before the ready_ test because StartPrograms can run ahead of Init.
// After Reset there are no pending links and ready_ is false, so no GL call is made. Otherwise the
// context that owns the handles must still be current.
Renderer::~Renderer() {
  for (PendingLink* link :
       {&linking_.scene, &linking_.ui, &linking_.picture, &linking_.post, &linking_.copy, &linking_.decal}) {
    if (!link->program) continue;
    glDeleteShader(link->vs);
    glDeleteShader(link->fs);
    glDeleteProgram(link->program);
  }
  if (!ready_) return;
  for (auto& [k, m] : meshes_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
  for (auto& [k, s] : sprites_) glDeleteTextures(1, &s.texture);
  glDeleteProgram(sceneProgram_);
  glDeleteProgram(uiProgram_);
  if (pictureProgram_) glDeleteProgram(pictureProgram_);
  if (postProgram_) glDeleteProgram(postProgram_);
  if (copyProgram_) glDeleteProgram(copyProgram_);
  if (decalProgram_) glDeleteProgram(decalProgram_);
  if (postVao_) glDeleteVertexArrays(1, &postVao_);
  glDeleteBuffers(1, &instanceBuffer_);
  glDeleteBuffers(1, &uiVbo_);
  glDeleteBuffers(1, &uiIbo_);
  glDeleteVertexArrays(1, &uiVao_);
  glDeleteTextures(1, &atlas_);
  DropTarget();
}

// Needs a current context; without a renderer string the answer is false. The names are searched
// for inside the string, because drivers surround them with versions and processor details.
bool Renderer::SoftwareRasteriser() {
  const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!r) return false;
  const std::string s = r;
  for (const char* name : {"llvmpipe", "softpipe", "SwiftShader", "swrast"})
    if (s.find(name) != std::string::npos) return true;
  return false;
}

// Each handle is tested on its own, so this also cleans up a target that was only partly built.
// Zeroed handles and sizes make the next BindTarget build afresh.
void Renderer::DropTarget() {
  if (msaaFbo_) glDeleteFramebuffers(1, &msaaFbo_);
  if (msaaColor_) glDeleteRenderbuffers(1, &msaaColor_);
  if (msaaDepth_) glDeleteRenderbuffers(1, &msaaDepth_);
  if (resolveFbo_) glDeleteFramebuffers(1, &resolveFbo_);
  if (resolveColor_) glDeleteRenderbuffers(1, &resolveColor_);
  msaaFbo_ = msaaColor_ = msaaDepth_ = resolveFbo_ = resolveColor_ = 0;
  targetW_ = targetH_ = 0;
  DropPostTarget();
}

// Leaves postTargetFailed_ as it is: dropping a target for a new size is no failure, and after a
// real one MakePostTarget sets the flag itself.
void Renderer::DropPostTarget() {
  if (postFbo_) glDeleteFramebuffers(1, &postFbo_);
  if (postColor_) glDeleteTextures(1, &postColor_);
  if (postDepth_) glDeleteRenderbuffers(1, &postDepth_);
  postFbo_ = postColor_ = postDepth_ = 0;
  postW_ = postH_ = 0;
}

// The programs that draw a texture over the whole target (the smoothing pass
// and the scaled scene's copy) are linked at their first use, once: after a
// failure `failed` keeps the frame on its plainer path.
bool Renderer::MakeScreenProgram(unsigned& program, bool& failed, PendingLink& started, const char* fragment) {
  // program, failed and started refer to the caller's own members, so the outcome is remembered
  // there and later calls return at once.
  if (program) return true;
  if (failed) return false;
  std::string error;
  program = Link(started, kPostVertex, fragment, error);
  // Counts attempts, failed ones too, since the wait for the driver is spent either way.
  ++stats_.programsLinked;
  if (!program) {
    failed = true;
    return false;
  }
  // A vertex array with no attributes enabled, shared by both full-target programs, whose vertex
  // shader works from gl_VertexID alone.
  if (!postVao_) glGenVertexArrays(1, &postVao_);
  // glUniform1i writes to the program in use. The sampler's unit then stays with the program, so
  // Present need not set it again.
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "uColor"), 0);
  return true;
}

bool Renderer::MakePostProgram() {
  // Noted before the call because MakeScreenProgram also returns true for a program made long ago.
  // The uniform's location is looked up only when the program is new.
  const bool linked = postProgram_ != 0;
  // Failing, the scene is drawn unsmoothed, as on a multisampled window.
  if (!MakeScreenProgram(postProgram_, postFailed_, linking_.post, kPostFragment)) return false;
  if (!linked) pu_.texel = glGetUniformLocation(postProgram_, "uTexel");
  return true;
}

// Makes or tries one program per call, so the cost can be spread over several moments. True means
// an attempt was made, even a failed one; its failure flag keeps it from being tried again, so
// repeated calls come to an end with false.
bool Renderer::MakeNextLaterProgram() {
  // The smoothing pass only where it is on.
  if (Smoothing() && !postProgram_ && !postFailed_) {
    MakePostProgram();
  } else if (!copyProgram_ && !copyFailed_) {
    MakeCopyProgram();
  } else if (!decalProgram_ && !decalFailed_) {
    UseDecalProgram();
  } else if (!pictureProgram_ && !pictureFailed_) {
    MakePictureProgram();
  } else {
    return false;
  }
  return true;
}

// Failing, the scene is drawn at full size.
bool Renderer::MakeCopyProgram() { return MakeScreenProgram(copyProgram_, copyFailed_, linking_.copy, kCopyFragment); }

// Links at the first picture and remembers a failure until Reset. A fresh link leaves this program
// in use, so DrawUi calls this before its own choice of program.
bool Renderer::MakePictureProgram() {
  if (pictureProgram_) return true;
  if (pictureFailed_) return false;
  std::string error;
  pictureProgram_ = Link(linking_.picture, kUiVertex, kPictureFragment, error);
  ++stats_.programsLinked;
  if (!pictureProgram_) {
    pictureFailed_ = true;  // pictures then stay undrawn; text and shapes still show
    return false;
  }
  pictureScreen_ = glGetUniformLocation(pictureProgram_, "uScreen");
  glUseProgram(pictureProgram_);
  // Pictures are read from texture unit 1, which leaves the glyph atlas bound on unit 0 while
  // shapes, text and pictures alternate.
  glUniform1i(glGetUniformLocation(pictureProgram_, "uSprite"), 1);
  return true;
}

// Unlike the other makers this one puts the program in use on each successful call, as BeginDecals
// sets uniforms straight afterwards. When it returns false the program that was in use stays so.
bool Renderer::UseDecalProgram() {
  if (!decalProgram_) {
    if (decalFailed_) return false;
    std::string error;
    decalProgram_ = Link(linking_.decal, kDecalVertex.c_str(), kDecalFragment, error);
    ++stats_.programsLinked;
    if (!decalProgram_) {
      decalFailed_ = true;  // symbols then stay undrawn rather than drawn wrong
      return false;
    }
    // Locations are fixed once a program is linked, so they are looked up this one time and kept
    // in du_.
    du_.viewProj = glGetUniformLocation(decalProgram_, "uViewProj");
    du_.view = glGetUniformLocation(decalProgram_, "uView");
    du_.fogRange = glGetUniformLocation(decalProgram_, "uFogRange");
  }
  glUseProgram(decalProgram_);
  return true;
}

// Keeps the target while the size stays the same and rebuilds it otherwise. A refusal by the
// driver is remembered until Reset, so the attempt is not repeated frame after frame. After a
// rebuild framebuffer 0 is bound, and the caller has to bind the target it wants.
bool Renderer::MakePostTarget(int width, int height) {
  if (postTargetFailed_) return false;
  if (!postFbo_ || postW_ != width || postH_ != height) {
    DropPostTarget();
    ++stats_.targetsMade;
    glGenFramebuffers(1, &postFbo_);
    glGenTextures(1, &postColor_);
    glGenRenderbuffers(1, &postDepth_);
    glBindTexture(GL_TEXTURE_2D, postColor_);
    // GL's default minifying filter expects mipmaps, and without them the texture would count as
    // incomplete. Linear filtering also does the scaling up when the scene is smaller than the
    // frame.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The smoothing pass reads beside each pixel. Clamping makes reads past the border repeat the
    // edge instead of fetching the opposite side.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindRenderbuffer(GL_RENDERBUFFER, postDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, postFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, postColor_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, postDepth_);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      DropPostTarget();
      postTargetFailed_ = true;
      return false;
    }
    postW_ = width;
    postH_ = height;
  }
  return true;
}

// Draws the scene texture into the window at the frame's place. It leaves framebuffer 0 bound with
// a viewport of the full frame, which the interface drawn afterwards relies on.
void Renderer::Present(int width, int height, int sceneW, int sceneH, bool smoothed) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(outX_, outY_, width, height);
  // The scene's state may still have the depth test on. This pass has to replace every pixel of
  // the frame, so neither depth nor blending may interfere.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  if (smoothed) {
    glUseProgram(postProgram_);
    // The smoothing looks at the scene's own pixels, whatever size they land at.
    glUniform2f(pu_.texel, 1.0f / static_cast<float>(sceneW), 1.0f / static_cast<float>(sceneH));
  } else {
    // Reached only for a scaled scene, and SceneSize reports scaling only once the copy program
    // exists.
    glUseProgram(copyProgram_);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, postColor_);
  glBindVertexArray(postVao_);  // no attributes: the triangle comes from gl_VertexID
  // Vertices 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3) in clip space: one triangle that
  // covers the whole viewport, with no diagonal seam as two triangles would have.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  ++stats_.drawCalls;
}

// Binds the multisampled target, rebuilt when the size has changed, and returns true. False means
// the scene has to be drawn elsewhere, and the choice is then up to BeginScene.
bool Renderer::BindTarget(int width, int height) {
  const int samples = Samples();
  if (samples <= 1) return false;
  if (!msaaFbo_ || targetW_ != width || targetH_ != height) {
    DropTarget();
    ++stats_.targetsMade;
    glGenFramebuffers(1, &msaaFbo_);
    glGenRenderbuffers(1, &msaaColor_);
    glGenRenderbuffers(1, &msaaDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaColor_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth_);
    // Color and depth need the same number of samples, or the framebuffer is not complete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth_);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // A multisampled buffer resolves only into one of the same format, and the
    // window's is often RGB without alpha: resolve into a single-sampled copy
    // first, which then blits into the window with a format conversion.
    glGenFramebuffers(1, &resolveFbo_);
    glGenRenderbuffers(1, &resolveColor_);
    glBindRenderbuffer(GL_RENDERBUFFER, resolveColor_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor_);
    complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) {
      // Not to be had at this size: draw without it from now on.
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      DropTarget();
      samples_ = 0;
      return false;
    }
    targetW_ = width;
    targetH_ = height;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
  return true;
}

// The first blit averages the samples. GL ES demands equal rectangles for a multisampled source,
// so the shift to the frame's place in the window waits for the second blit. Depth is not copied,
// as nothing drawn afterwards tests it.
void Renderer::Resolve(int width, int height) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, width, height, outX_, outY_, outX_ + width, outY_ + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Meant for a current context. A string that GL does not give is shown as a question mark, since
// building a std::string from null is undefined.
std::string Renderer::Describe() {
  const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string(v ? v : "?") + " | " + (r ? r : "?");
}

// Nothing is deleted here: the names belong to a context that is taken to be gone, and in a new
// one the same numbers could denote other objects. Called while the old context lives on, this
// would leak them. Init has to run again before Render draws.
void Renderer::Reset() {
  // A new window shows nothing yet, so the memory of the last frame must go, or an unchanged scene
  // would be skipped and never appear.
  shown_ = {};
  meshes_.clear();
  sprites_.clear();
  sceneProgram_ = uiProgram_ = decalProgram_ = pictureProgram_ = 0;
  // Another context may accept what the last one refused, so each optional program gets a new try.
  decalFailed_ = postFailed_ = pictureFailed_ = false;
  instanceBuffer_ = uiVao_ = uiVbo_ = uiIbo_ = atlas_ = 0;
  instanceCapacity_ = uiCapacity_ = uiIndexQuads_ = 0;
  // A generation the font is not expected to hold, so the atlas counts as out of date until Init
  // has uploaded it.
  atlasGeneration_ = ~0u;
  msaaFbo_ = msaaColor_ = msaaDepth_ = resolveFbo_ = resolveColor_ = 0;
  targetW_ = targetH_ = 0;
  postFbo_ = postColor_ = postDepth_ = postProgram_ = copyProgram_ = postVao_ = 0;
  postW_ = postH_ = 0;
  copyFailed_ = postTargetFailed_ = false;
  linking_ = {};
  ready_ = false;
}

// Waits for the two programs no frame can do without and builds the buffers, vertex layout and
// atlas texture. The other programs come at first use. Once it has succeeded, further calls return
// true without touching GL.
bool Renderer::Init(std::string& error) {
  if (ready_) return true;
  sceneProgram_ = Link(linking_.scene, kSceneVertex.c_str(), kSceneFragment, error);
  if (!sceneProgram_) return false;
  uiProgram_ = Link(linking_.ui, kUiVertex, kUiFragment, error);
  if (!uiProgram_) return false;
  su_.viewProj = glGetUniformLocation(sceneProgram_, "uViewProj");
  su_.view = glGetUniformLocation(sceneProgram_, "uView");
  su_.gloss = glGetUniformLocation(sceneProgram_, "uGloss");
  su_.unlit = glGetUniformLocation(sceneProgram_, "uUnlit");
  su_.glow = glGetUniformLocation(sceneProgram_, "uGlow");
  su_.fogColor = glGetUniformLocation(sceneProgram_, "uFogColor");
  su_.fogRange = glGetUniformLocation(sceneProgram_, "uFogRange");
  uu_.screen = glGetUniformLocation(uiProgram_, "uScreen");
  uu_.atlas = glGetUniformLocation(uiProgram_, "uAtlas");
  // The sampler's unit is stored in the program in use, and it keeps its value, so once is enough.
  glUseProgram(uiProgram_);
  glUniform1i(uu_.atlas, 0);
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);

  glGenBuffers(1, &instanceBuffer_);
  glGenVertexArrays(1, &uiVao_);
  glGenBuffers(1, &uiVbo_);
  glGenBuffers(1, &uiIbo_);
  // While this vertex array is bound it records the index buffer and, with each attribute pointer,
  // the vertex buffer. DrawUi can therefore bind uiVao_ alone.
  glBindVertexArray(uiVao_);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
  // The attribute numbers follow the layout locations in kUiVertex. Each pointer names the first
  // field of a group, so the floats of a group have to stay side by side in UiVertex: four from r,
  // four from px, two from radius.
  const GLsizei stride = sizeof(UiVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(UiVertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(UiVertex, u)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(UiVertex, r)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(UiVertex, px)));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(UiVertex, radius)));
  // Unbound so that a later index buffer binding is not recorded in the interface's vertex array.
  glBindVertexArray(0);

  glGenTextures(1, &atlas_);
  glBindTexture(GL_TEXTURE_2D, atlas_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasSize, Font::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
               font_.Atlas().data());
  int y0, y1;
  font_.TakeDirtyRows(y0, y1);  // all of it went up just now
  atlasGeneration_ = font_.Generation();

  // The error flag covers the calls since it was last read, so an error left over from before Init
  // is reported here as well.
  if (glGetError() != GL_NO_ERROR) {
    error = "the OpenGL ES context refused the renderer's set-up";
    return false;
  }
  ready_ = true;
  return true;
}

// Returns the GPU copy of a mesh, building it at first sight. mesh must not be null. The key is
// the address, and the weak owner tells whether the same object still lives there. A hit does not
// look at the shape again, so changes made to a mesh after its upload do not show.
Renderer::GpuMesh* Renderer::MeshFor(const MeshPtr& mesh) {
  auto it = meshes_.find(mesh.get());
  if (it != meshes_.end()) {
    if (it->second.owner.lock() == mesh) return &it->second;
    // A new mesh where a freed one lived: replace the stale copy.
    glDeleteVertexArrays(1, &it->second.vao);
    glDeleteBuffers(1, &it->second.vbo);
    glDeleteBuffers(1, &it->second.ibo);
    meshes_.erase(it);
  }
  const Mesh& m = mesh->Shape();
  const std::size_t n = m.positions.size();
  std::vector<Vec3> normals = m.normals;
  std::vector<std::uint32_t> indices = m.indices;
  // Without indices each three positions in a row form a triangle. With n = 7 that gives 0, 1, 2
  // and 3, 4, 5, and the seventh vertex is left out.
  if (indices.empty())
    for (std::uint32_t i = 0; i + 2 < n; i += 3) indices.insert(indices.end(), {i, i + 1, i + 2});
  // An index past the last vertex would index outside positions below and make the GPU read beyond
  // the vertex buffer.
  indices.erase(std::remove_if(indices.begin(), indices.end(), [n](std::uint32_t i) { return i >= n; }), indices.end());
  // Cuts the list to whole triangles, 8 indices to 6, because the loop over faces reads three at a
  // time.
  indices.resize(indices.size() / 3 * 3);
  if (normals.size() != n) {
    // No normals given: smooth ones from the faces around each vertex.
    normals.assign(n, Vec3(0));
    for (std::size_t i = 0; i < indices.size(); i += 3) {
      const Vec3 &a = m.positions[indices[i]], &b = m.positions[indices[i + 1]], &c = m.positions[indices[i + 2]];
      // The cross product's length is twice the triangle's area, so adding it unnormalised lets
      // large faces weigh more in the smoothed normal.
      const Vec3 f = glm::cross(b - a, c - a);
      for (int k = 0; k < 3; ++k) normals[indices[i + static_cast<std::size_t>(k)]] += f;
    }
    // A vertex without faces, or whose faces cancel out, has a zero sum. Normalising that would
    // give NaN, so it points up instead.
    for (auto& v : normals) v = glm::length(v) > 0 ? glm::normalize(v) : Vec3(0, 1, 0);
  }
  std::vector<float> data;
  data.reserve(n * 10);
  // Colors count only when there is one for each vertex. Otherwise white is used, which leaves the
  // instance's color unchanged when the shader multiplies the two.
  const bool colors = m.colors.size() == n;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 p = m.positions[i], q = normals[i];
    const Color c = colors ? m.colors[i] : kWhite;
    // Ten floats a vertex: position at 0, normal at 3, color at 6. The stride and the offsets of
    // the attribute pointers below must agree with this order.
    data.insert(data.end(), {p.x, p.y, p.z, q.x, q.y, q.z, c.r, c.g, c.b, c.a});
  }
  ++stats_.meshesMade;
  GpuMesh g;
  // The owner is held weakly, so this cache does not keep a mesh alive; Sweep removes the copy
  // once the mesh is gone.
  g.owner = mesh;
  g.indexCount = static_cast<int>(indices.size());
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ibo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
  const GLsizei stride = 10 * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, Offset(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, Offset(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, Offset(6 * sizeof(float)));
  // The instance attributes advance once per instance. Their pointers are left to DrawBatch,
  // because they depend on where a batch starts in the instance buffer.
  for (GLuint a = 3; a <= 6; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  // Bound while the vertex array is, which records it there, so DrawBatch needs no index buffer
  // binding of its own.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
               GL_STATIC_DRAW);
  glBindVertexArray(0);
  return &meshes_.emplace(mesh.get(), g).first->second;
}

// Works like MeshFor, with an address as key and a weak owner against reuse. Building a texture
// binds it to the active unit, so the caller chooses the unit first; on a hit nothing is bound,
// and DrawUi binds the result itself.
unsigned Renderer::TextureFor(const SpritePtr& sprite) {
  auto it = sprites_.find(sprite.get());
  if (it != sprites_.end()) {
    if (it->second.owner.lock() == sprite) return it->second.texture;
    glDeleteTextures(1, &it->second.texture);
    sprites_.erase(it);
  }
  ++stats_.picturesMade;
  GpuSprite g;
  g.owner = sprite;
  glGenTextures(1, &g.texture);
  glBindTexture(GL_TEXTURE_2D, g.texture);
  // Only the base level is uploaded. With the default filter, which expects mipmaps, the texture
  // would be incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const Sprite& picture = sprite->Picture();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               picture.pixels.data());
  sprites_.emplace(sprite.get(), g);
  return g.texture;
}

// Frees the GPU copies whose mesh or sprite no longer exists. The lookups replace a stale entry
// only when its address comes round again, so without this the others would pile up. erase returns
// the next entry, hence no increment in that branch.
void Renderer::Sweep() {
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    if (it->second.owner.expired()) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      glDeleteBuffers(1, &it->second.ibo);
      it = meshes_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = sprites_.begin(); it != sprites_.end();) {
    if (it->second.owner.expired()) {
      glDeleteTextures(1, &it->second.texture);
      it = sprites_.erase(it);
    } else {
      ++it;
    }
  }
}

namespace {

// Compares raw bytes, so 0.0 and -0.0 count as different, which costs no more than a needless
// redraw. The empty test keeps memcmp from being handed the null data pointer an empty vector may
// have.
template <class T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Compares the camera settings and the way the instances are grouped. The instances' own matrices
// and colors are not looked at here; SameAsShown compares that list as a whole.
bool SamePass(const Pass& a, const Pass& b) {
  if (a.camera != b.camera || a.clearDepthOnly != b.clearDepthOnly || a.fogStart != b.fogStart ||
      a.fogEnd != b.fogEnd || a.background != b.background || a.view != b.view || a.projection != b.projection ||
      a.batches.size() != b.batches.size())
    return false;
  for (std::size_t i = 0; i < a.batches.size(); ++i) {
    const Batch &x = a.batches[i], &y = b.batches[i];
    if (x.mesh != y.mesh || x.gloss != y.gloss || x.glow != y.glow || x.unlit != y.unlit || x.blend != y.blend ||
        x.decal != y.decal || x.firstInstance != y.firstInstance || x.instanceCount != y.instanceCount)
      return false;
  }
  return true;
}

}  // namespace

// Tells whether drawing would repeat the picture that was drawn last. The sizes and counts are
// tested before the long lists. The atlas generation counts too, because equal quads can point at
// texels that have been cleared and refilled. A new input that alters the picture must be added
// here and in KeepShown, or a change in it would go unseen.
bool Renderer::SameAsShown(int width, int height, int sceneW, int sceneH) const {
  const Shown& s = shown_;
  if (!s.valid || s.width != width || s.height != height || s.sceneW != sceneW || s.sceneH != sceneH ||
      s.outX != outX_ || s.outY != outY_ || s.outW != outW_ || s.outH != outH_ ||
      s.atlasGeneration != font_.Generation() || s.passes.size() != batcher_.Passes().size() ||
      !SameBytes(s.instances, batcher_.Instances()) || !SameBytes(s.ui, ui_.Vertices()) ||
      s.uiDraws.size() != ui_.Draws().size())
    return false;
  for (std::size_t i = 0; i < s.passes.size(); ++i)
    if (!SamePass(s.passes[i], batcher_.Passes()[i])) return false;
  for (std::size_t i = 0; i < s.uiDraws.size(); ++i) {
    const UiDraw &a = s.uiDraws[i], &b = ui_.Draws()[i];
    if (a.sprite != b.sprite || a.firstQuad != b.firstQuad || a.quadCount != b.quadCount) return false;
  }
  return true;
}

// Called after a frame is drawn, never after a skipped one, so it describes what is on screen.
// With skipping off it only marks the record invalid and saves the cost of copying the lists.
void Renderer::KeepShown(int width, int height, int sceneW, int sceneH) {
  Shown& s = shown_;
  s.valid = skipUnchanged_;
  if (!s.valid) return;
  s.width = width;
  s.height = height;
  s.sceneW = sceneW;
  s.sceneH = sceneH;
  s.outX = outX_;
  s.outY = outY_;
  s.outW = outW_;
  s.outH = outH_;
  s.atlasGeneration = font_.Generation();
  s.passes = batcher_.Passes();
  s.instances = batcher_.Instances();
  s.ui = ui_.Vertices();
  s.uiDraws = ui_.Draws();
}

// The scene's picture for this frame: smaller than the frame when scaled,
// full size where scaling cannot be had here.
bool Renderer::SceneSize(int width, int height, int& sceneW, int& sceneH) {
  sceneW = width;
  sceneH = height;
  if (sceneScale_ < 1) {
    // 1280 x 720 at a scale of 0.75 gives 960 x 540. The clamp keeps at least one pixel each way,
    // since a target of size zero cannot be made.
    sceneW = std::clamp(static_cast<int>(std::lround(static_cast<float>(width) * sceneScale_)), 1, width);
    sceneH = std::clamp(static_cast<int>(std::lround(static_cast<float>(height) * sceneScale_)), 1, height);
  }
  // Judged by the rounded sizes: a scale of 0.999 on a frame 100 pixels wide and high still gives
  // 100, and no scaling pass is needed.
  const bool scaled = sceneW != width || sceneH != height;
  if (scaled && !(MakeCopyProgram() && MakePostTarget(sceneW, sceneH))) {
    // No way to scale up here: full size, as before scaling was asked for.
    sceneScale_ = 1;
    // Both outputs are put back, because the caller sizes its targets and its viewport by them.
    sceneW = width;
    sceneH = height;
    return false;
  }
  return scaled;
}

// Binds where the scene is drawn and says how it reaches the window.
Renderer::Target Renderer::BeginScene(int width, int height, int sceneW, int sceneH, bool scaled) {
  if (outX_ != 0 || outY_ != 0 || outW_ > width || outH_ > height) {
    // The frame keeps its shape in a larger window: black bars around it.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // glClear heeds the scissor and not the viewport, so the scissor must be off for the clear to
    // reach the bars.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, outW_, outH_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  Target t;
  // Multisampling is tried first. The smoothing pass is considered only without it, since both
  // serve to soften the same edges.
  t.multisampled = BindTarget(sceneW, sceneH);
  t.smoothed = !t.multisampled && smooth_ && MakePostProgram() && MakePostTarget(sceneW, sceneH);
  // The scene lands in a texture, which a last pass puts into the window:
  // drawn there directly, or resolved into it from the multisampled buffer.
  t.textured = scaled || t.smoothed;
  if (t.textured && !t.multisampled) glBindFramebuffer(GL_FRAMEBUFFER, postFbo_);
  const bool offscreen = t.multisampled || t.textured;
  // Drawing straight into the window at an offset: clears stay inside the frame.
  t.scissor = !offscreen && (outX_ != 0 || outY_ != 0);
  if (t.scissor) {
    // The passes clear as they begin, and a clear ignores the viewport. Without the scissor the
    // background would run over the black bars.
    glEnable(GL_SCISSOR_TEST);
    glScissor(outX_, outY_, width, height);
  }
  // An offscreen target holds just the scene, so drawing starts at its corner; the window offset
  // is added when the picture is moved to the window. Drawn straight into the window, the scene
  // has the frame's size and takes the offset here.
  glViewport(offscreen ? 0 : outX_, offscreen ? 0 : outY_, sceneW, sceneH);
  return t;
}

// True only when a frame was drawn. False stands for a renderer that is not ready, an empty size,
// or a frame equal to the last one, and in these cases nothing is drawn into the window.
bool Renderer::Render(Engine& engine, int width, int height, double seconds) {
  stats_ = {};
  if (!ready_ || width <= 0 || height <= 0) return false;
  const auto t0 = Clock::now();
  // Both lists are rebuilt on each call, even when the frame is then skipped, because the
  // comparison needs them.
  batcher_.Build(engine, width, height);
  ui_.Build(engine, font_.Loaded() ? &font_ : nullptr, seconds);
  stats_.prepareSeconds = Since(t0);

  const auto t1 = Clock::now();
  // Taken beside the wall clock: the difference between the two times shows how much of the
  // submission was spent waiting and not working.
  const double c1 = ThreadCpuSeconds();
  int sceneW = 0, sceneH = 0;
  // Has to precede the comparison, as it may fall back to full size and the final scene size is
  // part of what is compared.
  const bool scaled = SceneSize(width, height, sceneW, sceneH);
  stats_.sceneWidth = sceneW;
  stats_.sceneHeight = sceneH;
  if (skipUnchanged_ && SameAsShown(width, height, sceneW, sceneH)) {
    stats_.instances = batcher_.Instances().size();
    stats_.uiQuads = ui_.QuadCount();
    stats_.submitSeconds = Since(t1);
    return false;
  }
  stats_.drawn = true;
  glDisable(GL_CULL_FACE);
  // Depth writes must be on before the clears, since glClear leaves the depth buffer alone while
  // the mask is off.
  glDepthMask(GL_TRUE);
  const Target t = BeginScene(width, height, sceneW, sceneH, scaled);
  if (batcher_.Passes().empty()) {
    // No camera: the screen is black, as on an engine with nothing to draw.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  DrawScene();
  // The soft pictures at the scene's resolution, in its picture: a flash
  // over a scaled scene costs what the scene's pixels cost, not the frame's.
  const bool uploaded = UploadUi();
  // The soft draws come first in the list. They get the frame's size although the target may be
  // smaller: the shader divides by it, so they keep their place in the picture.
  if (uploaded) DrawUi(width, height, 0, ui_.SoftDraws());
  if (t.multisampled && t.textured) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, postFbo_);
    glBlitFramebuffer(0, 0, sceneW, sceneH, 0, 0, sceneW, sceneH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  // From here the interface, at the frame's full size: in the window, or in
  // the multisampled buffer when the scene filled it at that size.
  if (t.textured) Present(width, height, sceneW, sceneH, t.smoothed);
  // The remaining draws go on top after the smoothing, which therefore cannot blur text and thin
  // shapes.
  if (uploaded) DrawUi(width, height, ui_.SoftDraws(), ui_.Draws().size());
  // Comes after the interface, which in this case was drawn into the multisampled buffer and would
  // otherwise be missing from the window.
  if (t.multisampled && !t.textured) Resolve(width, height);
  if (t.scissor) glDisable(GL_SCISSOR_TEST);
  // Counts drawn frames only, so skipped ones do not bring the next sweep closer.
  if (++frames_ % 120 == 0) Sweep();
  KeepShown(width, height, sceneW, sceneH);
  stats_.submitSeconds = Since(t1);
  stats_.submitCpuSeconds = ThreadCpuSeconds() - c1;
  return true;
}

// Uploads the instances of all passes in one go, then draws the passes in order. Batches refer to
// this shared buffer by their first instance.
void Renderer::DrawScene() {
  const auto& instances = batcher_.Instances();
  if (!instances.empty()) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    const std::size_t bytes = instances.size() * sizeof(Instance);
    // Grows at least twofold: with 1000 bytes of capacity, a need of 1100 gives 2000. A scene that
    // grows slowly thus does not change the buffer's size on each frame.
    if (bytes > instanceCapacity_) instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
    // A fresh store every frame, so the driver never waits on last frame's draws.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances.data());
  }
  // DrawPass sets its uniforms through su_, whose locations belong to this program, so it must be
  // in use by then.
  glUseProgram(sceneProgram_);
  glEnable(GL_DEPTH_TEST);
  // With less-or-equal, a surface drawn later at exactly the same depth still shows.
  glDepthFunc(GL_LEQUAL);
  stats_.instances = instances.size();
  for (const Pass& pass : batcher_.Passes()) DrawPass(pass);
  glBindVertexArray(0);
}

// Relies on depth writes being on and blending, decals and culling being off when it begins, and
// leaves them that way for the next pass and its clear.
void Renderer::DrawPass(const Pass& pass) {
  ++stats_.passes;
  if (pass.clearDepthOnly) {
    // Keeps the colors drawn so far and forgets their depth, so this pass appears in front of the
    // earlier ones whatever its distances are.
    glClear(GL_DEPTH_BUFFER_BIT);
  } else {
    glClearColor(pass.background.r, pass.background.g, pass.background.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  const glm::mat4 vp = pass.projection * pass.view;
  glUniformMatrix4fv(su_.viewProj, 1, GL_FALSE, &vp[0][0]);
  glUniformMatrix4fv(su_.view, 1, GL_FALSE, &pass.view[0][0]);
  // Fog takes the background's color, so distant surfaces fade into what lies behind them.
  glUniform3f(su_.fogColor, pass.background.r, pass.background.g, pass.background.b);
  glUniform2f(su_.fogRange, pass.fogStart, pass.fogEnd);
  // These mirror the GL state, so a switch is made only where neighbouring batches differ.
  bool blending = false, decals = false;
  Culling culling = Culling::none;
  for (const Batch& b : pass.batches) {
    GpuMesh* g = MeshFor(b.mesh);
    if (!g || g->indexCount == 0) continue;
    // Meshes that are not one-sided are drawn from both sides. For one-sided ones a mirroring
    // transform reverses the winding, so the test has to be reversed with it.
    const Culling wanted = !b.mesh->Shape().oneSided ? Culling::none : b.mirrored ? Culling::mirrored : Culling::back;
    if (wanted != culling) SetCulling(culling = wanted);
    if (b.decal != decals) {
      // If the decal program cannot be had, decals stays false and the scene program stays in use,
      // so the batches that follow are drawn as usual.
      if (b.decal && !BeginDecals(pass, vp)) continue;
      if (!b.decal) EndDecals();
      decals = b.decal;
    }
    if (b.blend != blending) {
      blending = b.blend;
      SetBlending(blending);
    }
    DrawBatch(b, *g);
  }
  // Leaving blending on would leave depth writes off, and the next pass could not clear its depth.
  if (blending) SetBlending(false);
  if (decals) EndDecals();
  if (culling != Culling::none) SetCulling(Culling::none);
}

// Back faces are culled in both culling modes. What changes is which winding counts as the front.
void Renderer::SetCulling(Culling c) {
  if (c == Culling::none) {
    glDisable(GL_CULL_FACE);
    return;
  }
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // Cameras look along +z with +x to the right: a face wound
  // counter-clockwise seen from outside turns clockwise on the screen.
  glFrontFace(c == Culling::back ? GL_CW : GL_CCW);
}

// Uniforms belong to their program, so the camera and fog given to the scene program must be given
// to this one as well, again for each run of decals. False leaves the state untouched.
bool Renderer::BeginDecals(const Pass& pass, const glm::mat4& viewProj) {
  if (!UseDecalProgram()) return false;
  glUniformMatrix4fv(du_.viewProj, 1, GL_FALSE, &viewProj[0][0]);
  glUniformMatrix4fv(du_.view, 1, GL_FALSE, &pass.view[0][0]);
  glUniform2f(du_.fogRange, pass.fogStart, pass.fogEnd);
  // Pulled towards the viewer by more than the depth steps of a
  // surface seen at a slant, so a symbol never tears into its tile.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-2.0f, -8.0f);
  return true;
}

void Renderer::EndDecals() {
  // The scene program still holds the uniforms set at the start of the pass, so going back to it
  // is enough.
  glUseProgram(sceneProgram_);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

void Renderer::SetBlending(bool on) {
  if (on) {
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 =
    // 0.75, where the color factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Blended surfaces are still tested against depth but do not write it, so they do not hide
    // what is drawn behind them later.
    glDepthMask(GL_FALSE);
  } else {
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  }
}

void Renderer::DrawBatch(const Batch& b, const GpuMesh& g) {
  // These locations belong to the scene program, while for a decal the decal program is in use and
  // has no such uniforms.
  if (!b.decal) {
    glUniform1f(su_.gloss, std::clamp(b.gloss, 0.0f, 1.0f));
    glUniform1i(su_.unlit, b.unlit ? 1 : 0);
    glUniform1f(su_.glow, std::clamp(b.glow, 0.0f, 1.0f));
  }
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  // GL ES 3.0 has no draw call that starts at a given instance. The pointers are moved instead: a
  // batch whose first instance is 10 reads from byte 10 * sizeof(Instance).
  const std::size_t base = static_cast<std::size_t>(b.firstInstance) * sizeof(Instance);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), Offset(base + offsetof(Instance, row0)));
  glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), Offset(base + offsetof(Instance, row1)));
  glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), Offset(base + offsetof(Instance, row2)));
  glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), Offset(base + offsetof(Instance, color)));
  glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(b.instanceCount));
  ++stats_.drawCalls;
  // 36 indices drawn for 5 instances count as 12 * 5 = 60 triangles.
  stats_.triangles += static_cast<std::size_t>(g.indexCount / 3) * b.instanceCount;
}

// Sends the quads, any missing indices and the changed atlas rows once, ahead of both DrawUi
// calls. False means there is nothing to draw; changed rows then stay marked in the font until a
// later upload.
bool Renderer::UploadUi() {
  const auto& verts = ui_.Vertices();
  stats_.uiQuads = ui_.QuadCount();
  if (verts.empty()) return false;
  glBindVertexArray(uiVao_);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  const std::size_t bytes = verts.size() * sizeof(UiVertex);
  if (bytes > uiCapacity_) uiCapacity_ = std::max(bytes, uiCapacity_ * 2);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiCapacity_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), verts.data());
  const std::size_t quads = ui_.QuadCount();
  // Indices follow the same pattern whatever the quads show, so they are written only when more
  // quads appear than before. Quad 2 owns vertices 8 to 11 and gets 8, 9, 10 and 10, 9, 11. The
  // bound uiVao_ makes uiIbo_ the buffer being filled.
  if (quads > uiIndexQuads_) {
    uiIndexQuads_ = std::max<std::size_t>(quads, uiIndexQuads_ * 2);
    std::vector<std::uint32_t> idx;
    idx.reserve(uiIndexQuads_ * 6);
    for (std::uint32_t q = 0; q < uiIndexQuads_; ++q)
      idx.insert(idx.end(), {4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 2, 4 * q + 1, 4 * q + 3});
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, atlas_);
  int y0, y1;
  if (font_.Generation() != atlasGeneration_) {
    atlasGeneration_ = font_.Generation();
    // The whole page goes up next, so the pending rows are taken and dropped to keep them from
    // being sent again.
    font_.TakeDirtyRows(y0, y1);
    ++stats_.atlasUploads;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Font::kAtlasSize, Font::kAtlasSize, GL_RED, GL_UNSIGNED_BYTE,
                    font_.Atlas().data());
  } else if (font_.TakeDirtyRows(y0, y1)) {
    ++stats_.atlasUploads;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Only whole rows are sent, because they lie together in memory: for rows 100 to 139 the data
    // starts at 100 * kAtlasSize and 40 rows follow.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, Font::kAtlasSize, y1 - y0, GL_RED, GL_UNSIGNED_BYTE,
                    font_.Atlas().data() + static_cast<std::size_t>(y0) * Font::kAtlasSize);
  }
  glBindVertexArray(0);
  return true;
}

// The interface's draws [from, to) into the bound target and viewport; its
// quads are in frame pixels whatever the viewport's size.
void Renderer::DrawUi(int width, int height, std::size_t from, std::size_t to) {
  if (from >= to) return;
  glBindVertexArray(uiVao_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, atlas_);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const auto& draws = ui_.Draws();
  // 0 stands for no program chosen yet, so the first draw sets one whatever was in use before.
  unsigned current = 0;
  const auto use = [&](unsigned program, int screen) {
    if (program == current) return;
    current = program;
    glUseProgram(program);
    // Each program has its own uScreen, so the size is sent again at each switch.
    glUniform2f(screen, static_cast<float>(width), static_cast<float>(height));
  };
  for (std::size_t i = from; i < to && i < draws.size(); ++i) {
    const UiDraw& d = draws[i];
    if (d.sprite) {
      if (!MakePictureProgram()) continue;
      use(pictureProgram_, pictureScreen_);
      // The sprite goes to unit 1, both when TextureFor builds it and when it is bound. Unit 0 is
      // made active again afterwards, where the atlas is still bound.
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, TextureFor(d.sprite));
      glActiveTexture(GL_TEXTURE0);
    } else {
      use(uiProgram_, uu_.screen);
    }
    // Six indices of four bytes each make a quad, so a draw that begins at quad 3 starts at byte
    // 72.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.quadCount * 6), GL_UNSIGNED_INT,
                   Offset(d.firstQuad * 6 * sizeof(std::uint32_t)));
    ++stats_.drawCalls;
  }
  glDisable(GL_BLEND);
  // Depth writes go back on, since the next clear of a depth buffer needs them.
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
}

std::vector<std::uint8_t> Renderer::ReadPixels(int width, int height) const {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  if (width <= 0 || height <= 0) return px;
  // Reading begins at the lower left corner of whichever framebuffer is bound for reading, without
  // the frame's offset in the window.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // GL's rows start at the bottom; image files start at the top.
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> tmp(row);
  // Swaps rows from both ends towards the middle: with height 5, rows 0 and 4, then 1 and 3, while
  // row 2 stays where it is.
  for (int y = 0; y < height / 2; ++y) {
    std::uint8_t* a = px.data() + static_cast<std::size_t>(y) * row;
    std::uint8_t* b = px.data() + static_cast<std::size_t>(height - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  return px;
}

}  // namespace platform::gles
