/*
 * Checks the engine's object tree: cloning, reparenting, turning, the active state, and what
 * references do once their object is gone. Each test builds its own TestWorld, makes objects
 * through its engine, and calls Frames where ticks or the freeing of objects matter. Destroy takes
 * full effect only when a frame runs, so a test runs one before it expects a reference to read
 * absent. The small components defined here exist to be cloned or ticked and to record what
 * happened.
 */
#include "platform/Audio.h"
#include "platform/Render.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

using namespace platform;
using testing_support::TestWorld;

namespace {
// A component that refers to another component of its own tree.
class Player2 : public ComponentOf<Player2> {
 public:
  Ref<AudioSource> source;
  Ref<Transform> outside;
  // A cloned component starts with references to the same objects as the original. Remap moves
  // those whose target was cloned too and leaves the others, so a reference left out here would
  // keep pointing into the template.
  void RemapReferences(const CloneMap& map) override {
    source.Remap(map);
    outside.Remap(map);
  }
};

// Compares each axis with a small tolerance, since placements that went through rotations carry
// float rounding.
void ExpectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}
}  // namespace

TEST(ObjectTest, CloneCopiesTheSubtreeAndComponentsAndKeepsNames) {
  TestWorld w;
  GameObject& other = w.engine.CreateObject("other");
  GameObject& tmpl = w.engine.CreateTemplate("Field");
  tmpl.SetLayer(3);
  tmpl.AddComponent<MeshRenderer>(nullptr, MakeMaterial("paint", kWhite));
  GameObject& child = w.engine.CreateObject("tile", &tmpl.transform());
  child.transform().localPosition = {1, 2, 3};
  GameObject& grandchild = w.engine.CreateObject("speaker", &child.transform());
  auto& source = grandchild.AddComponent<AudioSource>();
  auto& p = tmpl.AddComponent<Player2>();
  p.source = &source;
  // Points outside the template's tree, so the clone must keep this very target.
  p.outside = other.transform();
  w.engine.CreateObject("second", &tmpl.transform());

  GameObject& parent = w.engine.CreateObject("parent");
  GameObject& copy = w.engine.Clone(tmpl, &parent.transform());
  EXPECT_EQ(copy.Name(), "Field");
  // Cloning a template gives an ordinary object: the template mark is not copied, though the layer
  // is.
  EXPECT_FALSE(copy.IsTemplate());
  EXPECT_EQ(copy.Layer(), 3);
  ASSERT_EQ(copy.transform().ChildCount(), 2u);
  // Children keep the order in which they were added.
  EXPECT_EQ(copy.transform().Child(0).gameObject().Name(), "tile");
  EXPECT_EQ(copy.transform().Child(1).gameObject().Name(), "second");
  EXPECT_EQ(copy.transform().Find("tile")->localPosition, Vec3(1, 2, 3));
  EXPECT_EQ(copy.transform().Find("speaker"), nullptr) << "Find looks at direct children only";
  Transform* speaker = copy.transform().Child(0).Find("speaker");
  ASSERT_NE(speaker, nullptr);
  auto* cp = copy.GetComponent<Player2>();
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(cp->source.Get(), speaker->gameObject().GetComponent<AudioSource>()) << "follows into the clone";
  EXPECT_EQ(cp->outside.Get(), &other.transform()) << "references out of the tree stay";
  // The clone shares the material until it takes its own.
  auto* r = copy.GetComponent<MeshRenderer>();
  EXPECT_EQ(r->SharedMaterial(), tmpl.GetComponent<MeshRenderer>()->SharedMaterial());
  // Asking for its own material gives this renderer a private copy, so the colour set here must
  // not reach the template.
  r->OwnMaterial().color = kBlack;
  EXPECT_NE(r->SharedMaterial(), tmpl.GetComponent<MeshRenderer>()->SharedMaterial());
  EXPECT_EQ(tmpl.GetComponent<MeshRenderer>()->SharedMaterial()->color, kWhite);
}

TEST(ObjectTest, CloneAtAPlacementAndTemplatesNeverTick) {
  TestWorld w;
  // The clone gets the same plain pointer, so its ticks count in the same variable as the
  // template's would.
  struct Count : ComponentOf<Count> {
    int* n = nullptr;
    void Update() override { ++*n; }
  };
  int ticks = 0;
  GameObject& tmpl = w.engine.CreateTemplate("Gate");
  tmpl.AddComponent<Count>().n = &ticks;
  w.Frames(2);
  EXPECT_EQ(ticks, 0);
  GameObject& copy = w.engine.Clone(tmpl, Vec3(0, 0, 5), AngleAxis(-90, kForward));
  w.Frames(2);
  // Two frames with one live copy make 2. If the template ticked as well, this would be 4.
  EXPECT_EQ(ticks, 2);
  ExpectNear(copy.transform().Position(), {0, 0, 5});
  // Angles read back between 0 and 360, so a turn of -90 reads as 270.
  EXPECT_NEAR(copy.transform().EulerAngles().z, 270, 1e-3f);
}

