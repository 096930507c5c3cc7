// The game's page served beside the board: types, precompressed copies,
// revalidation, and nothing outside the folder or hidden in it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Settings.h"
#include "WebRoot.h"

namespace scores {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary tree: site is the folder being served, and base above it holds
// a real file that must stay out of reach. Every file has different text, so a body shows which
// file was picked.
class WebRootTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string and is a
    // usable path only after the call.
    std::string pattern = (fs::temp_directory_path() / "gyro-webroot-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base = pattern;
    site = base / "site";
    fs::create_directories(site / "sub");
    Write(site / "index.html", "<!doctype html>");
    Write(site / "gyrotube.wasm", "(module wasm)");
    // Not real gzip data: the tests compare bytes, and a distinct text tells the copy from the
    // original.
    Write(site / "gyrotube.wasm.gz", "gzipped wasm");
    Write(site / "gyrotube.data", "data");
    Write(site / "sub" / "index.html", "sub");
    Write(site / ".secret", "hidden");
    Write(base / "outside.txt", "outside");
    // The link's target exists, so a refusal of it cannot be mistaken for a missing file.
    fs::create_symlink(base / "outside.txt", site / "link.txt");
  }
  void TearDown() override { fs::remove_all(base); }
  // The temporary stream closes at the end of the statement, so the text is on disk before a test
  // reads it.
  static void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  fs::path base, site;
};

TEST_F(WebRootTest, ServesThePageWithItsTypesAndTheIndexOfAFolder) {
  WebRoot root(site.string());
  const struct {
    const char* path;
    const char* type;
    const char* body;
  } cases[] = {
      {"/", "text/html; charset=utf-8", "<!doctype html>"},
      {"/index.html", "text/html; charset=utf-8", "<!doctype html>"},
      {"/sub/", "text/html; charset=utf-8", "sub"},
      {"/gyrotube.wasm", "application/wasm", "(module wasm)"},
      {"/gyrotube.data", "application/octet-stream", "data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto file = root.Serve(c.path, "", "");
    // An assertion, not an expectation, since the lines below dereference the optional.
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->contentType, c.type);
    EXPECT_EQ(file->body, c.body);
    EXPECT_TRUE(file->contentEncoding.empty());
    EXPECT_EQ(file->cacheControl, "no-cache");
  }
}

TEST_F(WebRootTest, APrecompressedCopyGoesToClientsThatAcceptGzip) {
  WebRoot root(site.string());
  // Covers a plain entry, a weighted one in a list, another letter case and the wildcard.
  for (const char* accept : {"gzip", "br, gzip;q=0.8", "GZIP", "*"}) {
    SCOPED_TRACE(accept);
    const auto file = root.Serve("/gyrotube.wasm", accept, "");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->contentEncoding, "gzip");
    EXPECT_EQ(file->body, "gzipped wasm");
    // The type follows the requested name, not the .gz file that supplied the bytes.
    EXPECT_EQ(file->contentType, "application/wasm");
    EXPECT_TRUE(file->varyEncoding);
  }
  // A weight of zero refuses gzip however it is written, so naming the encoding is not enough to
  // get the copy.
  for (const char* accept : {"", "br", "gzip;q=0", "gzip; q=0.000, identity"}) {
    SCOPED_TRACE(accept);
    const auto file = root.Serve("/gyrotube.wasm", accept, "");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->contentEncoding, "");
    EXPECT_EQ(file->body, std::string("(module wasm)"));
  }
  // No copy beside it: the file itself, whatever the client accepts.
  EXPECT_EQ(root.Serve("/gyrotube.data", "gzip", "")->contentEncoding, "");
}

TEST_F(WebRootTest, ACurrentCopyIsRevalidatedWithoutItsBody) {
  WebRoot root(site.string());
  const auto first = root.Serve("/gyrotube.wasm", "gzip", "");
  ASSERT_TRUE(first.has_value());
  ASSERT_FALSE(first->etag.empty());
  EXPECT_NE(first->etag, root.Serve("/gyrotube.wasm", "", "")->etag) << "each encoding has its own tag";
  // The header may list several tags; the match here is the second, so comparing the whole string
  // would miss it.
  const auto again = root.Serve("/gyrotube.wasm", "gzip", "\"other\", " + first->etag);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->status, 304);
  EXPECT_TRUE(again->body.empty());
  EXPECT_EQ(root.Serve("/gyrotube.wasm", "gzip", "\"stale\"")->status, 200);
}

TEST_F(WebRootTest, NothingOutsideTheFolderOrHiddenInItIsServed) {
  WebRoot root(site.string());
  // Some of these exist: "/sub" is a folder asked for without its final slash, and "gyrotube.data"
  // lacks the leading one.
  for (const char* path : {"/../outside.txt", "/sub/../../outside.txt", "/.secret", "/sub/.", "/link.txt",
                           "/missing.js", "/sub", "gyrotube.data", "/%2e%2e/outside.txt", "/sub\\..\\index.html", ""}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(root.Serve(path, "gzip", "").has_value());
  }
  // A root that is a file or is missing fails at construction, before any request.
  EXPECT_THROW(WebRoot((base / "outside.txt").string()), SettingsError);
  EXPECT_THROW(WebRoot((base / "missing").string()), SettingsError);
}

}  // namespace
}  // namespace scores

// Works on the path text alone, so it needs no fixture. Runs of 12 and 16 hex digits pass and 9 do
// not, and the hash needs a name before it and an extension after it.
TEST(WebRootNames, OnlyNamesThatCarryTheirContentsHashAreKeptForGood) {
  const struct {
    const char* path;
    bool hashed;
  } cases[] = {
      {"/gyrotube.3fa9c2d1e0b4.wasm", true},
      {"/icons/icon-192.0123456789abcdef.png", true},
      {"/index.html", false},
      {"/sw.js", false},
      {"/manifest.webmanifest", false},
      {"/gyrotube.3fa9c2d1e.wasm", false},     // too short to be a hash
      {"/gyrotube.3FA9C2D1E0B4.wasm", false},  // a hash is written in lower case
      {"/.3fa9c2d1e0b4.wasm", false},
      {"/gyrotube.3fa9c2d1e0b4", false},  // the hash is not the extension
  };
  for (const auto& c : cases) EXPECT_EQ(scores::ContentHashed(c.path), c.hashed) << c.path;
}
