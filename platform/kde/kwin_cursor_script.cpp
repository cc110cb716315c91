#include "platform/kde/kwin_cursor_script.h"

#include "engine/clock.h"
#include "engine/input_hooks.h"
#include "platform/gnome/sd_bus_refs.h"
#include "platform/gnome/sd_bus_wait.h"

#include <systemd/sd-bus.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace mirvane {
namespace {

constexpr const char* KWIN = "org.kde.KWin";
constexpr const char* SCRIPTING_PATH = "/Scripting";
constexpr const char* SCRIPTING = "org.kde.kwin.Scripting";
constexpr const char* SCRIPT = "org.kde.kwin.Script";
// How long KWin may take to let go of an unloaded script: it deletes it on its next turn.
constexpr auto UNLOAD_TIMEOUT = std::chrono::seconds(5);

[[noreturn]] void fail_start(const std::string& what, const sd_bus_error* error = nullptr, int r = 0) {
    std::string reason = "impossible de suivre le pointeur : " + what;
    if (error != nullptr)
        reason +=
            std::string(" (") + (error->message != nullptr ? error->message : std::strerror(r < 0 ? -r : r)) + ")";
    throw HookError(reason);
}

// The script. It tells the pointer's position at once, then at each move, with the moment it saw
// it (the wall clock's milliseconds), to SERVICE (this object's connection). KWin knows nothing of the program that
// loaded it, and its Scripting interface cannot list the scripts it has: should that program end without unloading the
// script (killed), the script sees the program's connection gone from the bus (a unique name is never given again)
// within a second, and unloads itself.
constexpr const char* SCRIPT_TEXT = R"js(const service = "SERVICE";
const plugin = "PLUGIN";
function report() {
    const p = workspace.cursorPos;
    callDBus(service, "PATH", "INTERFACE", "Moved", p.x, p.y, Date.now());
}
workspace.cursorPosChanged.connect(report);
report();
const watchdog = new QTimer();
watchdog.interval = 1000;
watchdog.timeout.connect(function () {
    callDBus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner", service,
             function (present) {
                 if (!present)
                     callDBus("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", plugin);
             });
});
watchdog.start();
)js";

// SCRIPT_TEXT for the connection named `service` (bus names and the plugin's name need no quoting).
std::string script_text(const std::string& service) {
    std::string text = SCRIPT_TEXT;
    const std::pair<std::string, std::string> fill[] = {{"SERVICE", service},
                                                        {"PLUGIN", KwinCursorScript::plugin_name()},
                                                        {"INTERFACE", KwinCursorScript::INTERFACE},
                                                        {"PATH", KwinCursorScript::PATH}};
    for (const auto& [name, value] : fill)
        text.replace(text.find(name), name.size(), value);
    return text;
}

// The script in a file of this user's alone, in the runtime folder, removed when this goes.
class ScriptFile {
public:
    explicit ScriptFile(const std::string& text) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || *runtime == '\0')
            fail_start("XDG_RUNTIME_DIR n'est pas défini");
        path_ = std::string(runtime) + "/mirvane-cursor-XXXXXX.js";
        const int fd = mkstemps(path_.data(), 3); // mode 0600
        if (fd < 0)
            fail_start(std::string("le script pour KWin ne peut être écrit : ") + std::strerror(errno));
        const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        if (!written) {
            unlink(path_.c_str());
            fail_start("le script pour KWin ne peut être écrit");
        }
    }
    ~ScriptFile() { unlink(path_.c_str()); }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

bool script_loaded(sd_bus* bus) {
    MessageRef reply;
    int loaded = 0;
    if (sd_bus_call_method(bus, KWIN, SCRIPTING_PATH, SCRIPTING, "isScriptLoaded", nullptr, &reply.m, "s",
                           KwinCursorScript::plugin_name().c_str()) < 0 ||
        sd_bus_message_read(reply.m, "b", &loaded) < 0)
        return false; // KWin is gone, and its scripts with it
    return loaded != 0;
}

