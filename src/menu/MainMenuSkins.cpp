/*
 * Builds the ball carousel of the menu from a slot template, lays it out around the chosen skin
 * and puts that skin in use once the best score reaches its price. SkinShow fills skinsModel in
 * the order of playerSkins, so one index serves both lists. SkinMove and SkinChoose change
 * skinChoosen, then call SkinUpdate, which redraws and hands over to SkinAssign.
 */
#include "core/Info.h"
#include "menu/MainMenu.h"

#include "platform/Engine.h"
#include "platform/Render.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace game {

namespace {

// `x` modulo `n`, floored into 0..n - 1, in single precision as the carousel
// has always computed it.
std::size_t Wrap(std::int32_t x, std::size_t n) {
  const float fx = static_cast<float>(x), fn = static_cast<float>(n);
  // Flooring keeps a step left of the first slot in range: -1 with 12 slots gives -1 + 12 = 11.
  // `n` must not be 0.
  const float m = fx - std::floor(fx / fn) * fn;
  return static_cast<std::size_t>(std::clamp(m, 0.0f, fn - 1));
}

}  // namespace

// The price grows with the square of the index: skin 0 is free, skin 2 needs 3000.
std::int32_t MainMenu::HighscoreRequired(std::int32_t id) { return id * id * 750; }

void MainMenu::SkinShow(platform::GameObject* window) {
  if (platform::GameObject* slotTemplate = skinParent.Get()) {
    platform::Engine& engine = gameObject().engine();
    const std::int32_t best = Info::ScoreBestAll();
    skinsModel.clear();
    skinsModel.reserve(playerSkins.size());
    for (std::size_t k = 0; k < playerSkins.size(); ++k) {
      platform::GameObject* skin = playerSkins[k].Get();
      if (!skin) throw std::logic_error("the menu has no ball model for skin " + std::to_string(k));
      platform::GameObject& slot = engine.Clone(*slotTemplate, slotTemplate->transform().Parent());
      platform::GameObject& model = engine.Clone(*skin, &slot.transform());
      model.transform().localScale = {400, 400, 400};
      // SkinChoose reads this name back as the index.
      slot.SetName(std::to_string(k));
      if (best < HighscoreRequired(static_cast<std::int32_t>(k)))
        if (auto* renderer = model.GetComponent<platform::MeshRenderer>()) renderer->SetSharedMaterial(materialBlack);
      skinsModel.emplace_back(slot);
    }
    engine.Destroy(*slotTemplate);
    // With the template gone, later calls skip the building and only show the window.
    skinParent = nullptr;
    SkinUpdate();
  }
  WindowShow(window);
}

void MainMenu::SkinUpdate() {
  const std::size_t n = skinsModel.size();
  if (n == 0) return;
  const auto h = static_cast<std::int32_t>(n / 2);
  // With an even count both ends reach the same slot, and the later, right-hand place holds.
  for (std::int32_t i = -h; i <= h; ++i) {
    platform::GameObject* slot = skinsModel[Wrap(skinChoosen + i, n)].Get();
    if (!slot) continue;
    const float f = 1.0f - 0.2f * static_cast<float>(std::abs(i));
    slot->transform().SetPosition({5.0f * static_cast<float>(i) * std::sqrt(f), 0, 0});
    slot->transform().localScale = {f, f, f};
  }
  const std::int32_t best = Info::ScoreBestAll();
  const std::int32_t price = HighscoreRequired();
  platform::Text* line = textSkinPrice.Get();
  // A locked skin can be looked at, but Info::skin keeps its earlier value.
  if (best < price) {
    if (line) line->text = std::to_string(best) + "/" + std::to_string(price);
  } else {
    if (line) line->text = "Unlocked";
    SkinAssign();
  }
}

void MainMenu::SkinAssign() {
  if (skinChoosen >= playerSkins.size()) throw std::out_of_range("there is no skin " + std::to_string(skinChoosen));
  Info::skin = playerSkins[skinChoosen].Get();
}

void MainMenu::SkinMove(std::int32_t direction) {
  const std::size_t n = skinsModel.size();
  if (n == 0) return;
  skinChoosen = static_cast<std::uint8_t>(Wrap(skinChoosen + direction, n));
  SkinUpdate();
}

void MainMenu::SkinChoose(platform::GameObject* slot) {
  if (!slot) return;
  const std::string& name = slot->Name();
  // At most three digits means std::stoi meets no sign and cannot overflow.
  if (name.empty() || name.size() > 3 || name.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument("a carousel slot named \"" + name + "\"");
  const int index = std::stoi(name);
  // Checked before the cast, which would turn 256 into 0.
  if (index > 255) throw std::out_of_range("a carousel slot named \"" + name + "\"");
  skinChoosen = static_cast<std::uint8_t>(index);
  SkinUpdate();
}

}  // namespace game
