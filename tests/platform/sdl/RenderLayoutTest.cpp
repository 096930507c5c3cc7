/*
 * Checks the numbers handed to the renderer, without drawing anything: a small scene is built in a
 * test world, UiBuilder or SceneBatcher turns it into quads or passes, and the tests compare those
 * with values worked out by hand. The UI tests share one canvas set-up and read quads back from
 * the vertex list, while the scene tests read batches and their instance rows. A builder's results
 * describe the scene as it was at the last Build, so each change to the scene is followed by
 * another Build. The remaining tests cover PNG writing and the refusal of files that are no font.
 */
#include "platform/Render.h"
#include "platform/Ui.h"
#include "platform/gles/Font.h"
#include "platform/gles/Png.h"
#include "platform/gles/SceneBatcher.h"
#include "platform/gles/UiBuilder.h"
#include "scenes/Art.h"
#include "support/TestWorld.h"

#include <stb/stb_image.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

using namespace platform;
using platform::gles::Font;
using platform::gles::UiBuilder;
using platform::gles::UiMode;
using testing_support::TestWorld;

namespace {

// Only the regular face is loaded, once per run. Tests without text pass a null font to Build
// instead and so do not need the font files.
Font& TestFont() {
  static Font font;
  static bool loaded = [] {
    const scenes::FontFiles f = scenes::FindFontFiles();
    std::string error;
    return !f.regular.empty() && font.Load(Font::Regular, f.regular, error);
  }();
  EXPECT_TRUE(loaded) << "no font: scripts/setup installs fonts-dejavu-core";
  return font;
}

// A canvas with a 1920 by 1080 reference. The tests use screens of the same shape, so the scale is
// 0.5 at 960 by 540 and 1 at full size, whichever side is measured. The two pointers refer to
// objects in this struct's own world and must not outlive it.
struct UiScene {
  TestWorld world;
  GameObject* canvas;
  CanvasScaler* scaler;
  UiScene(int w, int h) {
    world.engine.SetScreenSize(w, h);
    canvas = &world.engine.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    scaler = &canvas->AddComponent<CanvasScaler>();
    scaler->referenceResolution = {1920, 1080};
    scaler->matchWidthOrHeight = 0;
  }
  // The position is in canvas units relative to the parent, and an object directly on the canvas
  // counts from the middle of the screen.
  GameObject& Add(const char* name, Transform& parent, Vec2 pos) {
    GameObject& o = world.engine.CreateObject(name, &parent);
    o.transform().localPosition = {pos.x, pos.y, 0};
    return o;
  }
};

// One quad read back as its lower left and upper right corners, in pixels with y growing upwards.
struct QuadBox {
  float x0, y0, x1, y1;
  Color c;
  int mode;
};
// Four vertices make a quad, and the first and the last are opposite corners. Colour and mode are
// taken from the first vertex alone. Writing the bound as i + 3 < size keeps it right for an empty
// list, where size - 3 would wrap around.
std::vector<QuadBox> Quads(const UiBuilder& b) {
  std::vector<QuadBox> q;
  const auto& v = b.Vertices();
  for (std::size_t i = 0; i + 3 < v.size(); i += 4)
    q.push_back(
        {v[i].x, v[i].y, v[i + 3].x, v[i + 3].y, {v[i].r, v[i].g, v[i].b, v[i].a}, static_cast<int>(v[i].mode)});
  return q;
}

}  // namespace

