// What the private headless sessions of the tests (GNOME's, KDE Plasma's) are built on: home,
// runtime, configuration and data folders of their own, and a D-Bus session bus of their own, so
// that nothing of the user's session is used or touched.
#pragma once

#include "e2e/processes.h"

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace mirvane::test {

// How long a private session's programs may take to start on a loaded machine (they start in about
// a second).
constexpr std::chrono::milliseconds SESSION_START_TIMEOUT = std::chrono::seconds(30);

// The programs of `programs` that are not on PATH, separated by spaces, or "" when all are.
std::string missing_programs(std::initializer_list<const char*> programs);

// Creates the folders home, runtime, config and data under `folder` (which exists), and returns the
// environment of the session's processes: those folders, the bus at `folder`/bus (started by
// start_private_bus()), LC_ALL=C.UTF-8 and this process's PATH. Throws std::runtime_error when a
// folder cannot be created.
e2e::Environment private_environment(const std::string& folder);

// Starts the session bus at `folder`/bus, with `environment` (private_environment()'s and what the
// session adds) and its output in `folder`/dbus.log; returns once its socket is there. Throws
// std::runtime_error when it does not come up.
std::unique_ptr<e2e::ChildProcess> start_private_bus(const std::string& folder, const e2e::Environment& environment);

// Ends the session's `processes`, the last started first.
void stop_in_reverse(std::vector<std::unique_ptr<e2e::ChildProcess>>& processes);

// Points this process's environment at `environment`'s entries (for the code under test that runs
// in the test itself).
void export_environment(const e2e::Environment& environment);

} // namespace mirvane::test
