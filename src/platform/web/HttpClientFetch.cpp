// HttpClient in a browser: the page's fetch does the exchange (and TLS, and
// its certificate checks); the same interface as the native client, whose
// header this implements.
#include "platform/HttpClient.h"

#include <emscripten.h>

#include <cstdlib>
#include <utility>

namespace platform {

namespace {

// Starts a post; its outcome waits in Module.gyroHttp[id] until collected.
// Redirects count as failures, as they do natively. Only https addresses and
// the page's own origin are taken: a page served over plain HTTP (a local
// copy) still reaches its own service.
extern "C" int gyro_http_post(int id, const char* url, const char* body, double timeoutSeconds);

// 0 while running; else 1 answered, 2 could not connect, 4 timed out.
extern "C" int gyro_http_state(int id);
extern "C" int gyro_http_status(int id);
extern "C" char* gyro_http_take(int id, int error);
extern "C" void gyro_http_forget(int id);
extern "C" int gyro_online(void);

std::string Take(int id, bool error) {
  char* raw = gyro_http_take(id, error ? 1 : 0);
  std::string s = raw;
  std::free(raw);
  return s;
}

}  // namespace

struct HttpClient::Transfer {
  Result result = Result::Pending;
  long status = 0;
  std::string text;
  std::string error;
  bool started = false;  // the page holds an entry for it
};

HttpClient::HttpClient() : HttpClient(Options()) {}

HttpClient::HttpClient(Options options) : options(std::move(options)) {}

HttpClient::~HttpClient() {
  for (auto& [handle, transfer] : transfers)
    if (transfer->started) gyro_http_forget(static_cast<int>(handle));
}

HttpClient::Handle HttpClient::Fail(Result result, const std::string& error) {
  auto transfer = std::make_unique<Transfer>();
  transfer->result = result;
  transfer->error = error;
  const Handle handle = ++lastHandle;
  transfers.emplace(handle, std::move(transfer));
  return handle;
}

HttpClient::Handle HttpClient::PostForm(const std::string& url, const std::string& body) {
  const Handle handle = ++lastHandle;
  if (!gyro_http_post(static_cast<int>(handle), url.c_str(), body.c_str(), options.timeoutSeconds)) {
    --lastHandle;
    return Fail(Result::BadAddress, "only https addresses and the page's own origin are posted to");
  }
  auto transfer = std::make_unique<Transfer>();
  transfer->started = true;
  transfers.emplace(handle, std::move(transfer));
  ++running;
  return handle;
}

void HttpClient::Poll() {
  if (running == 0) return;
  for (auto& [handle, transfer] : transfers) {
    if (!transfer->started) continue;
    const int id = static_cast<int>(handle);
    const int state = gyro_http_state(id);
    if (state == 0) continue;
    if (state == 1) {
      transfer->result = Result::Answered;
      transfer->status = gyro_http_status(id);
      transfer->text = Take(id, false);
    } else {
      transfer->result = state == 4 ? Result::TimedOut : Result::ConnectFailed;
      transfer->error = Take(id, true);
    }
    gyro_http_forget(id);
    transfer->started = false;
    --running;
  }
}

bool HttpClient::IsDone(Handle handle) const {
  const auto found = transfers.find(handle);
  return found == transfers.end() || found->second->result != Result::Pending;
}

bool HttpClient::Failed(Handle handle) const { return IsDone(handle) && GetResult(handle) != Result::Answered; }

HttpClient::Result HttpClient::GetResult(Handle handle) const {
  const auto found = transfers.find(handle);
  return found == transfers.end() ? Result::UnknownHandle : found->second->result;
}

const std::string& HttpClient::Text(Handle handle) const {
  static const std::string empty;
  const auto found = transfers.find(handle);
  return found == transfers.end() ? empty : found->second->text;
}

long HttpClient::StatusCode(Handle handle) const {
  const auto found = transfers.find(handle);
  return found == transfers.end() ? 0 : found->second->status;
}

const std::string& HttpClient::ErrorText(Handle handle) const {
  static const std::string empty;
  const auto found = transfers.find(handle);
  return found == transfers.end() ? empty : found->second->error;
}

void HttpClient::Release(Handle handle) {
  const auto found = transfers.find(handle);
  if (found == transfers.end()) return;
  if (found->second->started) {
    gyro_http_forget(static_cast<int>(handle));
    --running;
  }
  transfers.erase(found);
}

bool HttpClient::NetworkReachable() const {
  if (options.network == NetworkOverride::On) return true;
  if (options.network == NetworkOverride::Off) return false;
  return gyro_online() != 0;
}

bool HttpClient::CanReach(const std::string& url) const {
  if (options.network != NetworkOverride::Auto) return options.network == NetworkOverride::On;
  // The page may have come from its worker's copies, so even its own origin
  // is only reachable while the browser has a network.
  return NetworkReachable();
}

std::string HttpClient::DecodeBody(std::string_view body, std::string_view) {
  // The browser decodes answers by their charset before they get here.
  return std::string(body);
}

}  // namespace platform
