// Serving rules of the embedded front end, on a table built from the fixture dist
// by the same generator as the program's.
#include "asset_server.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <string>

namespace frerin::host {
// Declared outside the anonymous namespace, because a name inside it would have internal linkage
// and could not be matched with a definition in another source file.
const EmbeddedTable& fixture_dist();

namespace {

// The expected paths start with "/", so joining them to this folder is plain concatenation.
const std::string kDist = FRERIN_TEST_FIXTURE_DIST;

struct Case {
  const char* request;
  const char* served;
  const char* content_type;
};

TEST(Serving, RequestPathsResolveToTheirRecords) {
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index.html/", "/index.html", "text/html"},
      {"/nested", "/nested/index.html", "text/html"},
      {"/nested/", "/nested/index.html", "text/html"},
      {"/assets/space%20name.txt", "/assets/space name.txt", "text/plain"},
      {"/assets/probe%2D5c1d0e.js", "/assets/probe-5c1d0e.js", "text/javascript"},
      {"/assets/probe-5c1d0e.js", "/assets/probe-5c1d0e.js", "text/javascript"},
      {"/assets/probe-5c1d0e.css", "/assets/probe-5c1d0e.css", "text/css"},
      {"/assets/mark-5c1d0e.webp", "/assets/mark-5c1d0e.webp", "image/webp"},
      // Everything unknown gets the start page.
      {"/api/ust/aq/a/getStations", "/index.html", "text/html"},
      {"/api/", "/index.html", "text/html"},
      {"/assets/missing.js", "/index.html", "text/html"},
      {"/assets/", "/index.html", "text/html"},
      // Only one trailing "/" is dropped.
      {"/index.html//", "/index.html", "text/html"},
      {"//", "/index.html", "text/html"},
      // A "%" that starts no escape stays as it is.
      {"/100%", "/index.html", "text/html"},
      {"/assets/probe-5c1d0e.js%2", "/index.html", "text/html"},
      // Lookups are by exact text.
      {"/INDEX.HTML", "/index.html", "text/html"},
      {"/assets/PROBE-5c1d0e.js", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("request \"") + c.request + "\"");
    auto served = serve_asset(fixture_dist(), c.request);
    // Stops the test here on an error, since value() below needs a result that is ok.
    ASSERT_TRUE(served.ok()) << served.error().message;
    const ServedAsset& asset = served.value();
    EXPECT_EQ(asset.path, c.served);
    EXPECT_EQ(asset.content_type, c.content_type);
    // Comparing with the file on disk shows that the record was decoded to its exact bytes, not
    // merely that the right path was picked.
    EXPECT_EQ(asset.body, frerin::test::read_text(kDist + c.served));
  }
}

TEST(Serving, EveryFileOfTheFolderIsInTheTableByItsPath) {
  std::vector<std::string> paths;
  for (const auto& file : fixture_dist().files()) paths.emplace_back(file.path);
  // The comparison includes the order: paths come in byte order, so ".css" stands before ".js" and
  // "/assets" before "/index.html".
  EXPECT_EQ(paths, (std::vector<std::string>{"/assets/mark-5c1d0e.webp", "/assets/probe-5c1d0e.css",
                                             "/assets/probe-5c1d0e.js", "/assets/space name.txt", "/index.html",
                                             "/nested/index.html"}));
  for (const auto& file : fixture_dist().files()) {
    // Addresses are compared, so find has to give the table's own record and not an equal copy.
    EXPECT_EQ(fixture_dist().find(file.path), &file);
  }
  // Keys keep their leading "/", and a mere beginning of a key is no match. The start page for
  // unknown paths is therefore not find's work, which answers null.
  EXPECT_EQ(fixture_dist().find("index.html"), nullptr);
  EXPECT_EQ(fixture_dist().find("/index.htm"), nullptr);
}

TEST(Serving, ContentTypesFollowTheFileType) {
  // The type comes from the ending of the last path segment, whatever its case: "/A.JS" is a
  // script, while the dot in "/dir.js/file" belongs to a folder and does not count.
  const std::pair<const char*, const char*> types[] = {
      {"/a.html", "text/html"},       {"/a.js", "text/javascript"},  {"/a.mjs", "text/javascript"},
      {"/a.css", "text/css"},         {"/a.webp", "image/webp"},     {"/a.json", "application/json"},
      {"/a.svg", "image/svg+xml"},    {"/a.png", "image/png"},       {"/a.woff2", "font/woff2"},
      {"/A.JS", "text/javascript"},   {"/a", "application/octet-stream"},
      {"/a.unknown", "application/octet-stream"}, {"/dir.js/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : types) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(Serving, NormalisingDropsOneSlashThenDecodes) {
  EXPECT_EQ(normalise_request_path("/a/"), "/a");
  // The slash is dropped before decoding, so one that was written as an escape survives.
  EXPECT_EQ(normalise_request_path("/a%2F"), "/a/");
  // "%41" becomes "A" and "%62" becomes "b"; "%zz" has no hex digits and is kept as text.
  EXPECT_EQ(normalise_request_path("/%41%62%zz"), "/Ab%zz");
  EXPECT_EQ(normalise_request_path("/"), "");
}

TEST(Serving, BrokenRecordsAreErrorsNotPages) {
  // The record is found under its path, so the error has to come from decoding it.
  const EmbeddedFile broken[] = {{"/index.html", "not brotli at all"}};
  const EmbeddedTable table{broken};
  EXPECT_FALSE(serve_asset(table, "/").ok());
  // Without any record the fallback to the start page has nothing to give either, and that must be
  // an error as well.
  const EmbeddedTable empty{std::span<const EmbeddedFile>{}};
  auto served = serve_asset(empty, "/anything");
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error().message, "The embedded front end has no index.html");
}

}  // namespace
}  // namespace frerin::host