TEST(ObjectTest, ReparentingKeepsTheWorldPlacement) {
  TestWorld w;
  GameObject& a = w.engine.CreateObject("a");
  a.transform().localPosition = {1, 2, 3};
  a.transform().SetLocalEulerAngles({0, 0, 90});
  a.transform().localScale = {2, 2, 2};
  GameObject& b = w.engine.CreateObject("b");
  b.transform().localPosition = {5, 0, 0};
  b.transform().SetLocalEulerAngles({0, 30, 45});
  const Vec3 pos = b.transform().Position();
  const Quat rot = b.transform().Rotation();
  // The local values must change for the world ones to stay. From a, b lies at (4, -2, -3);
  // undoing a's quarter turn and its scale of 2 gives a local position of (-1, -2, -1.5) and a
  // local scale of 0.5.
  b.transform().SetParent(&a.transform());
  ExpectNear(b.transform().Position(), pos);
  // A quaternion and its negative are the same rotation, hence the absolute value.
  EXPECT_NEAR(glm::abs(glm::dot(b.transform().Rotation(), rot)), 1.0f, 1e-5f);
  ExpectNear(b.transform().LossyScale(), {1, 1, 1});
  EXPECT_EQ(&a.transform().Child(0), &b.transform());
  b.transform().SetParent(nullptr);
  ExpectNear(b.transform().Position(), pos);
  // A transform cannot be its own parent, as that would close the tree into a loop.
  EXPECT_THROW(a.transform().SetParent(&a.transform()), std::logic_error);
}

TEST(ObjectTest, DirectionsAndTurning) {
  TestWorld w;
  Transform& t = w.engine.CreateObject("t").transform();
  t.Rotate(kForward, 90, Transform::Space::World);
  ExpectNear(t.Up(), {-1, 0, 0});
  ExpectNear(t.Right(), {0, 1, 0});
  t.Rotate(kUp, 90, Transform::Space::Self);  // about its own up, which is world -x
  ExpectNear(t.Up(), {-1, 0, 0});
  ExpectNear(t.Forward(), {0, 1, 0});
  // Two units along its own up, which is world -x at this point, give (-2, 0, 0).
  t.Translate({0, 2, 0}, Transform::Space::Self);
  ExpectNear(t.Position(), {-2, 0, 0});
}

TEST(ObjectTest, ActiveInHierarchyFollowsTheParents) {
  TestWorld w;
  GameObject& p = w.engine.CreateObject("p");
  GameObject& c = w.engine.CreateObject("c", &p.transform());
  EXPECT_TRUE(c.ActiveInHierarchy());
  p.SetActive(false);
  EXPECT_TRUE(c.ActiveSelf());
  EXPECT_FALSE(c.ActiveInHierarchy());
  // By default Find passes over an object that is inactive through its parent; the second argument
  // includes it.
  EXPECT_EQ(w.engine.Find("c"), nullptr);
  EXPECT_EQ(w.engine.Find("c", true), &c);
}

TEST(ObjectTest, ReferencesToDestroyedObjectsReadAbsentEvenWhenTheSlotIsReused) {
  TestWorld w;
  GameObject& a = w.engine.CreateObject("a");
  Ref<GameObject> ra = &a;
  Ref<Transform> rt = a.transform();
  w.engine.Destroy(a);
  w.Frames(1);
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rt);
  w.engine.CreateObject("b");  // may take the freed slot
  // Even if "b" took the slot, the old reference must not find it, so a match on the slot's index
  // alone is not enough.
  EXPECT_EQ(ra.Get(), nullptr);
}

namespace {
// Follows its reference in every frame tick.
class Follower : public ComponentOf<Follower> {
 public:
  Ref<Transform> target;
  int seen = 0;
  // Follows the target without testing it. On a dead reference this throws before anything is
  // added, so seen counts only the ticks that got through; a target without children adds 1.
  void Update() override { seen += static_cast<int>(target->ChildCount()) + 1; }
};
}  // namespace

TEST(ObjectTest, FollowingADeadOrEmptyReferenceIsAContainedFailureThatNamesTheObject) {
  TestWorld w;
  // Keeps the trace in memory, so that Captured can return it below.
  w.engine.GetTrace().OpenInMemory();
  GameObject& ball = w.engine.CreateObject("Ball");
  Follower& f = w.engine.CreateObject("follower").AddComponent<Follower>();
  f.target = ball.transform();
  w.Frames(1);
  EXPECT_EQ(f.seen, 1);
  w.engine.Destroy(ball);
  w.Frames(2);  // the first frame frees the ball after the ticks; the second follows the dead reference
  // One tick came before Destroy and one in the frame that frees the ball, which makes 2. The
  // third tick throws and adds nothing.
  EXPECT_EQ(f.seen, 2) << "the tick stopped where it followed the reference";
  EXPECT_EQ(w.engine.ErrorCount(), 1);
  EXPECT_NE(w.engine.GetTrace().Captured().find("a reference to 'Ball' was followed after it was destroyed"),
            std::string::npos)
      << w.engine.GetTrace().Captured();

  Ref<GameObject> empty;
  // Outside a tick no engine code contains the failure, so it reaches the caller as a logic_error.
  EXPECT_THROW(empty->Name(), std::logic_error);
  try {
    (void)*empty;
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "an empty reference was followed");
  }
  // Once the slot has lost another object, the name is no longer known, but the failure stays.
  Ref<GameObject> first = &w.engine.CreateObject("first");
  w.engine.Destroy(*first);
  w.Frames(1);
  GameObject& second = w.engine.CreateObject("second");
  // Copied now, because second must not be used once it has been freed.
  const ObjectId secondId = second.Id();
  w.engine.Destroy(second);
  w.Frames(1);
  // Whether the slot is used again is up to the engine, so the wording is checked only if it was.
  // The throw below must hold either way.
  if (first.Id().index == secondId.index) {
    EXPECT_EQ(ObjectTable::DescribeDead(first.Id()), "an object destroyed earlier");
  }
  EXPECT_THROW((void)first->Name(), std::logic_error);
}
