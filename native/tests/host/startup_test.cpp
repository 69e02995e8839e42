// Start-up: the context thread, the configuration and how start-up failures end
// the process.
#include "app.h"
#include "asset_server.h"
#include "shader_cache.h"
#include "support/process.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <cstring>

namespace frerin::host {
namespace {

TEST(Startup, ContextIsBuiltOnItsOwnThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  char name[32] = {};
  pthread_t caller = pthread_self();
  bool other_thread = false;
  // The builder measures from inside, because the stack size and name wanted are those of the
  // thread that runs it. It writes to the locals above by reference; they are read once the call
  // has returned.
  auto context = build_context_on_thread([&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
    other_thread = !pthread_equal(caller, pthread_self());
    return generate_context();
  });
  ASSERT_TRUE(context.ok());
  EXPECT_TRUE(other_thread);
  // 8 * 1024 * 1024 is 8388608 bytes; the size must match exactly, not just reach it.
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "context-build");
}

TEST(Startup, ThreadThatCannotBeCreatedGivesTheStackMessage) {
  // Stands in for pthread_create, which reports failure by returning the error number instead of
  // setting errno. The message must therefore be made from the returned value.
  auto context = build_context_on_thread(generate_context, [](void* (*)(void*), void*, std::size_t) { return EAGAIN; });
  ASSERT_FALSE(context.ok());
  EXPECT_EQ(context.error().message,
            std::string("unable to create thread with 8MiB stack: ") + std::strerror(EAGAIN) + " (os error " +
                std::to_string(EAGAIN) + ")");
}

TEST(Startup, ContextThatThrowsGivesOneFixedLine) {
  // An exception that leaves a thread's start function ends the whole process, so it has to be
  // caught on the building thread. Its own text, "x" here, does not show up in the message.
  auto context = build_context_on_thread([]() -> shell::Context { throw std::runtime_error("x"); });
  ASSERT_FALSE(context.ok());
  EXPECT_EQ(context.error().message, "the generated application context panicked during creation");
}

TEST(Startup, ConfigurationIsFixedAtBuildTime) {
  const shell::Context context = generate_context();
  EXPECT_EQ(context.package.product_name, "frerin-desktop");
  EXPECT_EQ(context.package.version, "0.1.0");
  EXPECT_EQ(context.package.description, "Frerin Desktop weather and atmosphere application");
  EXPECT_EQ(context.package.authors, "Frerin Desktop contributors");
  EXPECT_EQ(context.identifier, "is.telva.frerin.desktop");
  // An ASSERT, because windows[0] is read right after it.
  ASSERT_EQ(context.windows.size(), 1u);
  const shell::WindowConfig& main = context.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "frerin-desktop");
  EXPECT_EQ(main.start_page, "index.html");
  EXPECT_EQ(main.width, 800);
  EXPECT_EQ(main.height, 600);
  EXPECT_TRUE(main.resizable);
  EXPECT_FALSE(main.zoom_hotkeys);
  EXPECT_EQ(context.icons.size(), 7u);
  // A PNG starts with the byte 0x89 followed by the letters "PNG", so the letters are at offsets 1
  // to 3.
  for (const auto& icon : context.icons) EXPECT_EQ(icon.png.substr(1, 3), "PNG");

  // The program's own table answers "/" and unknown paths with its start page.
  for (const char* path : {"/", "/api/anything"}) {
    auto served = context.assets(path);
    ASSERT_TRUE(served.ok()) << path;
    EXPECT_EQ(served.value().content_type, "text/html");
    EXPECT_NE(served.value().body.find("<html"), std::string::npos);
  }
}

// A window layer that fails or closes at once.
class FakeBackend : public shell::WebViewBackend {
 public:
  // nullopt stands for windows that open; an error is handed back when open_windows is called.
  explicit FakeBackend(std::optional<Error> error) : error_(std::move(error)) {}
  std::optional<Error> open_windows(const shell::Context&, shell::Bridge&, bool) override { return error_; }
  // Returning at once has the effect of a loop whose last window has just closed.
  void run_loop() override {}
  void launch_default(const std::string&) override {}

 private:
  std::optional<Error> error_;
};

// Builds an app around the fake backend. The result is unwrapped without a check, so this is for a
// configuration that is known to build.
shell::App build_app(std::optional<Error> error) {
  // The error is captured by copy, because the factory may run after this function's parameter is
  // gone.
  shell::Builder builder([error] { return std::make_unique<FakeBackend>(error); });
  auto app = builder.url_opener(true).command_handler(dispatch_command).build(generate_context());
  return std::move(app).value();
}

