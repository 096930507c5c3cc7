/*
 * Checks how interface components work out scale, alpha and screen rectangles, and how pointer and
 * touch input reaches them. The layout tests ask the components directly. The input tests run
 * engine frames, fed by a stepping backend or a parsed script, then compare the counters and lists
 * the callbacks filled. Where positions matter the screen is 1080x1080 under a canvas matched by
 * height, so one canvas unit is one pixel and the canvas origin is at (540, 540).
 */
#include "platform/Ui.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

using namespace platform;
using testing_support::TestWorld;

namespace {
struct Canvas1080 {
  GameObject* canvas;
  explicit Canvas1080(Engine& e) {
    canvas = &e.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    auto& s = canvas->AddComponent<CanvasScaler>();
    s.referenceResolution = {1920, 1080};
    // Height alone decides the scale, so a screen 1080 high gives exactly 1 whatever its width.
    s.matchWidthOrHeight = 1;
  }
};

// The click callback keeps the raw counter pointer, so the counter must live as long as clicks can
// arrive. The image gives the button its area: 100 units to each side of pos and 50 above and
// below.
GameObject& Button(Engine& e, Transform& parent, const char* name, Vec2 pos, int* clicks) {
  GameObject& o = e.CreateObject(name, &parent);
  o.transform().localPosition = {pos.x, pos.y, 0};
  o.AddComponent<Image>().size = {200, 100};
  o.AddComponent<PointerEvents>().onClick = [clicks] { ++*clicks; };
  return o;
}
}  // namespace

TEST(UiTest, ScalerMatchesWidthOrHeight) {
  CanvasScaler s;
  s.referenceResolution = {1920, 1080};
  s.matchWidthOrHeight = 0;
  EXPECT_FLOAT_EQ(s.ScaleFactor(960, 540), 0.5f);
  s.matchWidthOrHeight = 1;
  // The height ratio 960/1080 is about 0.89, while the width ratio would be 540/1920, about 0.28,
  // so the two cannot be confused.
  EXPECT_FLOAT_EQ(s.ScaleFactor(540, 960), 960.0f / 1080.0f);
  s.matchWidthOrHeight = 0.5f;
  // The width ratio is 1 and the height ratio 0.5. Halfway between them is their geometric mean,
  // about 0.707, not the plain average 0.75.
  EXPECT_NEAR(s.ScaleFactor(1920, 540), std::sqrt(0.5f), 1e-6f);
}

// The scale is kept between calls for the same screen: each setting changed
// in between must still count.
TEST(UiTest, ScalerFollowsSettingsChangedForTheSameScreen) {
  CanvasScaler s;
  s.referenceResolution = {1920, 1080};
  EXPECT_FLOAT_EQ(s.ScaleFactor(960, 540), 0.5f);
  s.referenceResolution = {960, 1080};
  // The width setting has not been touched, so this also pins the default to matching width:
  // 960/960.
  EXPECT_FLOAT_EQ(s.ScaleFactor(960, 540), 1.0f);
  s.matchWidthOrHeight = 1;
  EXPECT_FLOAT_EQ(s.ScaleFactor(960, 540), 0.5f);
  s.expand = true;
  s.referenceResolution = {1920, 540};
  // The ratios are now 960/1920 = 0.5 and 540/540 = 1. Expanding takes the smaller one, although
  // the match setting still asks for height.
  EXPECT_FLOAT_EQ(s.ScaleFactor(960, 540), 0.5f);
  s.expand = false;
  EXPECT_FLOAT_EQ(s.ScaleFactor(960, 540), 1.0f);
  EXPECT_FLOAT_EQ(s.ScaleFactor(1920, 1080), 2.0f);
  // Canvas size is the screen divided by the scale: at 2, 1920x1080 becomes 960x540. Matching
  // width again brings the scale to 1920/1920 = 1.
  EXPECT_EQ(s.CanvasSize(1920, 1080), Vec2(960, 540));
  s.matchWidthOrHeight = 0;
  EXPECT_EQ(s.CanvasSize(1920, 1080), Vec2(1920, 1080));
}

namespace {
// Feeds one pointer state per frame.
struct PointerBackend : HeadlessBackend {
  struct Step {
    Vec2 at;
    bool press, release;
  };
  std::vector<Step> steps;
  std::size_t next = 0;
  float BeginFrame(Engine& e, Input& in) override {
    // The base runs first, so the values of the step stand over whatever it does to the input.
    // Once the steps run out, the input is left as the base has it.
    const float dt = HeadlessBackend::BeginFrame(e, in);
    if (next < steps.size()) {
      in.pointerPresent = true;
      in.pointer = steps[next].at;
      in.pointerPressed = steps[next].press;
      in.pointerReleased = steps[next].release;
      ++next;
    }
    return dt;
  }
};
}  // namespace