TEST(UiLayoutTest, ImagesLandOnTheirScreenRectanglesInTreeOrderWithGroupAlpha) {
  UiScene s(960, 540);  // half the reference: 0.5 pixels per unit
  GameObject& panel = s.Add("panel", s.canvas->transform(), {100, 50});
  auto& group = panel.AddComponent<CanvasGroup>();
  group.alpha = 0.5f;
  auto& back = panel.AddComponent<Image>();
  back.size = {400, 200};
  back.color = {0.2f, 0.4f, 0.6f, 0.8f};
  // The offset of -100 undoes the panel's 100, so the child's centre is at x = 480 on screen. Its
  // half width of 20 units is 10 pixels, hence 470 to 490 below.
  GameObject& child = s.Add("child", panel.transform(), {-100, 0});
  auto& dot = child.AddComponent<Image>();
  dot.size = {40, 40};
  auto circle = std::make_shared<Sprite>();
  circle->kind = "circle";
  dot.sprite = circle;
  GameObject& hidden = s.Add("hidden", panel.transform(), {0, 0});
  hidden.AddComponent<Image>();
  hidden.SetActive(false);
  GameObject& clear = s.Add("clear", panel.transform(), {0, 0});
  clear.AddComponent<Image>().color = {1, 1, 1, 0};

  UiBuilder b;
  // No text is in the scene, so a null font will do.
  b.Build(s.world.engine, nullptr, 0);
  const auto q = Quads(b);
  ASSERT_EQ(q.size(), 2u) << "the inactive and the transparent image draw nothing";
  // Parent first: centre (480 + 50, 270 + 25), half size (100, 50).
  EXPECT_FLOAT_EQ(q[0].x0, 430);
  EXPECT_FLOAT_EQ(q[0].y0, 245);
  EXPECT_FLOAT_EQ(q[0].x1, 630);
  EXPECT_FLOAT_EQ(q[0].y1, 345);
  // The image's own alpha times the group's: 0.8 * 0.5 = 0.4.
  EXPECT_FLOAT_EQ(q[0].c.a, 0.4f);
  EXPECT_EQ(q[0].mode, static_cast<int>(UiMode::Shape));
  EXPECT_FLOAT_EQ(q[1].x0, 470);
  EXPECT_FLOAT_EQ(q[1].x1, 490);
  // The child has no group itself; its default colour is halved by the group on its parent.
  EXPECT_FLOAT_EQ(q[1].c.a, 0.5f);
  EXPECT_EQ(b.Draws().size(), 1u) << "shapes share one draw";
}

TEST(UiLayoutTest, SpriteKindsChooseTheirShape) {
  struct Case {
    const char* kind;
    UiMode mode;
    float radius;
  } cases[] = {{"", UiMode::Shape, 0},       {"rounded", UiMode::Shape, 0.35f},  {"circle", UiMode::Shape, 0.5f},
               {"ring", UiMode::Ring, 0},    {"arrow-left", UiMode::TriLeft, 0}, {"arrow-right", UiMode::TriRight, 0},
               {"no-such", UiMode::Shape, 0}};
  for (const Case& c : cases) {
    Sprite s;
    s.kind = c.kind;
    // Starting from -1, which no case expects, shows that ModeOf writes the radius even when it is
    // 0.
    float r = -1;
    EXPECT_EQ(UiBuilder::ModeOf(&s, r), c.mode) << c.kind;
    EXPECT_FLOAT_EQ(r, c.radius) << c.kind;
  }
  Sprite pixels;
  pixels.kind = "rounded";
  pixels.width = pixels.height = 2;
  // Two by two pixels of four bytes each are 16 bytes, just enough for a picture.
  pixels.pixels.assign(16, 255);
  float r;
  EXPECT_EQ(UiBuilder::ModeOf(&pixels, r), UiMode::Sprite) << "pixels win over the kind";
  // With one byte missing the kind decides again, and "rounded" is a Shape.
  pixels.pixels.resize(15);
  EXPECT_EQ(UiBuilder::ModeOf(&pixels, r), UiMode::Shape) << "too few pixels for the size: not a picture";
}

