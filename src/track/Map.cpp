/*
 * Keeps a stream of rings moving towards the ball: Beginning lays 14 of them, MapUpdate slides
 * them along -z, and FieldUpdate replaces the oldest once it has passed the end. On a recycle the
 * current phase's Update comes first, since it settles specialTemp and the chooser; FieldDuo then
 * calls that chooser twice, clones the two fields, lets the phase dress them and appends the route
 * byte. The queues route and specials advance together, one entry out and one in. Phases and
 * choosers share state through the static members, so Beginning resets those that must not carry
 * into a new run.
 */
#include "track/Map.h"

#include "core/Controller.h"
#include "core/Info.h"
#include "track/MapColor.h"
#include "track/MapColorBegin.h"
#include "track/MapColorEnd.h"
#include "track/MapColorGate.h"
#include "track/Stock.h"

#include "platform/Engine.h"
#include "platform/Random.h"

#include <stdexcept>
#include <string>

namespace game {

std::uint8_t Map::routeInfo = 0;
std::int32_t Map::loopAmount = 0;
std::shared_ptr<MapColor> Map::mapColor;
std::shared_ptr<MapColorBegin> Map::mapColorBegin = std::make_shared<MapColorBegin>();
std::shared_ptr<MapColorGate> Map::mapColorGate = std::make_shared<MapColorGate>();
std::shared_ptr<MapColorEnd> Map::mapColorEnd = std::make_shared<MapColorEnd>();
platform::MaterialPtr Map::colorMaterial;
FixedQueue<std::shared_ptr<Special>, 16> Map::specials;
std::shared_ptr<Special> Map::specialTemp;
const platform::Vec3 Map::startPosition{0, 0, 0.5f};
// Half a turn is four steps of 45 degrees, which carries a field's positions 0 to 3 onto 4 to 7.
const platform::Quat Map::startRotation = platform::EulerToQuat({0, 0, 180});

namespace mapdetail {

Stock& RunStock() {
  Controller* c = Controller::it.Get();
  if (!c) throw std::logic_error("the tube was asked for a field with no run in progress");
  Stock* s = c->stock.Get();
  if (!s) throw std::logic_error("the run has no catalogue");
  return *s;
}

void Paint(platform::Transform& field, const platform::MaterialPtr& material) {
  auto* r = field.gameObject().GetComponent<platform::MeshRenderer>();
  if (!r) throw std::logic_error("field '" + field.gameObject().Name() + "' has no surface to paint");
  r->SetSharedMaterial(material);
}

}  // namespace mapdetail

namespace {

constexpr std::string_view kNoController = "the map has no controller";
constexpr std::string_view kNoTube = "the map has no tube to put its fields under";

// Turns a one-bit mask into its position, so 32 gives 5; zero or several set bits give -1.
int Bit(std::uint8_t mask) {
  for (int k = 0; k < 8; ++k)
    if (mask == (1u << k)) return k;
  return -1;
}

platform::TraceValue Describe(const Special& s) {
  using platform::TraceValue;
  // Most derived first: a gate is also a marker.
  if (auto* g = dynamic_cast<const Gate*>(&s))
    return TraceValue::Object({{"kind", "gate"}, {"position", g->position}, {"color", g->color}});
  if (auto* m = dynamic_cast<const SpecialObject*>(&s))
    return TraceValue::Object({{"kind", "marker"}, {"position", m->position}});
  if (auto* f = dynamic_cast<const Meta*>(&s))
    return TraceValue::Object({{"kind", "meta"}, {"color", {f->color.r, f->color.g, f->color.b, f->color.a}}});
  return TraceValue::Object({{"kind", "default"}});
}

}  // namespace

Map::Map() : special(MapColor::special) {}
Map::~Map() = default;

// Leaves loopAmount alone, so rings built with this chooser do not count towards FieldRandom's
// next draw.
std::int32_t Map::FieldStart(std::uint8_t, std::uint8_t) { return 14; }

// Draws on the third call and answers 14 to the other two. FieldDuo calls twice per ring, so three
// such rings in a row hold two draws, one for a first field and one for a second.
std::int32_t Map::FieldRandom(std::uint8_t shift, std::uint8_t value) {
  const std::int32_t c = loopAmount;
  loopAmount = c + 1;
  if (c != 2) return 14;
  loopAmount = 0;
  const Stock& stock = mapdetail::RunStock();
  if (stock.fieldsInfo.size() < 14) throw std::logic_error("the catalogue has fewer than 14 candidate fields");
  // The ring must keep at least one of these tiles. With need 4 (position 2) a draw for the first
  // field passes at once, because value 15 already has that bit; only the second field's draw is
  // bound by it.
  const std::uint8_t need = specialTemp ? specialTemp->Position() : 255;
  // The special rule retries without a bound: make sure some candidate passes.
  bool possible = false;
  for (std::size_t t = 0; t < 14 && !possible; ++t)
    possible = (need & ((stock.fieldsInfo[t] << shift) | value) & 255) != 0;
  if (!possible) throw std::logic_error("no candidate field keeps the tile the ring's special asks for");
  auto& random = platform::Engine::Current().GetRandom();
  std::int32_t r = 0;
  for (;;) {
    const std::int32_t t = random.Range(0, 14);
    const unsigned h = static_cast<unsigned>(stock.fieldsInfo[static_cast<std::size_t>(t)]) << shift;
    if ((need & (h | value) & 255u) == 0) continue;  // not counted
    // After 20 refusals for lanes the next candidate that meets need is taken whatever its lanes,
    // so lanes that no candidate avoids cannot hold the loop.
    if (r == 20) return t;
    ++r;
    // A candidate with a tile in a lane that is solid in every ring ahead is drawn again. With
    // routeInfo 16, mask 1 at shift 4 gives h 16 and is refused, while mask 2 gives 32 and passes.
    if ((h & routeInfo) != 0) continue;  // a lane solid all the way ahead stays solid
    return t;
  }
}

// Phases call this from Action, inside Update and before the ring's fields exist, so the ring
// being chosen is already dressed by the new phase's Field.
void Map::MapColorChange(std::shared_ptr<MapColor> color) {
  if (!color) throw std::logic_error("no colour phase to change to");
  mapColor = std::move(color);
  mapColor->Begin();
}

platform::Transform& Map::FieldCreate(const platform::GameObject& original, std::int8_t amount) {
  auto& engine = gameObject().engine();
  platform::Transform& tube = Need(parent, kNoTube);
  // Under the tube at once; the tube sits at the origin unturned, so the
  // template's placement is its placement in the tube.
  platform::GameObject& clone = engine.Clone(original, &tube);
  platform::Transform& node = clone.transform();
  node.localPosition = startPosition * static_cast<float>(amount) + startDiffrence;
  return node;
}

void Map::FieldCreateEnd(std::uint8_t value) { route.push_back(value); }

void Map::FieldDuo(FieldNumber fieldNumber, std::int8_t amount) {
  Stock& stock = Catalogue();
  auto tmpl = [&stock](std::int32_t index) -> const platform::GameObject& {
    if (index < 0 || static_cast<std::size_t>(index) >= stock.fields.size() ||
        static_cast<std::size_t>(index) >= stock.fieldsInfo.size())
      throw std::out_of_range("the catalogue has no field " + std::to_string(index));
    const platform::GameObject* o = stock.fields[static_cast<std::size_t>(index)].Get();
    if (!o) throw std::logic_error("field template " + std::to_string(index) + " is gone");
    return *o;
  };
  // The first field's call must come before the second's, because FieldRandom's count decides
  // which half gets a draw.
  const std::int32_t a = fieldNumber(4, 15);
  platform::Transform& first = FieldCreate(tmpl(a), amount);
  // Turned before Field runs: a gate hung on the field would otherwise be carried round by the
  // half turn.
  first.SetRotation(startRotation);  // it now covers positions 4 to 7
  mapColor->Field(first);
  const std::uint8_t maskA = stock.fieldsInfo[static_cast<std::size_t>(a)];
  const std::int32_t b = fieldNumber(0, 240);
  platform::Transform& second = FieldCreate(tmpl(b), amount);
  mapColor->Field(second);
  const std::uint8_t maskB = stock.fieldsInfo[static_cast<std::size_t>(b)];
  // Masks 3 and 8 give 48 | 8 = 56, tiles at positions 3, 4 and 5.
  const auto byte = static_cast<std::uint8_t>(((maskA << 4) | maskB) & 255);
  FieldCreateEnd(byte);
  built_.first = a;
  built_.second = b;
  built_.routeByte = byte;
  built_.firstField = first;
  built_.secondField = second;
}

Stock& Map::Catalogue() const { return Need(Need(controller, kNoController).stock, "the run has no catalogue"); }

void Map::TraceRing(std::int8_t amount, const Special& carried) {
  auto& trace = gameObject().engine().GetTrace();
  const long long n = rings_++;
  if (!trace.On()) return;
  platform::TraceValue paint;  // null: the field shows its own material
  if (platform::Transform* f = built_.firstField.Get()) {
    const Stock& stock = Catalogue();
    auto* r = f->gameObject().GetComponent<platform::MeshRenderer>();
    const platform::GameObject* t = stock.fields[static_cast<std::size_t>(built_.first)].Get();
    auto* tr = t ? t->GetComponent<platform::MeshRenderer>() : nullptr;
    if (r && tr && r->SharedMaterial() != tr->SharedMaterial() && r->SharedMaterial())
      paint = r->SharedMaterial()->name;
  }
  platform::TraceValue gate;
  if (auto* g = dynamic_cast<const Gate*>(specialTemp.get())) {
    platform::Transform* f = built_.firstField.Get();
    // specialTemp is static and may still hold a gate from an earlier run while the four start
    // rings are built, so a gate is reported only if the field carries a child.
    if (f && f->ChildCount() > 0)
      gate = platform::TraceValue::Object({{"color", g->color}, {"position", Bit(g->position)}});
  }
  trace.Emit("ring", {{"n", n},
                      {"slot", amount},
                      {"route", built_.routeByte},
                      {"fields", {built_.first, built_.second}},
                      {"special", Describe(carried)},
                      {"paint", paint},
                      {"gate", gate}});
}

// Expects controller and parent to be set and route to be empty, since only the static queue is
// cleared here. colorMaterial stays as it was, so the begin phase picks a target other than the
// last run's.
void Map::Beginning() {
  loopAmount = 0;
  specials.clear();
  special = MapColor::special;
  mapColor = std::make_shared<MapColor>();
  routeInfo = 0;
  routeFirst = 255;
  rings_ = 0;
  for (std::int8_t amount = -1; amount <= 2; ++amount) {
    FieldDuo(FieldStart, amount);
    TraceRing(amount, *MapColor::special);
  }
  MapColorChange(mapColorBegin);
  // Slots 3 to 6 use up the begin phase's count of 4; at slot 7 its Action moves on to the gate
  // phase.
  for (std::int8_t amount = 3; amount <= mapLength; ++amount) {
    // Asked afresh for every ring: the phase may change on the way.
    FieldDuo(mapColor->Update(), amount);
    // Whatever special the phases chose here is not queued: these rings carry the default.
    TraceRing(amount, *MapColor::special);
  }
  // Route received 14 entries and loses three below, so 11 specials keep the two queues the same
  // length.
  for (int i = 0; i < 11; ++i) specials.push_back(MapColor::special);
  for (int i = 0; i < 3; ++i) route.pop_front();  // slots -1, 0 and 1: behind or under the ball
  platform::Transform& tube = Need(parent, kNoTube);
  // Slot -1 lies at -0.5 - 0.25 = -0.75, which leaves 0.5 before the first recycle.
  if (tube.ChildCount() > 0) fieldToEnd = tube.Child(0).Position().z + 1.25f;
}

void Map::MapUpdate() {
  Controller& c = Need(controller, kNoController);
  platform::Transform& tube = Need(parent, kNoTube);
  const float dt = gameObject().engine().GetTime().deltaTime;
  const float step = ((dt * c.speed) * 1.4f) * Info::speedBoost;
  if (tube.ChildCount() == 0) return;
  // The tube stands at the world origin unturned and unscaled, so a field's
  // local position is its world position: move it there directly. The result
  // is the same to the bit, without a round trip through world space per field.
  const bool atOrigin = tube.Parent() == nullptr && tube.localPosition == platform::Vec3(0, 0, 0) &&
                        tube.localRotation == platform::Quat(1, 0, 0, 0) && tube.localScale == platform::Vec3(1, 1, 1);
  if (atOrigin) {
    for (platform::Transform* child : tube.Children()) child->localPosition.z = child->localPosition.z + -step;
  } else {
    const platform::Vec3 move{0, 0, -step};
    for (platform::Transform* child : tube.Children()) child->Translate(move, platform::Transform::Space::World);
  }
  platform::Transform& oldest = tube.Child(0);
  // At the origin the world z differs from the local one at most in the sign
  // of a zero, which the sum loses.
  fieldToEnd = (atOrigin ? oldest.localPosition.z : oldest.Position().z) + 1.25f;
  // At most one ring is recycled per call; after a step longer than a ring, later calls catch up.
  if (fieldToEnd <= 0) FieldUpdate(oldest);
}

void Map::FieldUpdate(platform::Transform& child) {
  auto& engine = gameObject().engine();
  Controller& c = Need(controller, kNoController);
  platform::Transform& tube = Need(parent, kNoTube);
  const float z = child.Position().z;
  // Slot 12 then lands at 6 + z + 1 = z + 7, one ring length beyond the newest ring at z + 6.5,
  // however far the oldest overshot.
  startDiffrence = {0, 0, z + 1};
  std::uint8_t lanes = 255;
  // Taken before the pop, so it covers all 11 queued rings, including the one about to be under
  // the ball.
  for (std::size_t i = 0; i < route.size(); ++i) lanes &= route[i];
  routeInfo = lanes;
  routeFirst = route.pop_front();
  FieldDuo(mapColor->Update(), mapLength);
  // This special belongs to the same ring as routeFirst; the one pushed next was set by the Update
  // call above.
  special = specials.pop_front();
  specials.push_back(specialTemp);
  TraceRing(mapLength, specialTemp ? *specialTemp : *MapColor::special);
  auto& trace = engine.GetTrace();
  if (trace.On()) trace.Emit("recycle", {{"routeFirst", routeFirst}, {"special", Describe(*special)}});
  // Both nodes are taken before either is destroyed.
  if (tube.ChildCount() < 2) throw std::logic_error("the tube has no whole ring to recycle");
  // Relies on the children staying in creation order, so that the front two form the oldest ring.
  platform::GameObject& a = tube.Child(0).gameObject();
  platform::GameObject& b = tube.Child(1).gameObject();
  engine.Destroy(a);
  engine.Destroy(b);
  // The flag flips on each recycle, so every second one scores.
  if (point) {
    c.Score(1);
    point = false;
  } else {
    point = true;
  }
  // Comes last, when routeFirst and special already describe the ring now under the ball.
  c.Event(false);
}

}  // namespace game
