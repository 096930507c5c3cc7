/*
 * Plans and places the gates of a colour cycle. Begin fixes how many there are, how far apart and
 * in which colours; the countdown then runs Cancel for the rings between gates and Action for a
 * gate ring or, once the gates are used up, for the change to the end phase. Action runs before
 * its ring exists, so it keeps the new gate in gateTransform until Field hangs it on the ring's
 * first field.
 */
#include "track/MapColorGate.h"

#include "core/Info.h"
#include "track/MapColorEnd.h"
#include "track/Stock.h"

#include "platform/Engine.h"
#include "platform/Random.h"

#include <stdexcept>
#include <string>

namespace game {

MapColorGate::MapColorGate() { colors.reserve(8); }

void MapColorGate::SetValue() { count = distance; }

void MapColorGate::Begin() {
  auto& engine = platform::Engine::Current();
  auto& rng = engine.GetRandom();
  const std::int32_t d = Info::difficulty;
  // For d = 2 this is 65 rings: n is 5 or 6, giving a distance of 13 or 10 with the remainder
  // dropped.
  count = 15 * d + 35;
  const std::int32_t n = rng.Range(d + 3, 2 * d + 3);  // an empty range (easy) gives d + 3
  distance = count / n;
  count = distance;
  amount = n;

  if (!Map::colorMaterial) throw std::logic_error("the gate phase began with no target");
  const std::string& name = Map::colorMaterial->name;
  int digits[3];
  for (std::size_t j = 0; j < 3; ++j) {
    if (name.size() <= j || name[j] < '0' || name[j] > '9')
      throw std::logic_error("target '" + name + "' does not begin with three recipe digits");
    digits[j] = name[j] - '0';
  }
  // The list is redrawn until it holds the recipe; a recipe of more gates than
  // the phase has would never be met.
  if (digits[0] + digits[1] + digits[2] > n)
    throw std::logic_error("target '" + name + "' asks for more gates than a phase of " + std::to_string(n) + " has");
  for (;;) {
    colors.clear();
    int counter[3] = {0, 0, 0};
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t b = rng.Range(0, 3);
      // Gate numbers run against the digits' order: b = 0 counts for the first digit and stores
      // gate 2.
      colors.push_back(static_cast<std::uint8_t>(2 - b));
      ++counter[b];
    }
    // Surplus gates are allowed: digits 1, 2, 0 with n = 5 leave two gates of any colour.
    if (digits[0] <= counter[0] && digits[1] <= counter[1] && digits[2] <= counter[2]) break;
  }
  random = rng.Range(0, 8);

  auto& trace = engine.GetTrace();
  if (trace.On()) {
    platform::TraceValue list = platform::TraceValue::List();
    for (std::uint8_t c : colors) list.Push(c);
    trace.Emit("phase", {{"phase", "gate"}, {"gates", n}, {"distance", distance}, {"colors", list}});
  }
}

// Update has already lowered count, so 0 here means that the next step runs Action and places a
// gate at random.
Map::FieldNumber MapColorGate::Cancel() {
  if (something) {
    // The ring after a gate ring keeps the gate's tile.
    something = false;
    Map::specialTemp = std::make_shared<SpecialObject>(static_cast<std::uint8_t>(1u << randomOld));
  } else if (count == 0) {
    // The ring before a gate ring keeps the next gate's tile.
    Map::specialTemp = std::make_shared<SpecialObject>(static_cast<std::uint8_t>(1u << random));
  }
  return Map::FieldRandom;
}

Map::FieldNumber MapColorGate::Action() {
  const std::int32_t a = amount;
  amount = a - 1;
  // Reached after n gates, when colors is empty too, so this step places no gate.
  if (a == 0) {
    Map::MapColorChange(Map::mapColorEnd);
    return Map::FieldStart;
  }
  if (colors.empty()) throw std::logic_error("the gate phase has no colour left for its gate");
  const std::uint8_t c = colors.front();
  Stock& stock = mapdetail::RunStock();
  if (c >= stock.gates.size()) throw std::out_of_range("the catalogue has no gate of colour " + std::to_string(c));
  platform::GameObject* tmpl = stock.gates[c].Get();
  if (!tmpl) throw std::logic_error("the gate template of colour " + std::to_string(c) + " is gone");
  auto& engine = platform::Engine::Current();
  const platform::Quat turn = platform::AngleAxis(-45.0f * static_cast<float>(random), platform::kForward);
  platform::GameObject& gate = engine.Clone(*tmpl, platform::Vec3(0, 0, 0), turn);
  gateTransform = gate.transform();
  something = true;
  SetValue();
  Map::specialTemp = std::make_shared<Gate>(c, static_cast<std::uint8_t>(1u << random));
  colors.erase(colors.begin());
  randomOld = random;
  random = engine.GetRandom().Range(0, 8);
  return Map::FieldStart;
}

void MapColorGate::Field(platform::Transform& node) {
  platform::Transform* gate = gateTransform.Get();
  if (!gate) return;
  // The gate rides on the first field of its ring and goes with it.
  gate->SetParent(&node, true);
  gate->localPosition = {0, 0, 0};
  // Cleared so that the call for the ring's second field does not move the gate there.
  gateTransform = nullptr;
}

}  // namespace game