TEST(UiLayoutTest, TextIsCentredAlignedAndScaledWithTheCanvas) {
  Font& font = TestFont();
  UiScene s(960, 540);
  GameObject& label = s.Add("label", s.canvas->transform(), {0, 0});
  auto& text = label.AddComponent<Text>();
  text.size = {1000, 200};
  text.text = "10";
  text.fontSize = 96;  // 48 pixels at half scale: the atlas's own size
  text.color = {1, 0, 0, 1};

  UiBuilder b;
  b.Build(s.world.engine, &font, 0);
  auto q = Quads(b);
  ASSERT_EQ(q.size(), 2u);
  // Measure gives the width at the atlas's size. The text is drawn at exactly that size here, so
  // no factor is needed.
  const float width = font.Measure(Font::Regular, "10");
  // A glyph's quad starts at its own offset from the pen, so taking that offset away gives the
  // place where the line begins. That start is expected on a whole pixel, hence the rounding in
  // the check.
  const float left = q[0].x0 - font.Get(Font::Regular, '1').x0;
  EXPECT_NEAR(left, std::round(480 - width / 2), 0.01f);
  EXPECT_EQ(q[0].mode, static_cast<int>(UiMode::Glyph));
  EXPECT_EQ(q[0].c.r, 1);
  // Vertically the glyphs sit inside the line centred on the element.
  const float top = std::max(q[0].y1, q[1].y1), bottom = std::min(q[0].y0, q[1].y0);
  // Digits do not fill the line evenly above and below, so their middle is only expected within 12
  // pixels of the element's centre at 270.
  EXPECT_LT(std::abs((top + bottom) / 2 - 270), 12.0f);

  text.align = TextAlign::Right;
  b.Build(s.world.engine, &font, 0);
  q = Quads(b);
  // The end of the line is the pen position of the last glyph plus its advance, not the edge of
  // its quad, which may stop short of it. The tolerance of about a pixel leaves room for a rounded
  // start.
  const float right = q[1].x0 - font.Get(Font::Regular, '0').x0 + font.Get(Font::Regular, '0').advance;
  EXPECT_NEAR(right, 730, 1.01f) << "right aligned to the element's right edge (480 + 1000 / 2 / 2)";

  // At full size the scale is 1, so the 96 unit text is 96 pixels high, twice the atlas's size.
  // That is why the glyph's offset is doubled in the check.
  s.world.engine.SetScreenSize(1920, 1080);
  text.align = TextAlign::Left;
  b.Build(s.world.engine, &font, 0);
  q = Quads(b);
  EXPECT_NEAR(q[0].x0 - font.Get(Font::Regular, '1').x0 * 2, 460, 0.01f) << "left edge at 960 - 500, twice the size";
}

TEST(UiLayoutTest, LongTextWrapsBetweenWordsAndKeepsLongWordsWhole) {
  Font& font = TestFont();
  const float k = 0.5f;
  const float word = font.Measure(Font::Regular, "Connecting") * k;
  // The limit is one pixel more than the first word needs, so "to" must go to the next line, and
  // the space at the break belongs to neither line.
  auto lines = UiBuilder::LayoutLines(font, Font::Regular, "Connecting to server", k, word + 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Connecting");
  EXPECT_EQ(lines[1].text, "to server");
  // The word is wider than the 10 pixel limit, yet it is neither cut nor preceded by an empty
  // line.
  lines = UiBuilder::LayoutLines(font, Font::Regular, "Unbreakable", k, 10);
  ASSERT_EQ(lines.size(), 1u);
  // A newline breaks the line by itself, and even a width of 0 adds no further lines.
  lines = UiBuilder::LayoutLines(font, Font::Regular, "a\nb", k, 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].text, "b");
}

TEST(UiLayoutTest, FocusedFieldShowsABlinkingCaret) {
  Font& font = TestFont();
  UiScene s(1920, 1080);
  GameObject& fieldObject = s.Add("field", s.canvas->transform(), {0, 0});
  auto& back = fieldObject.AddComponent<Image>();
  back.size = {600, 100};
  auto& field = fieldObject.AddComponent<InputField>();
  GameObject& textObject = s.Add("text", fieldObject.transform(), {0, 0});
  auto& text = textObject.AddComponent<Text>();
  text.size = {580, 90};
  field.textComponent = &text;
  // Both strings are set by hand because no engine frame runs in this test.
  field.text = text.text = "Ab";

  UiBuilder b;
  b.Build(s.world.engine, &font, 0.1);
  const std::size_t unfocused = b.QuadCount();
  EXPECT_EQ(unfocused, 3u) << "background and two glyphs";
  // Focus is kept by the engine, and Build looks it up there: the field itself is not changed.
  s.world.engine.Focus(&field);
  b.Build(s.world.engine, &font, 0.1);
  ASSERT_EQ(b.QuadCount(), unfocused + 1);
  const auto q = Quads(b);
  // Quad 0 is the background and quads 1 and 2 are the letters, so the caret is the fourth and
  // last. One pixel of slack lets it touch the "b".
  EXPECT_GE(q.back().x0, q[2].x1 - 1) << "the caret stands after the last glyph";
  // Only the time passed to Build differs: the caret shows at 0.1 and is gone at 0.8. The count
  // falling back to 3 also shows that Build starts afresh and does not add to the earlier quads.
  b.Build(s.world.engine, &font, 0.8);
  EXPECT_EQ(b.QuadCount(), unfocused) << "and blinks off";
}

