/*
 * Fits the HUD to the camera's aspect, fades messages out, and at death swaps the HUD for the end
 * screen, whose two buttons each load a scene. Beginning scales positions and a font size in
 * place, so a second run on the same objects would scale them again. An empty scene reference
 * skips just the part that needs it.
 */
#include "hud/UI.h"

#include "core/Controller.h"
#include "core/Info.h"
#include "hud/Interface.h"
#include "hud/Music.h"

#include "platform/Engine.h"
#include "platform/Render.h"

#include <stdexcept>

namespace game {

namespace {
float MainAspect(platform::Engine& engine) {
  platform::Camera* camera = engine.MainCamera();
  if (!camera) throw std::logic_error("the game scene has no main camera");
  return camera->Aspect();
}
}  // namespace

// Stretches each y away from 0 by an amount that vanishes at 16:9. At 4:3 the factor is about
// 150.65, so y = 540 becomes about 690.65 and y = 0 stays.
void UI::SetCanvasResolution(const std::vector<platform::Ref<platform::Transform>>& editables) {
  const float aspect = MainAspect(gameObject().engine());
  const float factor = (1.777778f - aspect) * 338.9621f;
  for (const auto& e : editables) {
    platform::Transform* t = e.Get();
    if (!t) continue;
    const float y = t->localPosition.y;
    t->localPosition.y = y + factor * (y / 540.0f);
  }
}

void UI::Beginning(const std::vector<platform::Ref<platform::Transform>>& editables, platform::CanvasScaler* scaler) {
  SetCanvasResolution(editables);
  auto& engine = gameObject().engine();
  // 1 is the portrait code in MainMenu::kOrientationCodes; what follows is for portrait only.
  if (engine.Orientation() != 1) return;
  const float aspect = MainAspect(engine);
  if (scaler) scaler->matchWidthOrHeight = 1;
  if (platform::Text* line = communique.Get())
    line->fontSize = static_cast<int>(static_cast<float>(line->fontSize) * 0.4f);
  // At an aspect of 0.5625 x is 296; at 0.5 it is 0.0625 * -550 + 296 = 261.625.
  if (platform::Text* score = scoreText.Get())
    score->transform().localPosition = {(0.5625f - aspect) * -550.0f + 296.0f, 530.0f, 0.0f};
}

namespace {
// The fade holds its own reference to the line, not to the UI: it runs as a
// task of the controller and must not reach back through an object that may
// be gone by its next step.
platform::Task Fade(platform::Engine& engine, platform::Ref<platform::Text> communique, std::string text) {
  platform::Text* line = communique.Get();
  if (!line) co_return;
  platform::Color color = line->color;
  color.a = 1;
  line->text = text;
  line->color = color;
  auto& trace = engine.GetTrace();
  if (trace.On()) trace.Emit("message", {{"text", text}});
  co_await platform::WaitSeconds{1};
  for (;;) {
    // Tested before the subtraction, so the last colour written has an alpha below 0, about half a
    // second after the wait.
    if (color.a < 0) co_return;
    color.a -= 2 * engine.GetTime().deltaTime;
    line = communique.Get();
    if (!line) co_return;
    line->color = color;
    co_await platform::EndOfFrame{};
  }
}
}  // namespace

platform::Task UI::Communique(std::string text) { return Fade(gameObject().engine(), communique, std::move(text)); }

// The best score is read here, so a new record must reach Info before this call to be shown.
void UI::Death(std::int32_t score) {
  if (auto* g = main.Get()) g->gameObject().SetActive(false);
  if (auto* g = menu.Get()) g->gameObject().SetActive(true);
  if (auto* t = menuScore.Get()) t->text = std::to_string(score);
  if (auto* t = menuScoreBest.Get()) t->text = "Best: " + std::to_string(Info::ScoreBest());
}

namespace {
// Does nothing until Controller::t reaches 0.8. Stopping the controller's tasks also ends a
// message fade started on it.
void Leave(platform::Engine& engine, int scene, int clip) {
  if (Controller::t < 0.8f) return;
  engine.LoadScene(scene);
  if (Music* m = Controller::music.Get()) m->MusicChange(clip);
  if (Controller* c = Controller::it.Get()) engine.StopAllTasks(*c);
}
}  // namespace

void UI::Continue() { Leave(gameObject().engine(), 1, 1); }
void UI::Quit() { Leave(gameObject().engine(), 0, 0); }

void UI::PointerEnter(platform::Image* image) { Interface::PointerEnter(image); }
void UI::PointerExit() { Interface::PointerExit(); }

}  // namespace game
