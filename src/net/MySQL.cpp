#include "net/MySQL.h"

#include "core/Info.h"
#include "core/StoredSettings.h"
#include "menu/MainMenu.h"
#include "net/Main.h"
#include "platform/Engine.h"
#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "platform/Settings.h"

namespace game {

namespace {

constexpr const char* kAccountHandler = "AccountCreateTry";
constexpr const char* kListHandler = "HighscoreLoad";
constexpr const char* kLookupHandler = "AccountCodeLoad";
constexpr std::int32_t kLookup = static_cast<std::int32_t>(protocol::Action::Lookup);

// Ends the transfer of a request whose task is dropped before its answer.
struct PostGuard {
  platform::HttpClient* http;
  platform::HttpClient::Handle handle = 0;
  ~PostGuard() {
    if (handle != 0) http->Release(handle);
  }
};

}  // namespace

void MySQL::Start() {
  // The two payload receivers are private operations of the menu; a fixed
  // map of their names is all the delivery by name needs.
  receivers.Register(kAccountHandler, [this](const std::string& text) {
    if (MainMenu* m = menu.Get()) m->AccountCreateTry(text);
  });
  receivers.Register(kListHandler, [this](const std::string& text) {
    if (MainMenu* m = menu.Get()) m->HighscoreLoad(text);
  });
  receivers.Register(kLookupHandler, [this](const std::string& text) {
    if (MainMenu* m = menu.Get()) m->AccountCodeLoad(text);
  });
}

void MySQL::AutorZmiana(std::string tekst) {
  protocol::Form form{{"name", std::move(tekst)}};
  gameObject().engine().StartTask(*this, Wykonanie(0, std::move(form), kAccountHandler));
}

void MySQL::WynikLadowanie() {
  const std::int32_t id = gameObject().engine().Prefs().GetInt(StoredSettings::kUserId);
  protocol::Form form{{"id", std::to_string(id)}};
  gameObject().engine().StartTask(*this, Wykonanie(1, std::move(form), kListHandler));
}

void MySQL::AccountLookup(std::int32_t id) {
  protocol::Form form{{"id", std::to_string(id)}};
  gameObject().engine().StartTask(*this, Wykonanie(kLookup, std::move(form), kLookupHandler));
}

std::string MySQL::TekstObrobka(const std::string& tekst) { return protocol::Unwrap(tekst); }

std::string MySQL::TracedBody(const protocol::Form& form) {
  protocol::Form shown = form;
  for (auto& [name, value] : shown) {
    if (name == "hash" || name == "id") value = "-";
  }
  return protocol::EncodeForm(shown);
}

platform::Task MySQL::Wykonanie(std::int32_t akcja, protocol::Form form, std::string invoke) {
  platform::Engine& engine = gameObject().engine();
  MainMenu* m = menu.Get();
  // A difficulty outside the table has no name on the wire: the request stops
  // before it shows or changes anything.
  if (m == nullptr || akcja < 0 || akcja > kLookup || Info::difficulty >= protocol::kDifficulties.size()) co_return;
  const platform::Settings* settings = engine.GetSettings();
  platform::HttpClient* http = engine.Http();
  // The look-up has a path of its own: the other two keep theirs and their wire.
  const std::string_view path = akcja == kLookup ? protocol::kLookupPath : protocol::kPath;
  const std::string url =
      settings != nullptr && settings->HasScoreUrl() ? settings->ScoreUrl() + std::string(path) : "";
  // Without an address or a secret there is nowhere to send to, as without a
  // network.
  if (settings == nullptr || http == nullptr || url.empty() || !settings->HasScoreSecret() || !http->CanReach(url)) {
    m->Communique("Internet connection error");
    co_return;
  }
  m->returnBlock = !m->returnBlock;
  m->Communique("Connecting to server");
  const std::string code = std::to_string(akcja);
  form.emplace_back("action", code);
  // A look-up raises no score.
  if (akcja != kLookup) {
    form.emplace_back("score", std::to_string(Info::ScoreBest()));
    form.emplace_back("difficulty", std::string(protocol::kDifficulties[Info::difficulty]));
  }
  form.emplace_back("hash", Main::Md5Sum(code + settings->ScoreSecret()));
  platform::Trace& trace = engine.GetTrace();
  if (trace.On()) trace.Emit("request", {{"action", akcja}, {"url", url}, {"body", TracedBody(form)}});
  PostGuard post{http, http->PostForm(url, protocol::EncodeForm(form))};
  // The transfer moves on only when polled: once now, then once at the end
  // of every frame until it is done.
  http->Poll();
  while (!http->IsDone(post.handle)) {
    co_await platform::EndOfFrame{};
    http->Poll();
  }
  const bool transport = http->Failed(post.handle);
  const std::string text = http->Text(post.handle);
  http->Release(post.handle);
  post.handle = 0;

  m = menu.Get();
  if (m == nullptr) co_return;
  // returnBlock is still inverted here, so this Return starts no board reload.
  m->Return();
  m->returnBlock = !m->returnBlock;
  const std::string payload = TekstObrobka(text);
  const bool error = protocol::IsError(payload);
  if (trace.On()) {
    trace.Emit("answer", {{"action", akcja},
                          {"payload", payload},
                          {"outcome", transport ? "transport"
                                      : error   ? "error"
                                                : "delivered"}});
  }
  if (error) {
    m->Communique("Error");
  } else if (!invoke.empty()) {
    receivers.Deliver(invoke, payload);
  }
}

}  // namespace game