TEST(UiLayoutTest, CanvasesDrawBySortOrder) {
  UiScene s(1920, 1080);
  // Created after the scene's own canvas, so drawing in order of creation would put green on top
  // and fail the checks.
  GameObject& other = s.world.engine.CreateObject("Overlay");
  other.AddComponent<Canvas>().sortOrder = -1;
  other.AddComponent<Image>().color = {0, 1, 0, 1};
  s.canvas->AddComponent<Image>().color = {1, 0, 0, 1};
  UiBuilder b;
  b.Build(s.world.engine, nullptr, 0);
  const auto q = Quads(b);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].c.g, 1) << "the lower sort order first, below";
  EXPECT_EQ(q[1].c.r, 1);
}

// Soft pictures (a flash, a vignette) go first, each run of them in tree
// order, so a renderer can draw them with the scene; the sharp ones keep their
// order and their quads after them.
TEST(UiLayoutTest, SoftImagesDrawFirstAndTheRestKeepTheirOrder) {
  UiScene s(1920, 1080);
  auto sprite = std::make_shared<Sprite>();
  sprite->width = sprite->height = 1;
  // One pixel needs four bytes, so this is a complete picture and cannot share a draw with plain
  // shapes.
  sprite->pixels = {255, 255, 255, 255};
  const auto add = [&](const char* name, Color c, bool soft, SpritePtr picture = nullptr) {
    Image& i = s.Add(name, s.canvas->transform(), {0, 0}).AddComponent<Image>();
    i.color = c;
    i.soft = soft;
    i.sprite = std::move(picture);
  };
  // Soft and sharp images alternate in the tree. The expected result is flash, vignette, pill,
  // label: two groups, each in its old order.
  add("pill", {1, 0, 0, 1}, false);
  add("flash", {0, 1, 0, 1}, true);
  add("label", {0, 0, 1, 1}, false);
  add("vignette", {0, 1, 1, 1}, true, sprite);
  UiBuilder b;
  b.Build(s.world.engine, nullptr, 0);
  const auto q = Quads(b);
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[0].c.g, 1) << "the flash";
  EXPECT_EQ(q[1].c.b, 1) << "the vignette";
  EXPECT_EQ(q[1].c.g, 1);
  EXPECT_EQ(q[2].c.r, 1) << "the pill, then the label";
  EXPECT_EQ(q[3].c.b, 1);
  // SoftDraws is the number of entries at the front of Draws that are soft, so the first sharp
  // draw is at index 2.
  ASSERT_EQ(b.SoftDraws(), 2u) << "the flash's shape and the vignette's picture";
  ASSERT_EQ(b.Draws().size(), 3u);
  EXPECT_EQ(b.Draws()[1].sprite, sprite);
  // The two soft quads come before it in the vertex list, and the pill and the label, now
  // neighbours, share the draw.
  EXPECT_EQ(b.Draws()[2].firstQuad, 2u);
  EXPECT_EQ(b.Draws()[2].quadCount, 2u);
}

namespace {
// Each call makes a new mesh. Two results have the same shape but are different objects, and the
// batching tests rely on the batcher keeping them apart.
MeshPtr Triangle() {
  auto m = std::make_shared<Mesh>();
  m->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m->indices = {0, 1, 2};
  return m;
}
GameObject& Drawn(Engine& e, const char* name, MeshPtr mesh, MaterialPtr material, Vec3 at, int layer = 0,
                  Transform* parent = nullptr) {
  GameObject& o = e.CreateObject(name, parent);
  o.transform().localPosition = at;
  o.SetLayer(layer);
  o.AddComponent<MeshRenderer>(std::move(mesh), std::move(material));
  return o;
}
// Bit n of the mask lets the camera see layer n.
Camera& AddCamera(Engine& e, float depth, std::uint32_t mask, bool depthOnly) {
  Camera& c = e.CreateObject("camera").AddComponent<Camera>();
  c.depth = depth;
  c.cullingMask = mask;
  c.clearDepthOnly = depthOnly;
  return c;
}
}  // namespace

