/*
 * Drives the engine frame by frame and checks what happens in which order: scene build, start
 * hooks, ticks, then drawing and the tasks that wait for the frame's end. Small components and
 * coroutine tasks write what they see into gLog or into vectors and counters owned by the test,
 * which then compares the record with the expected sequence. Since StartTask runs a task's first
 * step before it returns, a step counter stands one ahead of the frames run. Time, holds and input
 * are steered through the backend, so the results do not depend on a real clock.
 */
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;
using testing_support::TestWorld;

namespace {

// Shared by all tests in this program, and some of them leave entries behind, so a test that reads
// it has to clear it first.
std::vector<std::string> gLog;

// The tag may be set after AddComponent returns, because the start hook waits for the next frame.
class Logger : public ComponentOf<Logger> {
 public:
  std::string tag;
  void Start() override { gLog.push_back("start " + tag); }
  void Update() override { gLog.push_back("tick " + tag); }
};

// Destroys `victim` in its tick, once.
class Killer : public ComponentOf<Killer> {
 public:
  // Empty until a test arms it, so frames before that destroy nothing. Once the object is gone,
  // Get returns null and the branch is not entered again.
  Ref<GameObject> victim;
  bool seenAfter = false;
  void Update() override {
    if (GameObject* v = victim.Get()) {
      gameObject().engine().Destroy(*v);
      seenAfter = victim.Get() != nullptr;  // still there for the rest of the ticks
    }
  }
};

// Adds one entry per tick, so the vector's size also tells how many ticks ran.
class Probe : public ComponentOf<Probe> {
 public:
  Ref<GameObject> watched;
  std::vector<bool> aliveInTick;
  void Update() override { aliveInTick.push_back(static_cast<bool>(watched)); }
};

class Backend2 : public HeadlessBackend {
 public:
  // While this is null, Draw records nothing.
  std::vector<bool>* drawLog = nullptr;
  Ref<GameObject> watched;
  void Draw(Engine&) override {
    if (drawLog) drawLog->push_back(static_cast<bool>(watched));
  }
};

// The tag is taken by value so that the coroutine keeps its own copy across the waits; a reference
// to a temporary argument would dangle after the first one.
Task EndOfFrameLogger(std::string tag) {
  gLog.push_back("first " + tag);
  co_await EndOfFrame{};
  gLog.push_back("end " + tag);
  co_await NextFrame{};
  gLog.push_back("next " + tag);
}

Task SecondsTask(float seconds, bool* done) {
  co_await WaitSeconds{seconds};
  *done = true;
}

Task Forever(int* steps) {
  for (;;) {
    ++*steps;
    co_await EndOfFrame{};
  }
}

// The wait comes first so that the exception is thrown within a frame and not inside the StartTask
// call.
Task Throws() {
  co_await NextFrame{};
  throw std::runtime_error("broken step");
}

}  // namespace

TEST(EngineTest, FirstStepRunsInsideTheStartCallAndEndOfFrameFollowsEveryTick) {
  TestWorld w;
  gLog.clear();
  auto& a = w.engine.CreateObject("a").AddComponent<Logger>();
  a.tag = "a";
  w.engine.CreateObject("b").AddComponent<Logger>().tag = "b";
  w.Frames(1);
  // The first frame has logged the start hooks and one tick of each object; they are dropped here
  // so that the log begins with the task.
  gLog.clear();
  // Started from outside a frame: the first step has run when StartTask returns.
  w.engine.StartTask(a, EndOfFrameLogger("t"));
  ASSERT_EQ(gLog, std::vector<std::string>({"first t"}));
  w.Frames(2);
  // Both waits resume after the ticks of their frame: "end t" closes the first frame, and "next t"
  // follows the second frame's ticks.
  EXPECT_EQ(gLog, std::vector<std::string>({"first t", "tick a", "tick b", "end t", "tick a", "tick b", "next t"}));
}

TEST(EngineTest, StartHooksRunOnceBeforeTheFirstTickInCreationOrder) {
  TestWorld w;
  gLog.clear();
  w.engine.CreateObject("x").AddComponent<Logger>().tag = "x";
  w.engine.CreateObject("y").AddComponent<Logger>().tag = "y";
  w.Frames(2);
  EXPECT_EQ(gLog, std::vector<std::string>({"start x", "start y", "tick x", "tick y", "tick x", "tick y"}));
}