TEST(UiTest, PointerReachesTheTopmostTargetAndClicksNeedPressAndReleaseOnIt) {
  PointerBackend backend;
  Engine engine(backend);
  engine.SetScreenSize(1080, 1080);  // scale 1, centre (540, 540)
  Canvas1080 c(engine);
  int back = 0, front = 0;
  Button(engine, c.canvas->transform(), "back", {0, 0}, &back);
  GameObject& top = Button(engine, c.canvas->transform(), "front", {50, 0}, &front);
  // Back spans x 440 to 640 and front 490 to 690, both y 490 to 590. At x 600 they overlap and the
  // later sibling wins; x 460 lies in back alone, and y 700 is above both.
  EXPECT_EQ(engine.RaycastUi({600, 540}), &top);
  EXPECT_EQ(engine.RaycastUi({460, 540})->Name(), "back");
  EXPECT_EQ(engine.RaycastUi({540, 700}), nullptr);

  std::vector<std::string> hover;
  auto* events = top.GetComponent<PointerEvents>();
  events->onPointerEnter = [&] { hover.push_back("enter"); };
  events->onPointerExit = [&] { hover.push_back("exit"); };
  backend.steps = {{{600, 540}, false, false},  // hover front
                   {{600, 540}, true, false},   // press on front
                   {{460, 540}, false, true},   // release on back: no click
                   {{600, 540}, true, false},
                   {{600, 540}, false, true}};  // press and release on front: a click
  // One frame per step. The pointer leaves front in the third frame and returns in the fourth,
  // hence enter, exit, enter.
  for (int i = 0; i < 5; ++i) engine.Frame();
  EXPECT_EQ(back, 0);
  EXPECT_EQ(front, 1);
  EXPECT_EQ(hover, std::vector<std::string>({"enter", "exit", "enter"}));
}

TEST(UiTest, TextsUnderAnObjectAreItsActiveDescendantsDepthFirst) {
  TestWorld w;
  GameObject& root = w.engine.CreateObject("root");
  root.AddComponent<Text>().text = "1";
  GameObject& a = w.engine.CreateObject("a", &root.transform());
  GameObject& a1 = w.engine.CreateObject("a1", &a.transform());
  a1.AddComponent<Text>().text = "2";
  GameObject& b = w.engine.CreateObject("b", &root.transform());
  b.AddComponent<Text>().text = "3";
  // Switched off after its text is set, so "3" drops out while its later sibling "4" is still
  // collected.
  b.SetActive(false);
  w.engine.CreateObject("c", &root.transform()).AddComponent<Text>().text = "4";
  std::string order;
  for (Text* t : TextsInChildren(root)) order += t->text;
  EXPECT_EQ(order, "124");
}

TEST(UiTest, GroupAlphaMultipliesDownTheTree) {
  TestWorld w;
  Canvas1080 c(w.engine);
  c.canvas->AddComponent<CanvasGroup>().alpha = 0.9f;  // the canvas's own group counts
  GameObject& g = w.engine.CreateObject("g", &c.canvas->transform());
  g.AddComponent<CanvasGroup>().alpha = 0.5f;
  GameObject& label = w.engine.CreateObject("label", &g.transform());
  auto& t = label.AddComponent<Text>();
  // 0.9 from the canvas times 0.5 from g; the label has no group of its own.
  EXPECT_FLOAT_EQ(t.GroupAlpha(), 0.45f);
}

TEST(UiTest, ThePivotIsThePointAtTheNodesPosition) {
  TestWorld w;
  w.engine.SetScreenSize(1080, 1080);
  Canvas1080 c(w.engine);
  GameObject& o = w.engine.CreateObject("score", &c.canvas->transform());
  o.transform().localPosition = {100, 200, 0};
  auto& t = o.AddComponent<Text>();
  t.size = {300, 90};
  Vec2 mn, mx;
  ASSERT_TRUE(t.ScreenRect(mn, mx));
  // The default pivot is the middle, so half of 300x90 comes off the node's screen point (640,
  // 740), giving (490, 695).
  EXPECT_EQ(mn, Vec2(540 + 100 - 150, 540 + 200 - 45));
  // Pivot (1, 1) puts the upper right corner on the node, and the whole size then extends left and
  // down. No frame runs in between, so the rectangle must follow the new pivot at once.
  t.pivot = {1, 1};
  ASSERT_TRUE(t.ScreenRect(mn, mx));
  EXPECT_EQ(mx, Vec2(640, 740));
  EXPECT_EQ(mn, Vec2(340, 650));
}

