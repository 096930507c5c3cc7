/*
 * Answers requests for static files from one folder, fixed by the constructor as a real path.
 * Serve checks the path's text, resolves it to a regular file under that folder, picks the type,
 * the cache rule and perhaps a gzip copy, then builds a tag and reads the body only if the
 * client's tag differs. A path it turns down and a file it cannot read both give nullopt, so the
 * caller cannot tell them apart. Files are read anew for each request, and Serve changes no state.
 */
#include "WebRoot.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Settings.h"

namespace scores {

namespace {

constexpr off_t kMaxFile = 64 << 20;  // the page's largest file is a few megabytes

// Only A to Z change, whatever the locale; other bytes pass as they are.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Looks at the text alone, before the file system is touched: "/a/../b" and "/.git/x" fail on the
// dot after a slash. Nothing is decoded here, so a path with a percent sign is refused outright.
// Links are left to Inside.
bool SafePath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (char c : path)
    if (c == '\\' || c == '\0' || c == '%') return false;
  // No segment may start with a dot: "..", "." and hidden files alike.
  for (size_t i = 0; i < path.size(); ++i)
    if (path[i] == '/' && i + 1 < path.size() && path[i + 1] == '.') return false;
  return true;
}

// The real path of `file` when it is a regular file inside `root`.
std::optional<std::string> Inside(const std::string& root, const std::string& file, struct stat& info) {
  char real[PATH_MAX];
  // realpath follows links and fails for a missing file, so the comparison below sees where the
  // file really lies.
  if (!realpath(file.c_str(), real)) return std::nullopt;
  const std::string r = real;
  // The slash after the prefix matters: with root "/srv/web", "/srv/website/x" has the same
  // beginning but an "s" in that place. `root` must itself be a real path without a trailing
  // slash.
  if (r.size() <= root.size() || r.compare(0, root.size(), root) != 0 || r[root.size()] != '/') return std::nullopt;
  if (stat(r.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFile) return std::nullopt;
  return r;
}

// On a read error `out` may hold part of the file, so it is to be used only after true.
bool ReadAll(const std::string& path, std::string& out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// `etag` comes with its quotes. A W/ mark is dropped before comparing, so a tag that a proxy has
// weakened still matches.
bool EtagMatches(std::string_view header, const std::string& etag) {
  while (!header.empty()) {
    const size_t comma = header.find(',');
    std::string_view one = Trim(header.substr(0, comma));
    if (one.substr(0, 2) == "W/") one.remove_prefix(2);
    if (one == "*" || one == etag) return true;
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

// True for "app.0123456789ab.js"; false for "app.js", which has one dot, and for "app.min.js",
// whose middle part is too short and not hexadecimal. Without a slash the whole path is the name,
// since npos + 1 is 0.
bool ContentHashed(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  // NAME.HASH.EXT, HASH at least ten lower-case hexadecimal digits.
  const size_t last = name.rfind('.');
  // A last dot at position 0 leaves no room for a hash, and `last - 1` below would wrap round.
  if (last == std::string_view::npos || last == 0) return false;
  const size_t first = name.rfind('.', last - 1);
  if (first == std::string_view::npos || first == 0) return false;
  const std::string_view hash = name.substr(first + 1, last - first - 1);
  return hash.size() >= 10 && hash.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string ContentTypeOf(std::string_view path) {
  const size_t dot = path.rfind('.');
  const std::string ext = dot == std::string_view::npos ? "" : Lower(path.substr(dot));
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".wasm") return "application/wasm";
  if (ext == ".json") return "application/json";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".png") return "image/png";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".webmanifest") return "application/manifest+json";
  if (ext == ".gz") return "application/gzip";
  return "application/octet-stream";  // gyrotube.data, the packed data files
}

bool AcceptsGzip(std::string_view header) {
  while (!header.empty()) {
    const size_t comma = header.find(',');
    std::string_view one = Trim(header.substr(0, comma));
    const size_t semi = one.find(';');
    const std::string coding = Lower(Trim(one.substr(0, semi)));
    bool refused = false;
    if (semi != std::string_view::npos) {
      std::string params = Lower(one.substr(semi + 1));
      params.erase(std::remove_if(params.begin(), params.end(), [](char c) { return c == ' ' || c == '\t'; }),
                   params.end());
      // q=0, q=0.0, q=0.00, q=0.000 refuse the coding.
      if (params.rfind("q=0", 0) == 0 && params.find_first_not_of("0.", 2) == std::string::npos) refused = true;
    }
    if ((coding == "gzip" || coding == "*") && !refused) return true;
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return false;
}

WebRoot::WebRoot(const std::string& folder) {
  char real[PATH_MAX];
  struct stat info {};
  // A wrong folder stops construction here instead of turning up as missing files later. Search
  // permission is asked for too, as files in a folder cannot be opened without it.
  if (folder.empty() || !realpath(folder.c_str(), real) || stat(real, &info) != 0 || !S_ISDIR(info.st_mode) ||
      access(real, R_OK | X_OK) != 0)
    throw SettingsError("web-root " + folder + " is not a readable folder");
  root_ = real;
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::optional<StaticFile> WebRoot::Serve(std::string_view path, std::string_view acceptEncoding,
                                         std::string_view ifNoneMatch) const {
  if (!SafePath(path)) return std::nullopt;
  std::string name(path);
  if (name.back() == '/') name += "index.html";
  struct stat info {};
  const std::optional<std::string> file = Inside(root_, root_ + name, info);
  if (!file) return std::nullopt;

  StaticFile out;
  // Taken from the requested name, so a gzip copy sent below keeps the type of the file it stands
  // for.
  out.contentType = ContentTypeOf(name);
  // A name with its content's hash never changes content: the browser keeps
  // it for a year without asking. Anything else (the page, its manifest and
  // worker) is asked for again every time and gets 304 while current.
  out.cacheControl = ContentHashed(name) ? "public, max-age=31536000, immutable" : "no-cache";
  std::string served = *file;
  // These two are compressed already, so no second copy is looked for.
  const bool compressible = out.contentType != "application/gzip" && out.contentType != "image/png";
  if (compressible) {
    // Set even when the plain file is sent: the answer depended on Accept-Encoding, and a shared
    // cache has to know that.
    out.varyEncoding = true;
    struct stat gz {};
    if (AcceptsGzip(acceptEncoding)) {
      // The copy passes the same check as the file, so a link named .gz cannot lead out of the
      // root. Its details go to `gz` first, which leaves `info` right for the plain file when
      // there is no usable copy.
      if (const auto copy = Inside(root_, *file + ".gz", gz)) {
        served = *copy;
        info = gz;
        out.contentEncoding = "gzip";
      }
    }
  }
  char tag[96];
  // Size and modification time in nanoseconds, both in hexadecimal: 4096 bytes changed one second
  // after the epoch give "1000-3b9aca00". The -gz ending keeps the two encodings of one file from
  // sharing a tag.
  std::snprintf(tag, sizeof tag, "\"%llx-%llx%s\"", static_cast<unsigned long long>(info.st_size),
                static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ull +
                    static_cast<unsigned long long>(info.st_mtim.tv_nsec),
                out.contentEncoding.empty() ? "" : "-gz");
  out.etag = tag;
  // Decided before the body is read, so an unchanged file costs no read; the tag and cache rule
  // are already set for the 304.
  if (!ifNoneMatch.empty() && EtagMatches(ifNoneMatch, out.etag)) {
    out.status = 304;
    return out;
  }
  if (!ReadAll(served, out.body)) return std::nullopt;
  return out;
}

}  // namespace scores