TEST(StartupDeathTest, WindowThatCannotBeCreatedEndsWith101AndTheSetupMessage) {
  // This style starts the test program anew for the child, so the child does not inherit the state
  // of threads from earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is anchored at both ends: stderr must hold this one line and nothing else.
  EXPECT_EXIT(build_app(Error{"cannot open display"}).run(), ::testing::ExitedWithCode(101),
              "^Failed to setup app: cannot open display\n$");
}

TEST(StartupDeathTest, ClosingTheLastWindowEndsWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern between the anchors demands that a normal end writes nothing to stderr.
  EXPECT_EXIT(build_app(std::nullopt).run(), ::testing::ExitedWithCode(0), "^$");
}

TEST(Startup, BuildingWithoutAWindowOrFilesFails) {
  shell::Builder builder([] { return std::make_unique<FakeBackend>(std::nullopt); });
  shell::Context context = generate_context();
  context.windows.clear();
  auto app = builder.build(std::move(context));
  ASSERT_FALSE(app.ok());
  EXPECT_EQ(app.error().message, "no window is configured");

  shell::Builder other([] { return std::make_unique<FakeBackend>(std::nullopt); });
  // The first context was moved into build, so it is filled afresh before it is used again. Its
  // window is back too, which leaves the missing files as the only difference.
  context = generate_context();
  context.assets = nullptr;
  auto without_files = other.build(std::move(context));
  ASSERT_FALSE(without_files.ok());
}

using Environment = std::map<std::string, std::string>;

// Acts like getenv: null for a variable that is not set, an empty string for one set to nothing.
// The lookup holds the map by reference and returns pointers into it, so the map must outlive
// both.
shell::EnvironmentLookup lookup_in(const Environment& env) {
  return [&env](const char* name) -> const char* {
    const auto found = env.find(name);
    return found == env.end() ? nullptr : found->second.c_str();
  };
}

TEST(ShaderCache, FolderIsTheOneMesaChooses) {
  // Each row drops or spoils the setting that would win. An empty MESA_SHADER_CACHE_DIR and a
  // relative XDG_CACHE_HOME are passed over, the latter in favour of ".cache" under HOME; with
  // nothing set there is no folder.
  const std::vector<std::pair<Environment, std::optional<std::string>>> cases = {
      {{{"MESA_SHADER_CACHE_DIR", "/m"}, {"MESA_GLSL_CACHE_DIR", "/g"}, {"XDG_CACHE_HOME", "/x"}}, "/m"},
      {{{"MESA_GLSL_CACHE_DIR", "/g"}, {"XDG_CACHE_HOME", "/x"}}, "/g"},
      {{{"MESA_SHADER_CACHE_DIR", ""}, {"XDG_CACHE_HOME", "/x"}, {"HOME", "/h"}}, "/x"},
      {{{"XDG_CACHE_HOME", "relative"}, {"HOME", "/h"}}, "/h/.cache"},
      {{}, std::nullopt},
  };
  for (const auto& [env, folder] : cases) EXPECT_EQ(shell::mesa_cache_folder(lookup_in(env)), folder);
}

TEST(ShaderCache, IsOffWhenItsFolderCannotTakeIt) {
  const std::string root = test::make_temp_dir("frerin-shader-cache");
  test::write_text(root + "/file", "x");
  constexpr auto kFull = ~0ull;  // more than any disk has free: a full one
  struct Case {
    Environment env;
    unsigned long long min_free;
    bool off;
  };
  // "/file" is a regular file, so no folder can be made below it, even when no free space is asked
  // for. In the last row no folder is known, and the answer stays false despite the impossible
  // space demand.
  const std::vector<Case> cases = {
      // The folder need not exist yet: the one above it counts.
      {{{"XDG_CACHE_HOME", root + "/not/yet"}}, 0, false},
      {{{"XDG_CACHE_HOME", root + "/not/yet"}}, kFull, true},
      {{{"XDG_CACHE_HOME", root + "/file/cache"}}, 0, true},
      // The user's own setting stands, either way.
      {{{"XDG_CACHE_HOME", root}, {"MESA_SHADER_CACHE_DISABLE", "false"}}, kFull, false},
      {{}, kFull, false},
  };
  for (const auto& c : cases) {
    // The first entry's value names the failing row; an empty map has no first entry to read,
    // hence the branch.
    EXPECT_EQ(shell::shader_cache_must_be_off(lookup_in(c.env), c.min_free), c.off)
        << (c.env.empty() ? std::string("(no folder)") : c.env.begin()->second) << " min_free " << c.min_free;
  }
  test::remove_tree(root);
}

}  // namespace
}  // namespace frerin::host
