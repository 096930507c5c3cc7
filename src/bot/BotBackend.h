#pragma once
#include "bot/Bot.h"

#include "platform/Backend.h"

namespace bot {

// Puts the autoplayer between a backend and the engine: every frame the
// backend's input is read first, then the bot adds its touches.
class BotBackend : public platform::Backend {
 public:
  explicit BotBackend(platform::Backend& inner) : inner_(inner) {}

  float BeginFrame(platform::Engine& engine, platform::Input& input) override {
    const float dt = inner_.BeginFrame(engine, input);
    bot.Decide(engine, input);
    return dt;
  }
  float PeriodAfterHold(const platform::Engine& engine) const override { return inner_.PeriodAfterHold(engine); }
  void Draw(platform::Engine& engine) override { inner_.Draw(engine); }
  void Pace(platform::Engine& engine) override { inner_.Pace(engine); }
  void ApplyOrientation(platform::Engine& engine, int code) override { inner_.ApplyOrientation(engine, code); }
  bool HasKeyboard() const override { return inner_.HasKeyboard(); }
  bool TouchFirst() const override { return inner_.TouchFirst(); }
  bool OpenUrl(const std::string& url) override { return inner_.OpenUrl(url); }

  Bot bot;

 private:
  platform::Backend& inner_;
};

}  // namespace bot
