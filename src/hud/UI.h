#pragma once
#include "platform/Object.h"
#include "platform/Task.h"
#include "platform/Ui.h"

#include <cstdint>
#include <string>
#include <vector>

namespace game {

// The game scene's presentation: lays the HUD out for the screen once per run,
// shows fading messages, switches to the end screen at death and carries its
// Continue and Quit buttons.
class UI : public platform::SceneComponent<UI> {
 public:
  // Set in the scene.
  platform::Ref<platform::Text> communique;
  platform::Ref<platform::CanvasGroup> main;
  platform::Ref<platform::CanvasGroup> menu;
  platform::Ref<platform::Text> scoreText;
  platform::Ref<platform::Text> menuScore;
  platform::Ref<platform::Text> menuScoreBest;

  void Beginning(const std::vector<platform::Ref<platform::Transform>>& editables, platform::CanvasScaler* scaler);
  // The message fade, not yet started: the caller starts it on the controller.
  platform::Task Communique(std::string text);
  void Death(std::int32_t score);
  void Continue();
  void Quit();
  void PointerEnter(platform::Image* image);
  void PointerExit();

 private:
  void SetCanvasResolution(const std::vector<platform::Ref<platform::Transform>>& editables);
};

}  // namespace game