TEST(EngineTest, DestroyedObjectStaysForLaterTicksAndIsGoneBeforeDrawingAndEndOfFrame) {
  Backend2 backend;
  Engine engine(backend);
  std::vector<bool> draws;
  backend.drawLog = &draws;
  auto& killer = engine.CreateObject("killer").AddComponent<Killer>();
  GameObject& victim = engine.CreateObject("victim");
  int victimSteps = 0;
  auto& victimLogger = victim.AddComponent<Logger>();
  // Created after the killer and the victim, so it ticks after the destroying tick in the same
  // frame.
  auto& probe = engine.CreateObject("probe").AddComponent<Probe>();
  probe.watched = &victim;
  backend.watched = &victim;
  engine.Frame();  // starts everything; killer not armed yet
  engine.StartTask(victimLogger, Forever(&victimSteps));
  const int stepsBefore = victimSteps;
  killer.victim = &victim;
  // The reference and the pointer are parameters, so they live in the coroutine's own frame. A
  // capturing lambda would keep them in the lambda object, which may be gone when the task
  // resumes.
  struct Watch {
    static Task Run(Ref<GameObject> o, std::vector<bool>* seen) {
      for (;;) {
        co_await EndOfFrame{};
        seen->push_back(static_cast<bool>(o));
      }
    }
  };
  std::vector<bool> atEnd;
  // The first step only reaches the wait, so atEnd is still empty here and gets a single entry
  // from the next frame.
  engine.StartTask(probe, Watch::Run(probe.watched, &atEnd));
  draws.clear();
  probe.aliveInTick.clear();
  engine.Frame();
  EXPECT_TRUE(killer.seenAfter);
  ASSERT_EQ(probe.aliveInTick.size(), 1u);
  EXPECT_TRUE(probe.aliveInTick[0]);  // ticked after the killer, same frame
  EXPECT_EQ(draws, std::vector<bool>({false}));
  EXPECT_EQ(atEnd, std::vector<bool>({false}));
  EXPECT_EQ(victimSteps, stepsBefore);  // its task did not run at the end of the frame
  EXPECT_EQ(engine.Find("victim", true), nullptr);
}

TEST(EngineTest, SecondsWaitsUseScaledTime) {
  TestWorld w(0.1f);
  auto& owner = w.engine.CreateObject("o").AddComponent<Logger>();
  w.Frames(1);
  bool done = false;
  // The scale is zero before the task starts, so none of the 50 frames counts toward the 0.25
  // seconds.
  w.engine.GetTime().timeScale = 0;
  w.engine.StartTask(owner, SecondsTask(0.25f, &done));
  w.Frames(50);
  EXPECT_FALSE(done) << "time scale 0: game time stands still";
  w.engine.GetTime().timeScale = 0.5f;  // 0.05 s of game time per frame
  // Four frames give 4 * 0.05 = 0.20 s, still short of 0.25. Two more give 0.30, a frame beyond
  // the exact point, so rounding cannot decide the result.
  w.Frames(4);
  EXPECT_FALSE(done);
  w.Frames(2);
  EXPECT_TRUE(done);
}

TEST(EngineTest, StoppingOrDestroyingTheOwnerEndsItsTasks) {
  TestWorld w;
  auto& a = w.engine.CreateObject("a").AddComponent<Logger>();
  GameObject& bObject = w.engine.CreateObject("b");
  auto& b = bObject.AddComponent<Logger>();
  int as = 0, bs = 0;
  w.engine.StartTask(a, Forever(&as));
  w.engine.StartTask(b, Forever(&bs));
  w.Frames(2);
  // One step inside StartTask and one at the end of each of the two frames.
  EXPECT_EQ(as, 3);
  w.engine.StopAllTasks(a);
  EXPECT_EQ(w.engine.TaskCount(a), 0u);
  w.engine.Destroy(bObject);
  // Read after Destroy and before the next frame, so a single further step of b's task would show.
  const int bBefore = bs;
  w.Frames(3);
  EXPECT_EQ(as, 3);
  EXPECT_EQ(bs, bBefore);
}

