#include "wayland/private_bus.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvane::test {
namespace {

std::string path_variable() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? path : "/usr/bin:/bin";
}

bool on_path(const std::string& program) {
    std::istringstream folders(path_variable());
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

} // namespace

std::string missing_programs(std::initializer_list<const char*> programs) {
    std::string missing;
    for (const char* program : programs)
        if (!on_path(program))
            missing += std::string(missing.empty() ? "" : " ") + program;
    return missing;
}

e2e::Environment private_environment(const std::string& folder) {
    const std::string home = folder + "/home", runtime = folder + "/runtime", config = folder + "/config",
                      data = folder + "/data";
    for (const std::string& dir : {home, runtime, config, data})
        if (mkdir(dir.c_str(), 0700) != 0)
            throw std::runtime_error("cannot create " + dir);
    return {"HOME=" + home,
            "XDG_RUNTIME_DIR=" + runtime,
            "XDG_CONFIG_HOME=" + config,
            "XDG_DATA_HOME=" + data,
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder + "/bus",
            "LC_ALL=C.UTF-8",
            "PATH=" + path_variable()};
}

std::unique_ptr<e2e::ChildProcess> start_private_bus(const std::string& folder, const e2e::Environment& environment) {
    const std::string socket = folder + "/bus";
    auto bus =
        std::make_unique<e2e::ChildProcess>(std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                                                     "--nopidfile", "--address=unix:path=" + socket},
                                            environment, folder + "/dbus.log");
    if (!e2e::wait_until([&] { return std::filesystem::exists(socket); }, SESSION_START_TIMEOUT))
        throw std::runtime_error("the private D-Bus session bus did not start");
    return bus;
}

void stop_in_reverse(std::vector<std::unique_ptr<e2e::ChildProcess>>& processes) {
    while (!processes.empty())
        processes.pop_back();
}

void export_environment(const e2e::Environment& environment) {
    for (const std::string& entry : environment) {
        const std::size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

} // namespace mirvane::test
