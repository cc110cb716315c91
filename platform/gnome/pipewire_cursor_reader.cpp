#include "platform/gnome/pipewire_cursor_reader.h"
#include "platform/gnome/reply_timeout.h"

#include "engine/clock.h"
#include "engine/input_hooks.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

namespace mirvane {
namespace {

// The most frames a second asked of Mutter. Mutter records a frame whenever the pointer moves or
// the screen changes, at most this often; a move within the interval waits for the next frame, in
// which the last position of the interval is sent. Where the pointer is drawn by the compositor
// (no hardware cursor: headless or virtual monitors), each move repaints the screen and Mutter
// copies the whole frame into the buffer, about 15 ms of its CPU at 1280 x 720 without a GPU; with a
// hardware cursor a move costs a metadata-only buffer. 30 halves the worst case of 60 and still
// samples a moving pointer every 33 ms.
constexpr int MAX_FRAME_RATE = 30;
constexpr std::int64_t START_TIMEOUT_NS = std::chrono::nanoseconds(GNOME_STREAM_TIMEOUT).count();

// A cursor metadata block with room for a `width` x `height` image, as Mutter lays it out: Mutter
// writes the pointer's image (up to 384 x 384) after the position whenever the image changes.
constexpr std::int32_t cursor_meta_size(std::int32_t width, std::int32_t height) {
    return static_cast<std::int32_t>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + width * height * 4;
}

[[noreturn]] void fail(const std::string& reason) {
    throw HookError("impossible de suivre le pointeur : " + reason);
}

void init_pipewire() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

class LoopLock {
public:
    explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~LoopLock() { pw_thread_loop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pw_thread_loop* loop_;
};

} // namespace

struct PipeWireCursorReader::Stream {
    PipeWireCursorReader* reader = nullptr;
    MonitorStream monitor;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;
    std::string error; // PipeWire's reason, once in PW_STREAM_STATE_ERROR

    static void on_state_changed(void* data, pw_stream_state, pw_stream_state state, const char* error) {
        auto* self = static_cast<Stream*>(data);
        self->state = state;
        if (state == PW_STREAM_STATE_ERROR)
            self->error = error != nullptr ? error : "";
        if (self->reader->streaming_ && (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED))
            self->reader->fail_once("le partage d'écran de GNOME a cessé de suivre le pointeur" +
                                    (self->error.empty() ? std::string() : " (" + self->error + ")"));
        pw_thread_loop_signal(self->reader->loop_, false);
    }

    // Once the format is chosen: the metadata wanted in each buffer.
    static void on_param_changed(void* data, std::uint32_t id, const spa_pod* format) {
        auto* self = static_cast<Stream*>(data);
        if (format == nullptr || id != SPA_PARAM_Format)
            return;
        std::uint8_t buffer[512];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod* params[2];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
            SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
        // A range that holds Mutter's size: a block too small for its image is not negotiated at all.
        params[1] = static_cast<const spa_pod*>(
            spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                                       SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
                                       SPA_POD_CHOICE_RANGE_Int(cursor_meta_size(384, 384), cursor_meta_size(1, 1),
                                                                cursor_meta_size(1024, 1024))));
        pw_stream_update_params(self->stream, params, 2);
    }

    // Reads each buffer's metadata and gives the buffer back at once. Without
    // PW_STREAM_FLAG_MAP_BUFFERS the frame itself is never mapped: the metadata lives apart from it.
    static void on_process(void* data) {
        auto* self = static_cast<Stream*>(data);
        while (pw_buffer* b = pw_stream_dequeue_buffer(self->stream)) {
            self->read(*b->buffer);
            pw_stream_queue_buffer(self->stream, b);
        }
    }