TEST(SceneBatchTest, CamerasDrawInDepthOrderTheirLayersOnly) {
  TestWorld w;
  Engine& e = w.engine;
  auto tri = Triangle();
  auto grey = MakeMaterial("grey", {0.5f, 0.5f, 0.5f, 1});
  // The camera with the greater depth is created first, so the passes come out right only if they
  // are sorted. Its mask has bit 8 alone, and the main camera's has each bit except that one.
  Camera& ball = AddCamera(e, 1, 1u << 8, true);
  Camera& main = AddCamera(e, 0, ~(1u << 8), false);
  Drawn(e, "tile", tri, grey, {0, 0, 5});
  Drawn(e, "ball", tri, grey, {0, 0, 2}, 8);
  GameObject& tmpl = e.CreateTemplate("template");
  tmpl.AddComponent<MeshRenderer>(tri, grey);
  GameObject& off = Drawn(e, "off", tri, grey, {0, 0, 5});
  off.SetActive(false);
  // This object is active itself and is left out only because its parent is not.
  Drawn(e, "under off", tri, grey, {0, 0, 5}, 0, &off.transform());
  Drawn(e, "no mesh", nullptr, grey, {0, 0, 5});

  gles::SceneBatcher b;
  b.Build(e, 100, 100);
  ASSERT_EQ(b.Passes().size(), 2u);
  EXPECT_EQ(b.Passes()[0].camera, &main);
  EXPECT_EQ(b.Passes()[1].camera, &ball);
  EXPECT_TRUE(b.Passes()[1].clearDepthOnly);
  ASSERT_EQ(b.Passes()[0].batches.size(), 1u);
  EXPECT_EQ(b.Passes()[0].batches[0].instanceCount, 1u)
      << "templates, inactive subtrees and empty renderers draw nothing";
  ASSERT_EQ(b.Passes()[1].batches.size(), 1u);
  // The fourth value of row2 is the instance's world z. The ball is at 2 and the tile at 5, so the
  // number tells which one was drawn.
  EXPECT_EQ(b.Instances()[b.Passes()[1].batches[0].firstInstance].row2[3], 2) << "the ball camera draws the ball";

  // The death sequence moves the ball to layer 0: the main camera draws it, the ball camera nothing.
  e.Find("ball")->SetLayer(0);
  b.Build(e, 100, 100);
  // Ball and tile share mesh and material, so they become two instances of one batch. The ball
  // camera keeps its pass even with nothing left in it.
  EXPECT_EQ(b.Passes()[0].batches[0].instanceCount, 2u);
  EXPECT_TRUE(b.Passes()[1].batches.empty());

  main.enabled = false;
  b.Build(e, 100, 100);
  EXPECT_EQ(b.Passes().size(), 1u) << "a disabled camera draws no pass";
}

TEST(SceneBatchTest, SharedMeshesBatchAcrossMaterialColoursAndBlendedOnesSortFarToNear) {
  TestWorld w;
  Engine& e = w.engine;
  AddCamera(e, 0, ~0u, false);
  auto tile = Triangle(), gate = Triangle();
  auto red = MakeMaterial("red", {1, 0, 0, 1}), blue = MakeMaterial("blue", {0, 0, 1, 1});
  auto glass = MakeMaterial("glass", {1, 1, 1, 0.5f});
  auto shiny = MakeMaterial("shiny", {1, 1, 1, 1});
  // Gloss belongs to the batch, unlike colour, so this tile cannot join the 40 others although the
  // mesh is the same.
  shiny->gloss = 0.9f;
  for (int i = 0; i < 40; ++i) Drawn(e, "tile", tile, i % 2 ? red : blue, {0, 0, static_cast<float>(i)});
  Drawn(e, "gate", gate, red, {0, 0, 3});
  Drawn(e, "shiny", tile, shiny, {0, 0, 3});
  Drawn(e, "near glass", gate, glass, {0, 0, 2});
  Drawn(e, "far glass", tile, glass, {0, 0, 9});

  gles::SceneBatcher b;
  b.Build(e, 100, 100);
  const auto& batches = b.Passes()[0].batches;
  ASSERT_EQ(batches.size(), 5u) << "tiles, the gate, the glossy tile, then the two blended";
  std::size_t tiles = 0;
  for (const auto& batch : batches)
    if (!batch.blend && batch.mesh == tile && batch.gloss != 0.9f) tiles = batch.instanceCount;
  EXPECT_EQ(tiles, 40u) << "red and blue tiles of one mesh are one draw";
  // Three opaque batches come first, at 0 to 2, so the blended ones begin at index 3.
  EXPECT_TRUE(batches[3].blend);
  // The camera stands at the origin looking along z, so z is the distance: the glass at 9 goes
  // before the glass at 2. Blending needs what lies behind to be drawn already.
  EXPECT_EQ(b.Instances()[batches[3].firstInstance].row2[3], 9) << "far first";
  EXPECT_EQ(b.Instances()[batches[4].firstInstance].row2[3], 2);
  // Colours travel with the instances.
  const auto& first = b.Instances()[batches[0].firstInstance];
  EXPECT_TRUE(first.color[0] == 1 || first.color[2] == 1);
}

