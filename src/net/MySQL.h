#pragma once
#include "net/protocol/Protocol.h"
#include "platform/Dispatch.h"
#include "platform/Object.h"
#include "platform/Task.h"

#include <cstdint>
#include <string>

namespace game {

class MainMenu;

// The score service client of the menu scene, on the same object as the menu
// controller: posts the account and list requests as HTTPS forms, polls them
// once per frame, and hands each answer's payload to the menu operation the
// request names; and the look-up of an account by its number, on a path of
// its own. It speaks only HTTP; the name is the game's own. Lives as
// long as the menu scene; a request still waiting when the scene goes ends
// with it and its transfer is dropped.
class MySQL : public platform::SceneComponent<MySQL> {
 public:
  // Set in the scene.
  platform::Ref<MainMenu> menu;

  void Start() override;

  // The account request for the name as typed.
  void AutorZmiana(std::string tekst);
  // The list request for the stored account number.
  void WynikLadowanie();
  // Asks the service, on its own path, for the name kept for the account
  // `id` (from a code the player typed); the answer goes to the menu's
  // AccountCodeLoad.
  void AccountLookup(std::int32_t id);
  // One request: a task to start on this client.
  platform::Task Wykonanie(std::int32_t akcja, protocol::Form form, std::string invoke);
  // The payload of an answer text: after the first start marker, up to the
  // first end marker behind it; the error marker when either is missing.
  static std::string TekstObrobka(const std::string& tekst);

  // The request body as the trace shows it: "hash" and "id" act as
  // credentials, so their values are written as "-".
  static std::string TracedBody(const protocol::Form& form);

 private:
  platform::TextDispatch receivers;
};

}  // namespace game