// Unloads the script of this process, if KWin has it, and waits (a while at most) until KWin has
// let go of it, so that its name can be loaded again.
void unload(sd_bus* bus) {
    sd_bus_call_method(bus, KWIN, SCRIPTING_PATH, SCRIPTING, "unloadScript", nullptr, nullptr, "s",
                       KwinCursorScript::plugin_name().c_str());
    const auto deadline = std::chrono::steady_clock::now() + UNLOAD_TIMEOUT;
    while (script_loaded(bus) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A number of the script's call: JavaScript's numbers reach D-Bus as integers or as doubles.
bool read_number(sd_bus_message* message, double* value) {
    char type = 0;
    if (sd_bus_message_peek_type(message, &type, nullptr) <= 0)
        return false;
    switch (type) {
    case 'i': {
        std::int32_t v = 0;
        if (sd_bus_message_read_basic(message, type, &v) < 0)
            return false;
        *value = v;
        return true;
    }
    case 'u': {
        std::uint32_t v = 0;
        if (sd_bus_message_read_basic(message, type, &v) < 0)
            return false;
        *value = v;
        return true;
    }
    case 'x': {
        std::int64_t v = 0;
        if (sd_bus_message_read_basic(message, type, &v) < 0)
            return false;
        *value = static_cast<double>(v);
        return true;
    }
    case 'd':
        return sd_bus_message_read_basic(message, type, value) >= 0 && std::isfinite(*value);
    default:
        return false;
    }
}

} // namespace

// What the bus calls on the script's thread.
struct BusCalls {
    static int message(sd_bus_message* message, void* self, sd_bus_error*) {
        if (sd_bus_message_is_method_call(message, KwinCursorScript::INTERFACE, "Moved") <= 0)
            return 0; // sd-bus answers that there is no such method
        static_cast<KwinCursorScript*>(self)->moved(message);
        return 1;
    }
    static int owner_changed(sd_bus_message* message, void* self, sd_bus_error*) {
        const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
        if (sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) < 0 || std::strcmp(name, KWIN) != 0)
            return 0;
        // A KWin that comes back has no script of this program's.
        static_cast<KwinCursorScript*>(self)->fail("KWin a quitté le bus de session");
        return 0;
    }
};

KwinCursorScript::KwinCursorScript(PositionCallback on_position, FailureCallback on_failure)
    : on_position_(std::move(on_position)), on_failure_(std::move(on_failure)) {}

KwinCursorScript::~KwinCursorScript() {
    stop();
}

std::string KwinCursorScript::plugin_name() {
    // One script per process: two programs that record at once each have their own.
    return "mirvane-cursor-" + std::to_string(getpid());
}

void KwinCursorScript::start() {
    if (thread_.joinable())
        return;
    failed_ = false;
    try {
        int r = sd_bus_open_user(&bus_);
        if (r < 0)
            fail_start("le bus de session D-Bus est injoignable", nullptr, r);
        // KWin leaving the bus (or another taking its name) ends the script: watched before the
        // owner is asked, so that no change falls between.
        r = sd_bus_add_match(bus_, &owner_match_,
                             "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                             "member='NameOwnerChanged',arg0='org.kde.KWin'",
                             BusCalls::owner_changed, this);
        if (r < 0)
            fail_start("le bus de session refuse l'abonnement", nullptr, r);
        {
            ErrorRef error;
            MessageRef reply;
            const char* owner = nullptr;
            r = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "GetNameOwner", &error.e, &reply.m, "s", KWIN);
            if (r >= 0)
                r = sd_bus_message_read(reply.m, "s", &owner);
            if (r < 0)
                fail_start("KWin n'est pas sur le bus de session", &error.e, r);
            kwin_owner_ = owner;
        }
        r = sd_bus_add_object(bus_, &object_, PATH, BusCalls::message, this);
        if (r < 0)
            fail_start("l'objet D-Bus du suivi ne peut être exporté", nullptr, r);
        const char* unique = nullptr;
        r = sd_bus_get_unique_name(bus_, &unique);
        if (r < 0)
            fail_start("le bus de session ne donne pas de nom", nullptr, r);
        bus_name_ = unique;

        // One left by an earlier process of the same number, not yet gone.
        unload(bus_);
        const ScriptFile file(script_text(unique));
        ErrorRef error;
        MessageRef reply;
        std::int32_t id = -1;
        r = sd_bus_call_method(bus_, KWIN, SCRIPTING_PATH, SCRIPTING, "loadScript", &error.e, &reply.m, "ss",
                               file.path().c_str(), plugin_name().c_str());
        if (r >= 0)
            r = sd_bus_message_read(reply.m, "i", &id);
        if (r < 0)
            fail_start("KWin ne charge pas de script", &error.e, r);
        if (id < 0)
            fail_start("KWin a refusé le script");
        // KWin reads the file and evaluates the script before it answers: the file can go then.
        ErrorRef run_error;
        r = sd_bus_call_method(bus_, KWIN, ("/Scripting/Script" + std::to_string(id)).c_str(), SCRIPT, "run",
                               &run_error.e, nullptr, "");
        if (r < 0)
            fail_start("KWin n'exécute pas le script", &run_error.e, r);
        // A script that KWin could not evaluate is answered as run, and deleted just before the
        // answer goes: it is gone once KWin takes the next call.
        if (!script_loaded(bus_))
            fail_start("KWin a refusé le script");
        wake_ = eventfd(0, EFD_CLOEXEC);
        if (wake_ < 0)
            fail_start(std::string("eventfd : ") + std::strerror(errno));
        thread_ = std::thread(&KwinCursorScript::run, this);
    } catch (...) {
        release();
        throw;
    }
}

