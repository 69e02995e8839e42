/*
 * Starts the desktop program: it builds the shell's context on a thread with a large stack, hands
 * it to the builder and runs the resulting app. `run` sets the order. build_context_on_thread
 * sends a ContextJob through the thread starter to build_context_entry, which calls the build
 * function and leaves the context in the job for the waiting caller. The context also carries a
 * callback that looks up and unpacks front-end files when asked.
 */
#include "app.h"

#include "asset_server.h"
#include "embedded_files.h"
#ifdef FRERIN_HOST_TEST_BUILD
#include "test_options.h"
#endif

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <utility>

namespace frerin::host {

const EmbeddedTable& embedded_icons();

namespace {

// The error text in build_context_on_thread spells this size out, so change both together.
constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

// Lives on the stack of the thread that waits, so a starter must not return before the entry
// function has finished. An empty `context` afterwards means that the build threw.
struct ContextJob {
  const std::function<shell::Context()>* build;
  std::optional<shell::Context> context;
};

void* build_context_entry(void* argument) {
  auto* job = static_cast<ContextJob*>(argument);
  pthread_setname_np(pthread_self(), "context-build");
  // An exception leaving a thread's entry function would terminate the process, so it is turned
  // into an empty context that the caller can report.
  try {
    job->context = (*job->build)();
  } catch (...) {
    job->context.reset();
  }
  return nullptr;
}

[[noreturn]] void fail_startup(const std::string& message) {
  std::cerr << message << std::endl;
  std::exit(101);
}

}  // namespace

shell::Context generate_context() {
  shell::Context context;
  context.package = {std::string(kProductName), std::string(kVersion),
                     "Frerin Desktop weather and atmosphere application", "Frerin Desktop contributors"};
  context.identifier = std::string(kIdentifier);
  shell::WindowConfig main;
  main.label = "main";
  main.title = "frerin-desktop";
  main.start_page = "index.html";
  main.width = 800;
  main.height = 600;
  main.resizable = true;
  main.zoom_hotkeys = false;
  context.windows.push_back(std::move(main));
  for (const EmbeddedFile& icon : embedded_icons().files()) {
    // An icon that fails to unpack is left out, and start-up goes on without it.
    auto png = brotli_decompress(icon.bytes);
    if (png.ok()) context.icons.push_back({std::move(png).value()});
  }
  // Captures nothing, so it stays valid after this function returns.
  context.assets = [](std::string_view path) -> Result<shell::ServedFile> {
    auto served = serve_asset(embedded_dist(), path);
    if (!served.ok()) return std::move(served).error();
    ServedAsset& asset = served.value();
    return shell::ServedFile{std::move(asset.content_type), std::move(asset.body)};
  };
#ifdef FRERIN_HOST_TEST_BUILD
  // The page learns where the test's services are, as the relay does.
  if (const auto& origin = test_options::service_origin().origin) context.test_page_script = test_options::page_script(*origin);
#endif
  return context;
}

int start_pthread(void* (*entry)(void*), void* argument, std::size_t stack_size) {
  pthread_attr_t attributes;
  // The pthread calls return their error number directly and do not set errno, so `rc` is passed
  // on as it is.
  if (int rc = pthread_attr_init(&attributes); rc != 0) return rc;
  int rc = pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attributes, entry, argument);
  pthread_attr_destroy(&attributes);
  if (rc != 0) return rc;
  // Joining makes the thread's writes to the job visible to the caller.
  return pthread_join(thread, nullptr);
}

Result<shell::Context> build_context_on_thread(const std::function<shell::Context()>& build,
                                               const ThreadStarter& start) {
  ContextJob job{&build, std::nullopt};
  // On Linux, an `rc` of 11 ends the message with "Resource temporarily unavailable (os error
  // 11)".
  if (int rc = start(build_context_entry, &job, kContextStackSize); rc != 0) {
    return Error{std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc) +
                          " (os error " + std::to_string(rc) + ")"};
  }
  if (!job.context) return Error{"the generated application context panicked during creation"};
  return std::move(*job.context);
}

void run() {
#ifdef FRERIN_HOST_TEST_BUILD
  if (const auto& given = test_options::service_origin(); !given.error.empty()) fail_startup(given.error);
#endif
  shell::Builder builder;
  builder.url_opener(true);
  builder.command_handler(dispatch_command);

  auto context = build_context_on_thread(generate_context);
  if (!context.ok()) fail_startup(context.error().message);

  auto app = builder.build(std::move(context).value());
  if (!app.ok()) fail_startup("error while running the application: " + app.error().message);
  app.value().run();
}

}  // namespace frerin::host
