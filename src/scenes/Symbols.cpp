#include "scenes/Symbols.h"

#include "scenes/GameScene.h"
#include "scenes/TrackCatalogue.h"
#include "scenes/TrackMeshes.h"

#include "core/Controller.h"
#include "player/Player.h"
#include "track/Stock.h"

#include "platform/Engine.h"
#include "platform/Preferences.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>

namespace scenes {

using platform::Color;
using platform::Mesh;
using platform::MeshPtr;
using platform::Vec2;
using platform::Vec3;

namespace {

constexpr float kTau = 6.2831853f;
constexpr Color kFill{1, 1, 1, 1};
constexpr float kBallSymbolSize = 0.16f;

// Where a symbol lands: its centre, its across and up directions in the
// mesh's space, and the side it is seen from.
struct Frame {
  Vec3 origin, across, up, toViewer;
};

// One symbol: a quad whose normals carry the shape's coordinates, drawn by
// the decal material as a white shape in a dark rim (see Material::decal).
void Symbol(Mesh& m, int primary, const Frame& f, float size) {
  const auto base = static_cast<std::uint32_t>(m.positions.size());
  const float h = size * 0.5f / 0.74f;  // the shapes reach 0.74 of the quad's half
  for (const Vec2 c : {Vec2{-1, -1}, Vec2{1, -1}, Vec2{1, 1}, Vec2{-1, 1}}) {
    m.positions.push_back(f.origin + f.across * (c.x * h) + f.up * (c.y * h));
    m.normals.push_back({c.x, c.y, static_cast<float>(primary)});
    m.colors.push_back(kFill);
  }
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// The units of a mix, primary 0 first: 5 (two of 0, one of 1) gives 0, 0, 1.
std::vector<int> Units(int code) {
  std::vector<int> units;
  for (int primary = 0, c = code; primary < 3; ++primary, c /= 3)
    for (int k = 0; k < c % 3; ++k) units.push_back(primary);
  return units;
}

void Row(Mesh& m, int code, const Frame& f, float size) {
  const std::vector<int> units = Units(code);
  const float step = size * 1.3f;
  const float first = -0.5f * step * static_cast<float>(units.size() - 1);
  for (std::size_t i = 0; i < units.size(); ++i) {
    Frame at = f;
    at.origin = f.origin + f.across * (first + step * static_cast<float>(i));
    Symbol(m, units[i], at, size);
  }
}

}  // namespace

bool SymbolsShown(platform::Engine& engine) {
  try {
    return engine.Prefs().GetInt(kSymbolsOffKey) == 0;
  } catch (const std::logic_error&) {
    return true;  // no store: the defaults
  }
}

MeshPtr RecipeMesh(int code, float size) {
  if (code <= 0 || code >= 27) return nullptr;
  static std::map<std::pair<int, float>, MeshPtr> cache;
  MeshPtr& slot = cache[{code, size}];
  if (!slot) {
    auto m = std::make_shared<Mesh>();
    m->name = "symbols " + std::to_string(code);
    Row(*m, code, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, size);
    slot = std::move(m);
  }
  return slot;
}

MeshPtr FloorRecipeMesh(int code) {
  if (code <= 0 || code >= 27) return nullptr;
  static std::array<MeshPtr, 27> cache;
  MeshPtr& slot = cache[static_cast<std::size_t>(code)];
  if (!slot) {
    auto m = std::make_shared<Mesh>();
    m->name = "floor symbols " + std::to_string(code);
    // As large as a tile 45 degrees across takes them: the rings come from far.
    const float size = std::min(0.22f, 0.7f / (1.3f * static_cast<float>(Units(code).size())));
    static_assert(0.22f * 2.1f < kRingLength, "a symbol stays on its ring");
    const std::vector<int> units = Units(code);
    const float step = size * 1.3f;
    const float first = -0.5f * step * static_cast<float>(units.size() - 1);
    // Just inside the floor: each flat quad, tangent to the tube where it
    // lies, stays in front of the tile's flat cells over its whole shape.
    const float radius = kTubeRadius - 0.015f;
    for (int i = 0; i < 4; ++i)
      for (std::size_t u = 0; u < units.size(); ++u) {
        // Each unit at its own angle round the tube: a row laid flat across
        // the tile would sink behind the curved floor at its ends.
        const float a =
            -45.0f * static_cast<float>(i) * kTau / 360.0f + (first + step * static_cast<float>(u)) / radius;
        const Vec3 out{std::sin(a), -std::cos(a), 0};
        // Across the tile as the ball sees it, and up the screen: down the tube.
        const Vec3 up{0, 0, 1};
        const Vec3 across = glm::cross(up, out);
        // Drawn twice as long down the tube as across it: the floor is seen at
        // a slant, and so the shapes keep their proportions on screen (a bar
        // stays a bar, a dot round) instead of thinning into slivers.
        Symbol(*m, units[u], {out * radius, across, up * 2.1f, -out}, size);
      }
    slot = std::move(m);
  }
  return slot;
}

const platform::MaterialPtr& SymbolMaterial() {
  static const platform::MaterialPtr m = [] {
    platform::MaterialPtr s = platform::MakeMaterial("Symbols", platform::kWhite);
    s->unlit = true;
    s->decal = true;
    return s;
  }();
  return m;
}

void AddGateSymbol(platform::Engine& engine, platform::GameObject& gate, std::uint8_t primary, bool shown) {
  static const std::array<int, 3> kCode{1, 3, 9};
  if (primary > 2) return;
  platform::GameObject& s = engine.CreateObject("symbol", &gate.transform());
  // On the pane, at the height the ball passes through, on the side the ball
  // comes from: the ball hides it as it goes through, and the row of symbols
  // over the ball stays clear of it.
  s.transform().localPosition = {0, -0.6f, -0.03f};
  s.AddComponent<platform::MeshRenderer>(RecipeMesh(kCode[primary], 0.2f), SymbolMaterial());
  s.SetLayer(gate.Layer());
  s.SetActive(shown);
}

SymbolsView& AddSymbolsView(platform::Engine& engine, game::Controller& controller, platform::Transform& tube,
                            platform::Transform& camera) {
  platform::GameObject& o = engine.CreateObject("Symbols");
  auto& view = o.AddComponent<SymbolsView>();
  view.controller = &controller;
  view.tube = tube;
  view.camera = camera;
  view.shown = SymbolsShown(engine);
  platform::GameObject& row = engine.CreateObject("ballSymbols");
  row.AddComponent<platform::MeshRenderer>(nullptr, SymbolMaterial());
  row.SetLayer(kBallLayer);
  row.SetActive(false);
  view.ball = &row;
  return view;
}

void SymbolsView::Start() {
  // Every mesh a run can ask for, now: a recycle then only points at one.
  for (int code = 1; code < 27; ++code) {
    FloorRecipeMesh(code);
    RecipeMesh(code, kBallSymbolSize);
  }
  for (Lent& l : pool_) {
    platform::GameObject& o = gameObject().engine().CreateObject("ringSymbols");
    o.AddComponent<platform::MeshRenderer>(nullptr, SymbolMaterial());
    o.SetActive(false);
    l.symbols = o;
  }
}

void SymbolsView::FollowRings() {
  // The fields hang on the tube: its placement once, then each field's is
  // the same sum Transform::Position makes, without walking up for each.
  const platform::Transform* t = tube.Get();
  const platform::Vec3 tubeAt = t ? t->Position() : platform::Vec3(0),
                       tubeScale = t ? t->LossyScale() : platform::Vec3(1);
  const platform::Quat tubeTurn = t ? t->Rotation() : platform::Quat(1, 0, 0, 0);
  for (Lent& l : pool_) {
    if (!l.field.Unchecked()) continue;  // not lent: nothing to follow
    platform::GameObject* o = l.symbols.Get();
    if (!o) continue;
    platform::Transform* f = l.field.Get();
    if (!f) {
      l.field = nullptr;
      o->SetActive(false);
      continue;
    }
    if (t && f->Parent() == t) {
      o->transform().SetPosition(tubeAt + tubeTurn * (tubeScale * f->localPosition));
      o->transform().SetRotation(tubeTurn * f->localRotation);
    } else {
      o->transform().SetPosition(f->Position());
      o->transform().SetRotation(f->Rotation());
    }
  }
}

int SymbolsView::BallCode() const {
  game::Controller* c = controller.Get();
  game::Player* p = c ? c->player.Get() : nullptr;
  game::Stock* stock = c ? c->stock.Get() : nullptr;
  if (!p || !p->material || !stock) return -1;
  for (std::size_t i = 0; i < stock->colorMaterials.size(); ++i) {
    const platform::Material* m = stock->colorMaterials[i].get();
    if (m && !platform::ColorEquals(m->color, platform::kBlack) && platform::ColorEquals(m->color, p->material->color))
      return static_cast<int>(i);
  }
  return -1;
}

void SymbolsView::Update() {
  platform::GameObject* row = ball.Get();
  if (!row) return;
  if (!shown) {
    row->SetActive(false);
    return;
  }
  MarkRings();
  FollowRings();
  const int code = BallCode();
  if (code != shownCode_) {
    shownCode_ = code;
    if (auto* r = row->GetComponent<platform::MeshRenderer>()) r->mesh = RecipeMesh(code, kBallSymbolSize);
  }
  game::Controller* c = controller.Get();
  game::Player* p = c ? c->player.Get() : nullptr;
  platform::Transform* model = p ? p->model.Get() : nullptr;
  platform::Transform* cam = camera.Get();
  row->SetActive(code > 0 && model && cam);
  if (!model || !cam) return;
  // Above the ball as the screen shows it, and turned with the view, never
  // with the rolling ball.
  row->transform().SetRotation(cam->Rotation());
  row->transform().SetPosition(model->Position() + cam->Up() * 0.43f);
}

void SymbolsView::MarkRings() {
  platform::Transform* t = tube.Get();
  if (!t) return;
  const auto& fields = t->Children();
  for (std::size_t i = FirstUnmarked(fields); i + 1 < fields.size(); i += 2) {
    const platform::MeshRenderer* r = fields[i]->gameObject().GetComponent<platform::MeshRenderer>();
    const platform::Material* paint = r && r->SharedMaterial() ? r->SharedMaterial().get() : nullptr;
    const int recipe = paint ? Catalogue::RecipeCode(paint->name) : -1;
    if (recipe < 0) paint = nullptr;
    if (paint) {
      // A painted ring right after a ring of another target is the finish
      // ring: it already wears the next target, but checks the last one.
      const int code = lastPaint_ && lastPaint_ != paint ? Catalogue::RecipeCode(lastPaint_->name) : recipe;
      for (std::size_t k = i; k <= i + 1; ++k) Lend(*fields[k], code);
    }
    seenAny_ = true;
    lastField_ = fields[i]->gameObject().Id();
    lastPaint_ = paint;
  }
}

std::size_t SymbolsView::FirstUnmarked(const std::vector<platform::Transform*>& fields) const {
  // Rings are pairs of fields in the order they were built; find the first
  // one after the newest already marked.
  if (seenAny_)
    for (std::size_t i = fields.size(); i-- > 0;)
      if (fields[i]->gameObject().Id() == lastField_) return i + 2;
  return 0;
}

void SymbolsView::Lend(platform::Transform& field, int code) {
  for (Lent& l : pool_) {
    platform::GameObject* o = l.symbols.Get();
    if (!o || l.field.Get()) continue;
    l.field = field;
    o->GetComponent<platform::MeshRenderer>()->mesh = FloorRecipeMesh(code);
    o->SetActive(true);
    return;
  }
}

}  // namespace scenes
