#pragma once
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Render.h"
#include "track/Special.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

namespace game {

class Controller;
class MapColor;
class MapColorBegin;
class MapColorGate;
class MapColorEnd;
class Stock;

namespace mapdetail {
// The catalogue of the run in progress, for the static choosers and the
// phases, whose signatures give them no way to the map; throws when there is none.
Stock& RunStock();
// Draws the field with `material` instead of its own; throws when the field
// has no surface to paint.
void Paint(platform::Transform& field, const platform::MaterialPtr& material);
}  // namespace mapdetail

// A first-in first-out queue with its storage inline: the ring stream pushes
// and pops on every recycle, and a recycle must not allocate for bookkeeping.
// The stream never holds more than 14 entries (during its start), so a full
// queue is a fault, not a reason to grow.
template <class T, std::size_t N>
class FixedQueue {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    while (size_ > 0) pop_front();
  }
  void push_back(T value) {
    if (size_ == N) throw std::length_error("the ring stream's queue is full");
    items_[(head_ + size_) % N] = std::move(value);
    ++size_;
  }
  T pop_front() {
    if (size_ == 0) throw std::out_of_range("the ring stream's queue is empty");
    T value = std::move(items_[head_]);
    items_[head_] = T{};
    head_ = (head_ + 1) % N;
    --size_;
    return value;
  }
  // Oldest first.
  const T& operator[](std::size_t i) const { return items_.at((head_ + i) % N); }

 private:
  std::array<T, N> items_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

// The tube generator: keeps 14 rings of two fields each under `parent`, moves
// them towards the ball every frame, and recycles the oldest ring into a new
// one at the far end, built through the current colour phase. One per load of
// the game scene; the statics (phases, target, lane mask, special queue) carry
// over between runs.
class Map : public platform::SceneComponent<Map> {
 public:
  // Chooses a field template: `shift` is where the half's mask goes in the
  // route byte (4 first field, 0 second), `value` the other half counted solid.
  using FieldNumber = std::int32_t (*)(std::uint8_t shift, std::uint8_t value);

  Map();
  ~Map() override;

  // Set in the scene.
  platform::Ref<Controller> controller;
  platform::Ref<platform::Transform> parent;

  // Route bytes of the 11 rings after the one under the ball, oldest first.
  FixedQueue<std::uint8_t, 16> route;
  std::uint8_t routeFirst = 255;     // the ring under the ball; 255 until the first recycle
  static std::uint8_t routeInfo;     // lanes solid in every ring ahead, as of the last recycle
  std::shared_ptr<Special> special;  // of the ring under the ball
  float fieldToEnd = 0.5f;           // tube units left before the next recycle
  platform::Vec3 startDiffrence{0, 0, -0.25f};
  static std::int32_t loopAmount;  // FieldRandom calls since its last draw
  static std::shared_ptr<MapColor> mapColor;
  static std::shared_ptr<MapColorBegin> mapColorBegin;
  static std::shared_ptr<MapColorGate> mapColorGate;
  static std::shared_ptr<MapColorEnd> mapColorEnd;
  static platform::MaterialPtr colorMaterial;                // target of the current colour cycle
  static FixedQueue<std::shared_ptr<Special>, 16> specials;  // parallel to `route`
  static std::shared_ptr<Special> specialTemp;               // of the ring being built
  static constexpr std::int8_t mapLength = 12;               // slot of new rings
  static const platform::Vec3 startPosition;                 // one slot along the tube
  static const platform::Quat startRotation;                 // the first field's half turn
  bool point = false;

  void Beginning();
  void MapUpdate();
  void FieldUpdate(platform::Transform& child);
  void FieldDuo(FieldNumber fieldNumber, std::int8_t amount);
  platform::Transform& FieldCreate(const platform::GameObject& original, std::int8_t amount);
  void FieldCreateEnd(std::uint8_t value);

  static std::int32_t FieldStart(std::uint8_t shift, std::uint8_t value);
  static std::int32_t FieldRandom(std::uint8_t shift, std::uint8_t value);
  static void MapColorChange(std::shared_ptr<MapColor> color);

 private:
  Stock& Catalogue() const;  // the controller's
  void TraceRing(std::int8_t amount, const Special& carried);

  // What the last FieldDuo built, for the trace.
  struct Built {
    std::int32_t first = 0, second = 0;
    std::uint8_t routeByte = 0;
    platform::Ref<platform::Transform> firstField, secondField;
  };
  Built built_;
  long long rings_ = 0;  // rings built this run, numbered from 0 at slot -1
};

}  // namespace game