TEST(EngineTest, FailuresAreContainedToTheirStep) {
  TestWorld w;
  struct Bad : ComponentOf<Bad> {
    int ticks = 0;
    void Update() override {
      ++ticks;
      throw std::runtime_error("tick failed");
    }
  };
  // Created before the good object, so its exception comes first in each frame and the good tick
  // has to run in spite of it.
  auto& bad = w.engine.CreateObject("bad").AddComponent<Bad>();
  auto& good = w.engine.CreateObject("good").AddComponent<Logger>();
  gLog.clear();
  w.engine.StartTask(good, Throws());
  w.Frames(2);
  EXPECT_EQ(bad.ticks, 2);
  // The tag was left empty, so the entry is "tick " with its trailing space.
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "tick "), 2);
  EXPECT_EQ(w.engine.ErrorCount(), 3);  // two ticks and one task step
  EXPECT_EQ(w.engine.TaskCount(good), 0u);
}

TEST(EngineTest, SceneLoadHappensAtTheNextFrameAndKeepsKeptObjects) {
  TestWorld w;
  int builds = 0;
  w.engine.RegisterScene(0, [&](Engine& e) {
    ++builds;
    e.CreateObject("scene object");
  });
  w.engine.LoadScene(0);
  w.Frames(1);
  GameObject& kept = w.engine.CreateObject("kept");
  w.engine.KeepOnLoad(kept);
  // A Ref turns false once its object is destroyed, which lets the test tell the first scene's
  // object from the one of the same name built by the second load.
  Ref<GameObject> old = w.engine.Find("scene object");
  ASSERT_TRUE(old);
  w.engine.LoadScene(0);
  EXPECT_TRUE(old) << "the load waits for the next frame";
  w.Frames(1);
  EXPECT_FALSE(old);
  EXPECT_EQ(builds, 2);
  EXPECT_NE(w.engine.Find("kept"), nullptr);
  EXPECT_NE(w.engine.Find("scene object"), nullptr);
  // An unregistered scene number fails in the call itself and does not wait for the next frame.
  EXPECT_THROW(w.engine.LoadScene(5), std::out_of_range);
}