namespace {
// What a control scheme would read: the touches left to the frame ticks.
struct TouchReader : ComponentOf<TouchReader> {
  std::vector<TouchPhase> seen;
  void Update() override {
    const Input& in = Engine::Current().GetInput();
    // Adds one entry per touch and tick, so the length of the list tells for how many frames the
    // controls saw a touch.
    for (std::size_t i = 0; i < in.touchCount; ++i) seen.push_back(in.GetTouch(i).phase);
  }
};
}  // namespace

TEST(UiTest, ATouchThatBeginsOnAButtonOrFieldBelongsToTheInterfaceNotTheControls) {
  TestWorld w;
  w.engine.SetScreenSize(1080, 1080);
  Canvas1080 c(w.engine);
  int clicks = 0;
  Button(w.engine, c.canvas->transform(), "button", {0, 300}, &clicks);  // viewport (0.5, ~0.78)
  GameObject& field = w.engine.CreateObject("field", &c.canvas->transform());
  field.transform().localPosition = {0, -300, 0};
  field.AddComponent<Image>().size = {200, 100};
  field.AddComponent<InputField>();
  GameObject& label = w.engine.CreateObject("label", &c.canvas->transform());
  label.AddComponent<Text>().size = {200, 100};  // a label takes no clicks
  auto& reader = w.engine.CreateObject("reader").AddComponent<TouchReader>();
  struct Case {
    const char* script;
    std::size_t seen;
    int clicks;
  };
  const Case cases[] = {
      {"touch 0.5 0.78 3", 0, 1},                   // on the button: a click, nothing for the controls
      {"touch 0.5 0.22 3", 0, 0},                   // on the input field
      {"swipe 0.5 0.78 0.5 0.1 5", 0, 0},           // begins on the button and leaves it: still the interface's
      {"touch 0.5 0.5 3", 3, 0},                    // on the label: the controls see it
      {"swipe 0.5 0.5 0.5 0.78 3", 3, 0},           // begins off the button and ends on it
      {"touch 0.5 0.78 2\ntouch 0.1 0.5 2", 2, 1},  // the next touch is judged anew
  };
  // All cases share one world, so the list and the counter are cleared first. Eight frames outlast
  // the longest script, which takes five, so no touch runs on into the next case.
  for (const Case& k : cases) {
    Script s;
    std::string error;
    ASSERT_TRUE(Script::Parse(k.script, "test", s, error)) << error;
    w.backend.SetScript(s);
    reader.seen.clear();
    clicks = 0;
    w.Frames(8);
    EXPECT_EQ(reader.seen.size(), k.seen) << k.script;
    EXPECT_EQ(clicks, k.clicks) << k.script;
  }
}

TEST(UiTest, TheCharacterLimitCountsCharactersAndNeverSplitsOne) {
  TestWorld w;
  auto& field = w.engine.CreateObject("Field").AddComponent<InputField>();
  field.characterLimit = 3;
  // A cut after three bytes would leave half of the two-byte letter; counting characters keeps
  // four bytes and drops the "!".
  field.SetTextFromInput("Zo\xC3\xAB!");  // four characters, five bytes
  EXPECT_EQ(field.text, "Zo\xC3\xAB");
  field.SetTextFromInput("abcdef");
  EXPECT_EQ(field.text, "abc");
}

TEST(UiTest, APaintedSpriteIsPaintedOnceWhenItsPictureIsFirstAskedFor) {
  int painted = 0;
  const SpritePtr lazy = Sprite::Painted("dot", [&painted] {
    ++painted;
    auto s = std::make_shared<Sprite>();
    s->width = s->height = 2;
    // Two by two pixels of four bytes each.
    s->pixels.assign(16, 200);
    return s;
  });
  EXPECT_EQ(painted, 0);
  EXPECT_FALSE(lazy->IsPainted());
  EXPECT_TRUE(lazy->pixels.empty()) << "the sprite itself never holds the pixels";
  const Sprite& picture = lazy->Picture();
  // The second request must return the same object, which together with the count of 1 shows that
  // the painted picture is kept.
  EXPECT_EQ(&lazy->Picture(), &picture);
  EXPECT_EQ(painted, 1);
  EXPECT_TRUE(lazy->IsPainted());
  EXPECT_EQ(picture.width, 2);
  EXPECT_EQ(picture.pixels.size(), 16u);

  // A painter that makes nothing leaves a blank sprite, drawn as a plain shape.
  const SpritePtr blank = Sprite::Painted("nothing", [] { return SpritePtr(); });
  // With no picture from the painter, the sprite stands in for itself, so callers still get a
  // valid reference.
  EXPECT_EQ(&blank->Picture(), blank.get());
  EXPECT_TRUE(blank->Picture().pixels.empty());
}
