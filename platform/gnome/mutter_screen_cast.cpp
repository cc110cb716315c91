#include "platform/gnome/mutter_screen_cast.h"

#include "platform/gnome/sd_bus_refs.h"

#include <cstring>
#include <utility>

namespace mirvane {
namespace {

constexpr const char* SCREEN_CAST = "org.gnome.Mutter.ScreenCast";
constexpr const char* SCREEN_CAST_SESSION = "org.gnome.Mutter.ScreenCast.Session";
constexpr const char* SCREEN_CAST_STREAM = "org.gnome.Mutter.ScreenCast.Stream";
constexpr const char* DISPLAY_CONFIG = "org.gnome.Mutter.DisplayConfig";
constexpr const char* DISPLAY_CONFIG_PATH = "/org/gnome/Mutter/DisplayConfig";
// DisplayConfig's "layout-mode": monitors laid out in logical pixels (scaled) or in physical ones.
constexpr std::uint32_t LOGICAL_LAYOUT = 1;

[[noreturn]] void fail(const std::string& what, const sd_bus_error& error, int r) {
    throw ScreenCastError(what + " : " + (error.message != nullptr ? error.message : std::strerror(r < 0 ? -r : r)));
}

// What Mutter's display configuration says of each logical monitor: its first monitor's connector
// (the one a stream records) and the number of stream pixels per logical pixel.
struct LogicalMonitor {
    std::string connector;
    double scale = 1.0;
};

int read_logical_monitors(sd_bus_message* m, std::vector<LogicalMonitor>& out) {
    std::uint32_t serial = 0;
    int r = sd_bus_message_read(m, "u", &serial);
    if (r >= 0)
        r = sd_bus_message_skip(m, "a((ssss)a(siiddada{sv})a{sv})");
    if (r >= 0)
        r = sd_bus_message_enter_container(m, 'a', "(iiduba(ssss)a{sv})");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'r', "iiduba(ssss)a{sv}")) > 0) {
        std::int32_t x = 0, y = 0;
        double scale = 1.0;
        std::uint32_t transform = 0;
        int primary = 0;
        LogicalMonitor monitor;
        r = sd_bus_message_read(m, "iidub", &x, &y, &scale, &transform, &primary);
        if (r >= 0)
            r = sd_bus_message_enter_container(m, 'a', "(ssss)");
        const char *connector = nullptr, *vendor = nullptr, *product = nullptr, *serial_number = nullptr;
        while (r >= 0 && (r = sd_bus_message_read(m, "(ssss)", &connector, &vendor, &product, &serial_number)) > 0)
            if (monitor.connector.empty())
                monitor.connector = connector;
        if (r >= 0)
            r = sd_bus_message_exit_container(m);
        if (r >= 0)
            r = sd_bus_message_skip(m, "a{sv}");
        if (r >= 0)
            r = sd_bus_message_exit_container(m);
        monitor.scale = scale;
        if (!monitor.connector.empty())
            out.push_back(monitor);
    }
    if (r >= 0)
        r = sd_bus_message_exit_container(m);
    // The layout mode, among the properties: scales apply to streams of a logical layout only.
    std::uint32_t layout_mode = LOGICAL_LAYOUT;
    if (r >= 0)
        r = sd_bus_message_enter_container(m, 'a', "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        r = sd_bus_message_read(m, "s", &key);
        if (r >= 0 && std::strcmp(key, "layout-mode") == 0)
            r = sd_bus_message_read(m, "v", "u", &layout_mode);
        else if (r >= 0)
            r = sd_bus_message_skip(m, "v");
        if (r >= 0)
            r = sd_bus_message_exit_container(m);
    }
    if (r >= 0 && layout_mode != LOGICAL_LAYOUT)
        for (LogicalMonitor& monitor : out)
            monitor.scale = 1.0;
    return r;
}

// A stream's "position" and "size" parameters: the monitor's place in the layout.
int read_stream_area(sd_bus_message* m, MonitorStream& stream) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        r = sd_bus_message_read(m, "s", &key);
        if (r >= 0 && std::strcmp(key, "position") == 0)
            r = sd_bus_message_read(m, "v", "(ii)", &stream.x, &stream.y);
        else if (r >= 0 && std::strcmp(key, "size") == 0)
            r = sd_bus_message_read(m, "v", "(ii)", &stream.width, &stream.height);
        else if (r >= 0)
            r = sd_bus_message_skip(m, "v");
        if (r >= 0)
            r = sd_bus_message_exit_container(m);
    }
    return r;
}

} // namespace

std::vector<MonitorStream> record_monitors(sd_bus* bus, const std::string& session, CastCursor cursor) {
    std::vector<LogicalMonitor> monitors;
    {
        ErrorRef error;
        MessageRef state;
        int r = sd_bus_call_method(bus, DISPLAY_CONFIG, DISPLAY_CONFIG_PATH, DISPLAY_CONFIG, "GetCurrentState",
                                   &error.e, &state.m, "");
        if (r >= 0)
            r = read_logical_monitors(state.m, monitors);
        // Without the display configuration, the primary monitor ("") alone, unscaled.
        if (r < 0 || monitors.empty())
            monitors = {LogicalMonitor{"", 1.0}};
    }
    std::vector<MonitorStream> streams;
    for (const LogicalMonitor& monitor : monitors) {
        ErrorRef error;
        MessageRef reply;
        int r = sd_bus_call_method(bus, SCREEN_CAST, session.c_str(), SCREEN_CAST_SESSION, "RecordMonitor", &error.e,
                                   &reply.m, "sa{sv}", monitor.connector.c_str(), 1, "cursor-mode", "u",
                                   static_cast<std::uint32_t>(cursor));
        const char* path = nullptr;
        if (r >= 0)
            r = sd_bus_message_read(reply.m, "o", &path);
        if (r < 0)
            fail("GNOME n'a pas ouvert le partage de l'écran " + monitor.connector, error.e, r);
        MonitorStream stream;
        stream.path = path;
        stream.scale = monitor.scale;
        MessageRef parameters;
        r = sd_bus_get_property(bus, SCREEN_CAST, stream.path.c_str(), SCREEN_CAST_STREAM, "Parameters", &error.e,
                                &parameters.m, "a{sv}");
        if (r >= 0)
            r = read_stream_area(parameters.m, stream);
        if (r < 0)
            fail("GNOME n'a pas donné la place de l'écran " + monitor.connector, error.e, r);
        streams.push_back(std::move(stream));
    }
    return streams;
}

} // namespace mirvane