TEST(SceneBatchTest, WorldPlacementFollowsTheTreeAndTheCameraLooksAlongPlusZ) {
  TestWorld w;
  Engine& e = w.engine;
  GameObject& camObject = e.CreateObject("camera");
  Camera& cam = camObject.AddComponent<Camera>();
  cam.fieldOfView = 90;
  cam.nearClip = 1;
  cam.farClip = 100;
  camObject.transform().localPosition = {0, 0, -10};
  GameObject& parent = e.CreateObject("parent");
  // Turned by 90 degrees about z and scaled by 2, the parent carries the child's offset of 1 along
  // x to 2 units along the world's y axis.
  parent.transform().localPosition = {1, 0, 0};
  parent.transform().localScale = {2, 2, 2};
  parent.transform().SetLocalEulerAngles({0, 0, 90});
  GameObject& child = Drawn(e, "child", Triangle(), MakeMaterial("m", kWhite), {1, 0, 0}, 0, &parent.transform());
  child.transform().localScale = {1, 3, 1};

  gles::SceneBatcher b;
  b.Build(e, 200, 100);
  const auto& inst = b.Instances().at(0);
  const Vec3 p = child.transform().Position();
  EXPECT_NEAR(inst.row0[3], p.x, 1e-5f);
  EXPECT_NEAR(inst.row1[3], p.y, 1e-5f);
  EXPECT_NEAR(inst.row2[3], p.z, 1e-5f);
  // The matrix maps the local x axis onto the child's world right, scaled by 2.
  const Vec3 right = child.transform().Right() * 2.0f;
  EXPECT_NEAR(inst.row0[0], right.x, 1e-5f);
  EXPECT_NEAR(inst.row1[0], right.y, 1e-5f);

  // A point straight ahead lands in the middle of the screen; one up and to
  // the right lands up and to the right, squeezed by the aspect.
  const auto& pass = b.Passes()[0];
  auto ndc = [&](Vec3 world) {
    // Dividing by w turns clip coordinates into screen ones running from -1 to 1.
    const glm::vec4 c = pass.projection * pass.view * glm::vec4(world, 1);
    return Vec3(c.x / c.w, c.y / c.w, c.z / c.w);
  };
  const Vec3 centre = ndc({0, 0, 0});
  EXPECT_NEAR(centre.x, 0, 1e-6f);
  EXPECT_NEAR(centre.y, 0, 1e-6f);
  // The point is 10 in front of the camera. At 90 degrees the view reaches 10 units up there, so y
  // is 10 / 10 = 1, and 20 units sideways on a 200 by 100 screen, so x is 10 / 20 = 0.5.
  const Vec3 corner = ndc({10, 10, 0});
  EXPECT_NEAR(corner.x, 0.5f, 1e-5f);
  EXPECT_NEAR(corner.y, 1.0f, 1e-5f);
  // The camera is at z = -10, which puts the near plane at -10 + 1 = -9 and the far plane at -10 +
  // 100 = 90.
  EXPECT_NEAR(ndc({0, 0, -9}).z, -1, 1e-5f) << "near plane";
  EXPECT_NEAR(ndc({0, 0, 90}).z, 1, 1e-4f) << "far plane";
}

TEST(PngTest, WritesWhatItIsGivenTopRowFirst) {
  const std::string path = testing_support::TempPath("shot.png");
  // Three by two pixels in RGBA. The alpha of 7 is there to show that it does not reach the file.
  std::vector<std::uint8_t> rgba = {255, 0,  0,  7, 0,  255, 0,  7, 0,  0,  255, 7,
                                    10,  20, 30, 7, 40, 50,  60, 7, 70, 80, 90,  7};
  std::string error;
  ASSERT_TRUE(gles::WritePng(path, 3, 2, rgba, error)) << error;
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[3], 255) << "written opaque";
  // Pixel 4 is the second row's middle one, (40, 50, 60), and + 1 picks its green. A picture
  // written upside down would give 0 here.
  EXPECT_EQ(px[4 * 4 + 1], 50);
  stbi_image_free(px);
  // Four by two pixels need 32 bytes and only 24 are given.
  EXPECT_FALSE(gles::WritePng(path, 4, 2, rgba, error)) << "fewer pixels than the size needs";
  EXPECT_FALSE(gles::WritePng("/nonexistent-dir/x.png", 3, 2, rgba, error));
  EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

