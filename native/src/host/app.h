// The application: its configuration, start-up and the command handler that starts
// the relay commands for the page.
#pragma once

#include "relay.h"
#include "shell.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace frerin::host {

inline constexpr std::string_view kProductName = "frerin-desktop";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kIdentifier = "is.telva.frerin.desktop";

// The relay command a name stands for, by byte length first, then byte for byte.
std::optional<relay::Command> match_command(std::string_view name);

// The bridge's command handler: true when it took the call and started its relay
// command; it neither reads the arguments nor waits for the command.
bool dispatch_command(shell::Invocation&& invocation);

// The configuration fixed at build time, with the embedded files and icons.
shell::Context generate_context();

// Starts `task` on a new thread with an 8 MiB stack and waits for it; a test may
// replace how the thread is created.
using ThreadStarter = std::function<int(void* (*)(void*), void*, std::size_t stack_size)>;
int start_pthread(void* (*entry)(void*), void* argument, std::size_t stack_size);

// The context, or the start-up failure's message.
Result<shell::Context> build_context_on_thread(const std::function<shell::Context()>& build,
                                               const ThreadStarter& start = start_pthread);

// Start-up in its fixed order; never returns. Exit code 101 after any start-up failure,
// 0 when the window is closed.
[[noreturn]] void run();

}  // namespace frerin::host
