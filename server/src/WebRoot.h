#pragma once
// The built game (scripts/web's folder) served from the same origin as the
// board, so that the page's posts need no cross-origin rules. Knows no HTTP
// library: the HTTP layer hands it a GET's path and two request headers and
// sends back what it answers.
#include <optional>
#include <string>
#include <string_view>

namespace scores {

struct StaticFile {
  int status = 200;  // 200, or 304 when the client's copy is current
  std::string contentType;
  std::string contentEncoding;  // "gzip" for a precompressed copy, else empty
  std::string etag;
  std::string cacheControl;
  bool varyEncoding = false;  // the answer depends on Accept-Encoding
  std::string body;           // empty for 304
};

class WebRoot {
 public:
  // Throws SettingsError when `folder` is not a readable folder.
  explicit WebRoot(const std::string& folder);

  // The answer to GET (or HEAD) of `path` (the target without its query), or
  // nothing when there is no such file to serve: a missing file, a folder
  // without index.html, a name with a segment that starts with a dot (so no
  // "..", and no hidden files), an escape, a backslash or a NUL, or a link
  // that leads out of the folder. "/" and names ending in "/" serve their
  // index.html. A copy "NAME.gz" beside a file is served for it, as gzip,
  // to a client that accepts gzip.
  std::optional<StaticFile> Serve(std::string_view path, std::string_view acceptEncoding,
                                  std::string_view ifNoneMatch) const;

  const std::string& Folder() const { return root_; }

 private:
  std::string root_;  // the real path, without a trailing slash
};

// The type of a file the game's page is made of, by its extension.
std::string ContentTypeOf(std::string_view path);
// Whether a file's name carries its content's hash (NAME.HASH.EXT), so that
// it may be kept for good.
bool ContentHashed(std::string_view path);
// Whether an Accept-Encoding value admits gzip (a "gzip" or "*" coding whose q is not 0).
bool AcceptsGzip(std::string_view acceptEncoding);

}  // namespace scores