    void read(spa_buffer& buffer) {
        auto* header =
            static_cast<spa_meta_header*>(spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
        // A buffer Mutter could not fill keeps the metadata of its previous use.
        if (header != nullptr && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) != 0)
            return;
        auto* cursor =
            static_cast<spa_meta_cursor*>(spa_buffer_find_meta_data(&buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
        // id 0: the pointer is hidden, or on another monitor.
        if (cursor == nullptr || cursor->id == 0)
            return;
        // Stream pixels from the monitor's corner, scaled by the monitor's scale.
        const std::int32_t x = monitor.x + static_cast<std::int32_t>(std::lround(cursor->position.x / monitor.scale));
        const std::int32_t y = monitor.y + static_cast<std::int32_t>(std::lround(cursor->position.y / monitor.scale));
        // Near an edge, a monitor also reports a pointer whose image overlaps it from next door.
        if (x < monitor.x || x >= monitor.x + monitor.width || y < monitor.y || y >= monitor.y + monitor.height)
            return;
        // Mutter stamps a frame with g_get_monotonic_time(): CLOCK_MONOTONIC, as monotonic_now().
        const double time = header != nullptr && header->pts > 0 ? static_cast<double>(header->pts) / SPA_NSEC_PER_SEC
                                                                 : monotonic_now();
        reader->report(x, y, time);
    }
};

namespace {

pw_stream_events stream_events() {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = PipeWireCursorReader::Stream::on_state_changed;
    events.param_changed = PipeWireCursorReader::Stream::on_param_changed;
    events.process = PipeWireCursorReader::Stream::on_process;
    return events;
}

const pw_stream_events STREAM_EVENTS = stream_events();

} // namespace

PipeWireCursorReader::PipeWireCursorReader(const std::vector<CursorNode>& nodes, PositionCallback on_position,
                                           FailureCallback on_failure)
    : on_position_(std::move(on_position)), on_failure_(std::move(on_failure)) {
    init_pipewire();
    try {
        connect(nodes);
        wait_until_streaming();
        LoopLock lock(loop_);
        streaming_ = true;
    } catch (...) {
        close();
        throw;
    }
}

PipeWireCursorReader::~PipeWireCursorReader() {
    close();
}

void PipeWireCursorReader::connect(const std::vector<CursorNode>& nodes) {
    loop_ = pw_thread_loop_new("mirvane-cursor", nullptr);
    if (loop_ == nullptr)
        fail(std::string("PipeWire ne démarre pas : ") + std::strerror(errno));
    if (pw_thread_loop_start(loop_) < 0)
        fail("le fil de PipeWire ne démarre pas");
    LoopLock lock(loop_);
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (context_ == nullptr)
        fail(std::string("PipeWire ne démarre pas : ") + std::strerror(errno));
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_ == nullptr)
        fail(std::string("PipeWire ne répond pas : ") + std::strerror(errno));
    static const pw_core_events core_events = [] {
        pw_core_events events{};
        events.version = PW_VERSION_CORE_EVENTS;
        events.error = on_core_error;
        return events;
    }();
    core_listener_ = std::make_unique<spa_hook>();
    pw_core_add_listener(core_, core_listener_.get(), &core_events, this);

    // Any size and format Mutter offers (it offers BGRx), at most MAX_FRAME_RATE frames a second.
    spa_rectangle size{1280, 720}, min_size{1, 1}, max_size{16384, 16384};
    spa_fraction no_rate{0, 1}, max_rate{MAX_FRAME_RATE, 1}, min_rate{1, 1};
    for (const CursorNode& node : nodes) {
        auto stream = std::make_unique<Stream>();
        stream->reader = this;
        stream->monitor = node.monitor;
        stream->stream = pw_stream_new(core_, "mirvane-cursor",
                                       pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                         PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (stream->stream == nullptr)
            fail(std::string("PipeWire n'ouvre pas de flux : ") + std::strerror(errno));
        pw_stream_add_listener(stream->stream, &stream->listener, &STREAM_EVENTS, stream.get());
        streams_.push_back(std::move(stream));

        std::uint8_t buffer[512];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                   SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &min_size, &max_size),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&no_rate), SPA_FORMAT_VIDEO_maxFramerate,
            SPA_POD_CHOICE_RANGE_Fraction(&max_rate, &min_rate, &max_rate)));
        // 0.3.65 still takes the node's id as the target; PW_KEY_TARGET_OBJECT wants its serial.
        const int r = pw_stream_connect(streams_.back()->stream, PW_DIRECTION_INPUT, node.node_id,
                                        PW_STREAM_FLAG_AUTOCONNECT, &format, 1);
        if (r < 0)
            fail("le flux du partage d'écran ne s'ouvre pas : " + std::string(std::strerror(-r)));
    }
}

void PipeWireCursorReader::wait_until_streaming() {
    LoopLock lock(loop_);
    timespec deadline{};
    pw_thread_loop_get_time(loop_, &deadline, START_TIMEOUT_NS);
    for (;;) {
        bool all = true;
        for (const auto& stream : streams_) {
            if (stream->state == PW_STREAM_STATE_ERROR)
                fail("le flux du partage d'écran a échoué : " + stream->error);
            all = all && stream->state == PW_STREAM_STATE_STREAMING;
        }
        if (all)
            return;
        if (pw_thread_loop_timed_wait_full(loop_, &deadline) == -ETIMEDOUT)
            fail("le flux du partage d'écran ne démarre pas");
    }
}

void PipeWireCursorReader::report(std::int32_t x, std::int32_t y, double time) {
    if (last_ == std::pair{x, y})
        return;
    last_ = std::pair{x, y};
    on_position_(x, y, time);
}

void PipeWireCursorReader::fail_once(const std::string& reason) {
    if (failed_)
        return;
    failed_ = true;
    streaming_ = false;
    if (on_failure_)
        on_failure_(reason);
}

// An error of the connection itself (PipeWire ended: EPIPE) ends every stream.
void PipeWireCursorReader::on_core_error(void* data, std::uint32_t id, int, int res, const char* message) {
    auto* self = static_cast<PipeWireCursorReader*>(data);
    if (id == PW_ID_CORE && self->streaming_)
        self->fail_once(std::string("PipeWire ne répond plus (") +
                        (message != nullptr ? message : std::strerror(-res)) + ")");
    pw_thread_loop_signal(self->loop_, false);
}

void PipeWireCursorReader::close() {
    if (loop_ == nullptr)
        return;
    {
        // Callbacks run on the loop's thread with the lock held: none runs once the streams are gone.
        LoopLock lock(loop_);
        streaming_ = false;
        for (const auto& stream : streams_)
            if (stream->stream != nullptr)
                pw_stream_destroy(stream->stream);
        streams_.clear();
    }
    pw_thread_loop_stop(loop_);
    if (core_ != nullptr)
        pw_core_disconnect(core_);
    if (context_ != nullptr)
        pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
    core_ = nullptr;
    context_ = nullptr;
    loop_ = nullptr;
}

} // namespace mirvane
