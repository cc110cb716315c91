#include "platform/x11/x11_record_session.h"

#include "engine/clock.h"
#include "engine/input_hooks.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_server_time.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace mirvane {
namespace {

// A server timestamp and the monotonic clock read at about the same moment: the time of the
// PropertyNotify that a zero-length append to a property of a small unmapped window provokes,
// paired with the middle of the shortest of a few round trips.
std::pair<std::uint32_t, double> read_server_time(Display* display) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    attributes.override_redirect = True;
    Window window = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                  CWEventMask | CWOverrideRedirect, &attributes);
    Atom property = XInternAtom(display, "_MIRVANE_SERVER_TIME", False);
    std::uint32_t best_server_ms = 0;
    double best_monotonic = 0.0;
    double best_round_trip = -1.0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        unsigned char nothing = 0;
        double before = monotonic_now();
        XChangeProperty(display, window, property, XA_INTEGER, 8, PropModeAppend, &nothing, 0);
        XSync(display, False);
        double after = monotonic_now();
        XEvent event;
        XWindowEvent(display, window, PropertyChangeMask, &event); // queued by XSync already
        if (best_round_trip < 0.0 || after - before < best_round_trip) {
            best_round_trip = after - before;
            best_server_ms = static_cast<std::uint32_t>(event.xproperty.time);
            best_monotonic = (before + after) / 2.0;
        }
    }
    XDestroyWindow(display, window);
    XFlush(display);
    return {best_server_ms, best_monotonic};
}

XRecordRange* make_range(X11EventSet events) {
    XRecordRange* range = XRecordAllocRange();
    if (range == nullptr)
        return nullptr;
    switch (events) {
    case X11EventSet::Pointer:
        range->device_events.first = ButtonPress;
        range->device_events.last = MotionNotify;
        break;
    case X11EventSet::KeyPresses:
        range->device_events.first = KeyPress;
        range->device_events.last = KeyPress;
        break;
    case X11EventSet::Keys:
        range->device_events.first = KeyPress;
        range->device_events.last = KeyRelease;
        break;
    case X11EventSet::KeysAndPointer:
        range->device_events.first = KeyPress;
        range->device_events.last = MotionNotify;
        break;
    }
    return range;
}

std::optional<X11DeviceEvent::Kind> kind_of(int type) {
    switch (type) {
    case KeyPress:
        return X11DeviceEvent::Kind::KeyDown;
    case KeyRelease:
        return X11DeviceEvent::Kind::KeyUp;
    case ButtonPress:
        return X11DeviceEvent::Kind::ButtonDown;
    case ButtonRelease:
        return X11DeviceEvent::Kind::ButtonUp;
    case MotionNotify:
        return X11DeviceEvent::Kind::Motion;
    default:
        return std::nullopt;
    }
}

// The events between the reading thread and the delivery thread. A deque grows block by block:
// no push ever copies what is already queued, so the reading thread never stalls on it.
class EventQueue {
public:
    // Reading thread.
    void push(const X11DeviceEvent& event) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        }
        ready_.notify_one();
    }
    // Reading thread, once: no event follows.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_one();
    }
    // Delivery thread: blocks until events are queued, and takes all of them. Returns false once
    // the queue is closed and empty.
    bool take(std::deque<X11DeviceEvent>& out) {
        out.clear();
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !events_.empty() || closed_; });
        out.swap(events_);
        return !out.empty();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<X11DeviceEvent> events_; // guarded by mutex_
    bool closed_ = false;               // guarded by mutex_
};

} // namespace

struct X11RecordSession::Running {
    enum class Phase { Starting, Recording, Ended };

    Display* control = nullptr;
    Display* data = nullptr;
    XRecordContext context = 0;
    const Handler* handler = nullptr;
    std::optional<ServerTimeMap> time_map; // written before the threads start, then only by the reader
    EventQueue queue;
    std::thread reader, delivery;
    std::mutex mutex;
    std::condition_variable changed;
    Phase phase = Phase::Starting; // guarded by mutex
    bool enabled = false;          // guarded by mutex: XRecordEnableContext succeeded

    void set_phase(Phase next, bool ok) {
        {
            std::lock_guard lock(mutex);
            phase = next;
            enabled = enabled || ok;
        }
        changed.notify_all();
    }

    // Reading thread.
    void queue_event(const xEvent& event) {
        auto kind = kind_of(event.u.u.type & 0x7F);
        if (!kind)
            return;
        X11DeviceEvent out;
        out.kind = *kind;
        out.detail = event.u.u.detail;
        out.state = event.u.keyButtonPointer.state;
        out.root_x = event.u.keyButtonPointer.rootX;
        out.root_y = event.u.keyButtonPointer.rootY;
        out.time = time_map->to_monotonic(event.u.keyButtonPointer.time);
        try {
            queue.push(out);
        } catch (const std::bad_alloc&) {
            // No memory for the event: it is lost, but nothing may unwind through Xlib. The
            // recorder's list, which grows with the queue, is then as short of memory and stops
            // the recording as soon as the next event reaches it.
        }
    }