TEST(SceneBatchTest, OpaqueDrawsGoNearToFarWithAnEnclosingSkyLast) {
  TestWorld w;
  Engine& e = w.engine;
  AddCamera(e, 0, ~0u, false);
  auto white = MakeMaterial("white", kWhite);
  auto far = Triangle(), near = Triangle();
  // A copy with its own positions, stretched 40 times so that it reaches beyond the far triangle
  // at z = 30.
  auto sky = std::make_shared<Mesh>(*Triangle());
  for (auto& p : sky->positions) p *= 40.0f;
  // The objects are created in the reverse of the expected order, and their three separate meshes
  // keep them from merging into one batch.
  Drawn(e, "sky", sky, white, {0, 0, 0});
  Drawn(e, "far", far, white, {0, 0, 30});
  Drawn(e, "near", near, white, {0, 0, 3});
  gles::SceneBatcher b;
  b.Build(e, 100, 100);
  const auto& batches = b.Passes()[0].batches;
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].mesh, near);
  EXPECT_EQ(batches[1].mesh, far);
  EXPECT_EQ(batches[2].mesh.get(), sky.get()) << "its centre is nearest, but it surrounds everything";
}

TEST(FontTest, FilesThatAreNoFontAreRefusedByNameAndTheNextChoiceIsKept) {
  const std::string dir = testing_support::TempPath("fonts");
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/empty.ttf").close();
  std::ofstream(dir + "/text.ttf") << "not a font, only some words\n";
  {
    std::ofstream random(dir + "/random.ttf", std::ios::binary);
    std::uint32_t x = 12345;
    // The unsigned product wraps around, which is well defined, so the top bytes form the same
    // noise on each run.
    for (int i = 0; i < 4096; ++i) random.put(static_cast<char>((x = x * 1664525u + 1013904223u) >> 24));
  }
  {
    // A font header whose table directory points past the end of the file.
    std::ofstream cut(dir + "/cut.ttf", std::ios::binary);
    // Twelve bytes of header announce nine tables, but only the tag of the first follows. Nine
    // directory entries of 16 bytes would need 144 bytes more.
    const unsigned char header[] = {0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 'c', 'm', 'a', 'p'};
    cut.write(reinterpret_cast<const char*>(header), sizeof header);
  }
  platform::gles::Font font;
  for (const std::string& bad : {dir + "/empty.ttf", std::string("/dev/null"), dir, dir + "/text.ttf",
                                 dir + "/random.ttf", dir + "/cut.ttf", dir + "/missing.ttf"}) {
    std::string error;
    EXPECT_FALSE(font.Load(platform::gles::Font::Regular, bad, error)) << bad;
    // Searching backwards from position 0 can only match at the start, so this asks that the
    // message begin with the file's path.
    EXPECT_EQ(error.rfind(bad + ": ", 0), 0u) << error;
    EXPECT_FALSE(font.Loaded()) << bad;
  }

  // The environment's choice comes first even when it is no font, so that
  // whoever loads it can say so; the system's fonts follow.
  setenv("GYRO_FONT", "/dev/null", 1);
  // The variable is removed straight after the lookup so that later tests in the same process do
  // not see it.
  const scenes::FontFiles f = scenes::FindFontFiles();
  unsetenv("GYRO_FONT");
  // One choice from the environment and at least one installed font; the load below needs the
  // second.
  ASSERT_GE(f.regularChoices.size(), 2u);
  EXPECT_EQ(f.regularChoices[0], "/dev/null");
  std::string error;
  // This is the same Font object that refused the bad files, so a failed load must leave it fit
  // for another try.
  EXPECT_TRUE(font.Load(platform::gles::Font::Regular, f.regularChoices[1], error)) << error;
  EXPECT_TRUE(font.Get(platform::gles::Font::Regular, 'A').visible);
}
