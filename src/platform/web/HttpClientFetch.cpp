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
EM_JS(int, gyro_http_post, (int id, const char* url, const char* body, double timeoutSeconds), {
  var u = UTF8ToString(url);
  var parsed;
  try {
    parsed = new URL(u, location.href);
  } catch (e) {
    return 0;
  }
  if (parsed.protocol !== 'https:' && parsed.origin !== location.origin) return 0;
  var all = Module.gyroHttp || (Module.gyroHttp = {});
  var entry = {done : false, result : 0, status : 0, text : '', error : ''};
  all[id] = entry;
  var abort = new AbortController();
  entry.abort = abort;
  var timer = timeoutSeconds > 0 ? setTimeout(function() {
    entry.timedOut = true;
    abort.abort();
  }, timeoutSeconds * 1000) : 0;
  fetch(parsed.href, {
    method : 'POST',
    headers : {'Content-Type' : 'application/x-www-form-urlencoded'},
    body : UTF8ToString(body),
    redirect : 'error',
    credentials : 'same-origin',
    cache : 'no-store',
    signal : abort.signal
  })
      .then(function(r) {
        return r.arrayBuffer().then(function(bytes) {
          var type = r.headers.get('Content-Type') || '';
          var m = /charset\s*=\s*([^;\s]+)/i.exec(type.replace(/\x22/g, ''));
          var text;
          try {
            text = new TextDecoder(m ? m[1] : 'utf-8').decode(bytes);
          } catch (e) {
            // A charset the browser does not know reads as UTF-8.
            text = new TextDecoder('utf-8').decode(bytes);
          }
          entry.status = r.status;
          entry.text = text;
          entry.result = 1;
        });
      })
      .catch(function(e) {
        entry.result = entry.timedOut ? 4 : 2;
        entry.error = String(e && e.message || e);
      })
      .finally(function() {
        if (timer) clearTimeout(timer);
        entry.done = true;
      });
  return 1;
});

// 0 while running; else 1 answered, 2 could not connect, 4 timed out.
EM_JS(int, gyro_http_state, (int id), {
  var e = Module.gyroHttp && Module.gyroHttp[id];
  return e && e.done ? e.result : 0;
});
EM_JS(int, gyro_http_status, (int id), { return Module.gyroHttp[id].status; });
EM_JS(char*, gyro_http_take, (int id, int error), {
  var e = Module.gyroHttp[id];
  var s = error ? e.error : e.text;
  var n = lengthBytesUTF8(s) + 1;
  var p = _malloc(n);
  stringToUTF8(s, p, n);
  return p;
});
EM_JS(void, gyro_http_forget, (int id), {
  var e = Module.gyroHttp && Module.gyroHttp[id];
  if (!e) return;
  if (!e.done) e.abort.abort();
  delete Module.gyroHttp[id];
});
EM_JS(int, gyro_online, (), { return navigator.onLine ? 1 : 0; });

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
  if (!NetworkReachable()) return Fail(Result::ConnectFailed, "the network is off");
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

std::string HttpClient::DecodeBody(std::string_view body, std::string_view) {
  // The browser decodes answers by their charset before they get here.
  return std::string(body);
}

}  // namespace platform
