// The one way out of a process that must end at once, whichever thread finds that it must (the
// display gone, seen by the back end on any of its connections).
#pragma once

#include <functional>

namespace mirvane {

// At start-up, on the main thread, before any thread may take the way out: a step to run on the way
// out (letting a save finish, removing a save's new file). Steps run in the order added, on the
// thread that takes the way out, while other threads may still be blocked in calls that will never
// return: a step must not wait for them.
void add_exit_step(std::function<void()> step);

// Any thread: runs the steps, then ends the process with `status` without running destructors or
// atexit functions. A second caller, meanwhile, waits for the first to end the process.
[[noreturn]] void exit_at_once(int status);

} // namespace mirvane
