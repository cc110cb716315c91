// Where a benchmark's private GNOME session lives.
#pragma once

#include "gnome/gnome_session.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mirvane::bench {

// A new folder under /tmp for the session; empty, once it has said so, where the session's
// programs are missing (the benchmark is then skipped). Ends the process with status 1 when no
// folder can be made.
inline std::string gnome_bench_folder() {
    const std::string missing = test::PrivateGnomeSession::missing_programs();
    if (!missing.empty()) {
        std::printf("skipped: a private GNOME session needs %s\n", missing.c_str());
        return {};
    }
    char folder[] = "/tmp/mirvane-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return folder;
}

} // namespace mirvane::bench
