// Loading the process-wide configuration file, once.
#pragma once

#include "model/config.h"

namespace quillet::config {

/// The process-wide configuration. The first call (or group of concurrent first calls) reads,
/// and if missing creates, $XDG_CONFIG_HOME/quillet-workspace/config.toml; later calls return
/// the stored value at once. Thread-safe; the result is never changed afterwards.
const Config &load();

} // namespace quillet::config