TEST(EngineTest, DeltaTimeIsScaledAndBounded) {
  TestWorld w(1.0f);  // a long frame
  w.engine.GetTime().timeScale = 2;
  w.Frames(1);
  // The bound applies to the measured second before scaling: 1.0 is cut to 1/3, then times 2 gives
  // 2/3. The scaled step may therefore exceed 1/3.
  EXPECT_FLOAT_EQ(w.engine.GetTime().unscaledDeltaTime, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(w.engine.GetTime().deltaTime, 2.0f / 3.0f);
}

namespace {

// A window's clock: every frame measured long, and one target period after a hold.
class MeasuredBackend : public HeadlessBackend {
 public:
  // The base call is kept for its work on the input, and its returned step is replaced. 0.25 lies
  // below the engine's bound of 1/3, so it arrives unchanged.
  float BeginFrame(Engine& engine, Input& input) override {
    HeadlessBackend::BeginFrame(engine, input);
    return 0.25f;
  }
  // The window's rule (one target period), not the headless backend's fixed step.
  float PeriodAfterHold(const Engine& engine) const override {
    return Backend::PeriodAfterHold(engine);  // NOLINT(bugprone-parent-virtual-call)
  }
};

}  // namespace

TEST(EngineTest, HeldFramesRunNoTickAndKeepThePressThatEndsThemFromTheGame) {
  MeasuredBackend backend;
  Engine engine(backend);
  engine.GetTime().targetFrameRate = 50;
  engine.CreateObject("a").AddComponent<Logger>().tag = "a";
  gLog.clear();
  // A key already down as the hold begins is no press.
  backend.holdLeft = true;
  engine.Frame();
  EXPECT_FALSE(engine.Hold()) << "a program that does not allow it never holds";
  engine.SetHoldsAllowed(true);
  ASSERT_TRUE(engine.Hold());
  // A copy, not a reference, so the values stay those from before the hold.
  const Time before = engine.GetTime();
  gLog.clear();
  for (int i = 0; i < 3; ++i) engine.Frame();
  backend.holdLeft = false;
  // This frame shows the key released; letting go does not end the hold, and the frame is held as
  // well.
  engine.Frame();
  EXPECT_TRUE(engine.Holding());
  backend.holdSpace = true;  // the press: its frame is held too
  engine.Frame();
  EXPECT_FALSE(engine.Holding());
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(engine.GetTime().frameCount, before.frameCount);
  EXPECT_EQ(engine.GetTime().time, before.time);
  // Three frames with the old key down, one with it released and one with the new press.
  EXPECT_EQ(engine.HeldFrames(), 5);

  engine.Frame();
  EXPECT_EQ(gLog, std::vector<std::string>{"tick a"});
  // The target rate of 50 gives 1 / 50 = 0.02, although the backend measured 0.25 for this frame.
  EXPECT_FLOAT_EQ(engine.GetTime().unscaledDeltaTime, 0.02f) << "one target period after the hold";
  EXPECT_FALSE(engine.GetInput().keySpace) << "the press that ended the hold, still down";
  engine.Frame();
  EXPECT_FLOAT_EQ(engine.GetTime().unscaledDeltaTime, 0.25f);
  EXPECT_FALSE(engine.GetInput().keySpace);
  // A frame with the key up has to pass before the next press can reach the game.
  backend.holdSpace = false;
  engine.Frame();
  backend.holdSpace = true;
  engine.Frame();
  EXPECT_TRUE(engine.GetInput().keySpace) << "pressed again, it is the game's";
}

TEST(EngineTest, ARunThatAsksForItStandsStillOutOfSightAndUntilATapOnReturn) {
  for (bool asked : {true, false}) {
    TestWorld w;
    w.engine.SetHoldsAllowed(true);
    GameObject& overlay = w.engine.CreateObject("overlay");
    overlay.SetActive(false);
    w.engine.CreateObject("a").AddComponent<Logger>().tag = "a";
    w.engine.SetHoldOnReturn(asked);
    w.engine.SetReturnOverlay(&overlay);
    Script s;
    std::string error;
    // The steps last 2 + 4 + 3 + 2 + 2 = 13 frames, the same number the loop below runs.
    ASSERT_TRUE(Script::Parse("wait 2\nhide 4\nwait 3\ntouch 0.5 0.5 2\nwait 2\n", "s", s, error)) << error;
    w.backend.SetScript(s);
    gLog.clear();
    std::vector<bool> shown;
    for (int i = 0; i < 13; ++i) {
      w.engine.Frame();
      shown.push_back(overlay.ActiveSelf());
    }
    const std::size_t ticks = asked ? 2 + 1 + 2 : 13;  // the touch's second frame, held down, ticks
    EXPECT_EQ(gLog.size(), ticks + 1) << asked;        // and the start
    // When asked, frames 0 and 1 tick, 2 to 5 are hidden, 6 to 8 show the overlay, and the touch
    // in frame 9 removes it without a tick. When not asked, the overlay stays off and even the
    // hidden frames tick.
    const std::vector<bool> expected = asked ? std::vector<bool>{false, false, false, false, false, false, true,
                                                                 true,  true,  false, false, false, false}
                                             : std::vector<bool>(13, false);
    EXPECT_EQ(shown, expected) << asked;
    EXPECT_EQ(w.engine.GetInput().touchCount, 0u);
  }
}

// A page gives its thread back between the parts of a frame that loads a
// scene: the build, then the start hooks, then the ticks and the drawing,
// each in a call of its own, in Frame's order.
TEST(EngineTest, AFrameThatLoadsASceneRunsInThreePartsAndAnyOtherInOne) {
  Backend2 backend;
  Engine engine(backend);
  gLog.clear();
  std::vector<bool> drawn;
  backend.drawLog = &drawn;
  engine.RegisterScene(0, [](Engine& e) {
    gLog.push_back("build");
    e.CreateObject("x").AddComponent<Logger>().tag = "x";
  });
  engine.LoadScene(0);
  std::vector<std::string> parts;
  // Each entry pairs the log's length after the call with whether the frame is finished, so "2
  // more" means two entries logged and work left to do.
  const auto part = [&] {
    const bool done = engine.FramePart();
    parts.push_back(std::to_string(gLog.size()) + (done ? " done" : " more"));
    return done;
  };
  EXPECT_FALSE(part());
  EXPECT_FALSE(part());
  // The frame is counted in its last part, so two finished parts leave the count at 0.
  EXPECT_EQ(engine.GetTime().frameCount, 0);
  EXPECT_TRUE(drawn.empty()) << "nothing drawn before the frame's last part";
  EXPECT_TRUE(part());
  EXPECT_EQ(parts, std::vector<std::string>({"1 more", "2 more", "3 done"}));
  EXPECT_EQ(gLog, std::vector<std::string>({"build", "start x", "tick x"}));
  EXPECT_EQ(drawn.size(), 1u);
  EXPECT_EQ(engine.GetTime().frameCount, 1);
  EXPECT_TRUE(part()) << "a frame without a load is whole";
  EXPECT_EQ(gLog.back(), "tick x");
  EXPECT_EQ(engine.GetTime().frameCount, 2);
}