void KwinCursorScript::stop() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        if (write(wake_, &one, sizeof one) < 0) {
            // An eventfd's counter cannot overflow from this one write.
        }
        thread_.join();
    }
    release();
}

void KwinCursorScript::release() {
    if (bus_ != nullptr && object_ != nullptr)
        unload(bus_);
    object_ = sd_bus_slot_unref(object_);
    owner_match_ = sd_bus_slot_unref(owner_match_);
    if (bus_ != nullptr)
        sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
    bus_name_.clear();
    if (wake_ >= 0)
        close(wake_);
    wake_ = -1;
}

void KwinCursorScript::run() {
    for (;;) {
        const BusWait woke = process_and_wait(bus_, wake_);
        if (woke == BusWait::Woken)
            return;
        if (woke == BusWait::Broken) {
            fail("la connexion au bus de session est rompue");
            return;
        }
    }
}

void KwinCursorScript::fail(const std::string& reason) {
    if (failed_)
        return;
    failed_ = true;
    on_failure_("le pointeur n'est plus suivi : " + reason);
}

void KwinCursorScript::moved(sd_bus_message* message) {
    // The call comes after the bus daemon has passed it on: about a tenth of a millisecond after
    // KWin's script saw the move on an idle machine, as late as the machine is busy otherwise.
    const double arrived = monotonic_now();
    const double now_on_wall =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const char* sender = sd_bus_message_get_sender(message);
    if (sender == nullptr || kwin_owner_ != sender) {
        sd_bus_reply_method_errorf(message, SD_BUS_ERROR_ACCESS_DENIED, "only KWin may tell the pointer's position");
        return;
    }
    double x = 0, y = 0, seen_on_wall = 0;
    if (!read_number(message, &x) || !read_number(message, &y) || !read_number(message, &seen_on_wall)) {
        sd_bus_reply_method_errorf(message, SD_BUS_ERROR_INVALID_ARGS, "expected three numbers");
        return;
    }
    sd_bus_reply_method_return(message, "");
    // The script's moment, whole milliseconds of the wall clock, is at most a millisecond early;
    // the arrival is the better one when the call came at once. A wall clock set anew meanwhile
    // (an age below zero, or of seconds) leaves the arrival.
    const double age = now_on_wall - seen_on_wall / 1000.0;
    const double time = age > 0.001 && age < MAX_CALL_AGE ? arrived - age + 0.001 : arrived;
    if (!failed_)
        on_position_(static_cast<std::int32_t>(std::lround(x)), static_cast<std::int32_t>(std::lround(y)), time);
}

} // namespace mirvane
