// WebDriver control of the window, compiled only into the builds that the desktop
// tests drive (FRERIN_HOST_AUTOMATION). The shipped program has none of it.
#pragma once

#include "shell.h"

#include <webkit2/webkit2.h>

namespace frerin::shell::automation {

// True when this start was asked for by a WebDriver service, which starts the
// program with "--automation" (and tells WebKit where to reach it).
bool requested();

// Lets the driver start sessions on `context`; each session is told the program's
// name and version and is handed `view`, which must have been created with
// "is-controlled-by-automation" on. `view` must outlive the context.
void enable(WebKitWebContext* context, const PackageInfo& package, WebKitWebView* view);

}  // namespace frerin::shell::automation