    static void intercept(XPointer closure, XRecordInterceptData* recorded) {
        auto* self = reinterpret_cast<Running*>(closure);
        if (recorded->category == XRecordStartOfData) {
            self->set_phase(Phase::Recording, true);
        } else if (recorded->category == XRecordFromServer && recorded->data_len * 4 >= sizeof(xEvent)) {
            xEvent event;
            std::memcpy(&event, recorded->data, sizeof event);
            self->queue_event(event);
        }
        XRecordFreeData(recorded);
    }

    void read() {
        Status ok = XRecordEnableContext(data, context, &Running::intercept, reinterpret_cast<XPointer>(this));
        queue.close();
        set_phase(Phase::Ended, false);
        (void)ok; // start() learns of a refusal from the missing start of data
    }

    void deliver() {
        std::deque<X11DeviceEvent> batch;
        while (queue.take(batch)) {
            for (const X11DeviceEvent& event : batch) {
                try {
                    (*handler)(event);
                } catch (...) {
                    // The event is lost; the hook runs on.
                }
            }
        }
    }

    ~Running() {
        if (context != 0 && control != nullptr)
            XRecordFreeContext(control, context);
        if (data != nullptr)
            XCloseDisplay(data);
        if (control != nullptr)
            XCloseDisplay(control);
    }
};

X11RecordSession::X11RecordSession(std::string display_name, X11EventSet events, Handler handler, Prepare prepare)
    : display_name_(std::move(display_name)), events_(events), handler_(std::move(handler)),
      prepare_(std::move(prepare)) {}

X11RecordSession::~X11RecordSession() {
    stop();
}

void X11RecordSession::start() {
    if (running_)
        return;
    XInitThreads();
    auto running = std::make_unique<Running>();
    running->handler = &handler_;
    auto open = [&]() -> Display* {
        Display* display = XOpenDisplay(display_name_.c_str());
        if (display == nullptr)
            throw HookError(display_name_.empty() ? "impossible d'ouvrir l'affichage X"
                                                  : "impossible d'ouvrir l'affichage X " + display_name_);
        install_x11_error_handlers();
        return display;
    };
    running->control = open();
    // Asked of the server first: Xlib's RECORD library would print its own complaint.
    int opcode = 0, event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XQueryExtension(running->control, "RECORD", &opcode, &event_base, &error_base) ||
        !XRecordQueryVersion(running->control, &major, &minor))
        throw HookError("l'extension RECORD n'est pas disponible sur ce serveur X");
    running->data = open();
    X11ErrorTrap trap(running->control);
    if (prepare_)
        prepare_(running->control);

    XRecordRange* range = make_range(events_);
    XRecordClientSpec clients = XRecordAllClients;
    if (range != nullptr)
        running->context = XRecordCreateContext(running->control, 0, &clients, 1, &range, 1);
    XFree(range);
    if (running->context == 0)
        throw HookError("impossible de créer le contexte d'enregistrement RECORD");
    if (auto error = trap.first_error())
        throw HookError("le serveur X a refusé de préparer l'enregistrement : " + *error);

    auto [server_ms, monotonic] = read_server_time(running->control);
    running->time_map.emplace(server_ms, monotonic);

    Running* r = running.get();
    r->delivery = std::thread([r] { r->deliver(); });
    try {
        r->reader = std::thread([r] { r->read(); });
    } catch (const std::system_error& e) {
        r->queue.close();
        r->delivery.join();
        throw HookError(std::string("impossible de démarrer le fil de lecture : ") + e.what());
    }
    bool enabled;
    {
        std::unique_lock lock(r->mutex);
        r->changed.wait(lock, [r] { return r->phase != Running::Phase::Starting; });
        enabled = r->enabled;
    }
    if (!enabled) {
        r->reader.join();
        r->delivery.join();
        throw HookError("le serveur X a refusé l'enregistrement des entrées");
    }
    running_ = std::move(running);
}

void X11RecordSession::stop() {
    if (!running_)
        return;
    XRecordDisableContext(running_->control, running_->context);
    XSync(running_->control, False);
    // The server sends the end of data after everything it recorded before the request: the
    // reader queues all of it, then closes the queue, and the delivery thread ends once empty.
    running_->reader.join();
    running_->delivery.join();
    running_.reset();
}

} // namespace mirvane
