#include "support/fake_evdev_queries.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <linux/input.h>

namespace mirvane::test {
namespace {

constexpr unsigned int kVendor = 0x4d56; // "MV"

// The codes of event type `type` the device has; for type 0 (EV_SYN), the event types themselves, as
// EVIOCGBIT(0, ...) reports them.
std::vector<int> codes_of(FakeDeviceKind kind, unsigned int type) {
    std::vector<int> codes;
    if (kind == FakeDeviceKind::Keyboard) {
        switch (type) {
        case 0:
            return {EV_SYN, EV_KEY, EV_MSC, EV_REP};
        case EV_KEY:
            // Every code below BTN_MISC is a keyboard key: letters, digits, modifiers, F1..F24, ...
            for (int code = KEY_ESC; code < BTN_MISC; ++code)
                codes.push_back(code);
            return codes;
        case EV_MSC:
            return {MSC_SCAN};
        default:
            return {};
        }
    }
    if (kind == FakeDeviceKind::Touchpad) {
        // A clickpad that reports one finger: its press is BTN_LEFT, its touches BTN_TOUCH and the
        // tool, its place ABS_X and ABS_Y.
        switch (type) {
        case 0:
            return {EV_SYN, EV_KEY, EV_ABS};
        case EV_KEY:
            return {BTN_LEFT, BTN_TOOL_FINGER, BTN_TOUCH, BTN_TOOL_DOUBLETAP};
        case EV_ABS:
            return {ABS_X, ABS_Y, ABS_PRESSURE};
        default:
            return {};
        }
    }
    if (kind == FakeDeviceKind::TabletPen) {
        // A pen: the tool near the tablet, its tip, its two buttons, its place and pressure.
        switch (type) {
        case 0:
            return {EV_SYN, EV_KEY, EV_ABS};
        case EV_KEY:
            return {BTN_TOOL_PEN, BTN_TOUCH, BTN_STYLUS, BTN_STYLUS2};
        case EV_ABS:
            return {ABS_X, ABS_Y, ABS_PRESSURE};
        default:
            return {};
        }
    }
    switch (type) {
    case 0:
        return {EV_SYN, EV_KEY, EV_REL};
    case EV_KEY:
        return {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA};
    case EV_REL:
        return {REL_X, REL_Y, REL_HWHEEL, REL_WHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES};
    default:
        return {};
    }
}

QueryAnswer bitmap(const std::vector<int>& bits, std::size_t size) {
    QueryAnswer answer{static_cast<int>(size), std::vector<char>(size, 0)};
    for (int bit : bits) {
        if (static_cast<std::size_t>(bit / 8) < size)
            answer.data[bit / 8] = static_cast<char>(answer.data[bit / 8] | (1 << (bit % 8)));
    }
    return answer;
}

// Like evdev's str_to_user: the string and its terminating zero, cut to the buffer's size.
QueryAnswer text(const std::string& value, std::size_t size) {
    QueryAnswer answer{0, std::vector<char>(size, 0)};
    std::size_t length = std::min(value.size() + 1, size);
    std::copy_n(value.c_str(), length, answer.data.begin());
    answer.result = static_cast<int>(length);
    return answer;
}

template <typename T> QueryAnswer value(const T& v, std::size_t size) {
    if (size < sizeof v)
        return {-EINVAL, {}};
    QueryAnswer answer{0, std::vector<char>(sizeof v)};
    std::memcpy(answer.data.data(), &v, sizeof v);
    return answer;
}

} // namespace

QueryAnswer answer_query(FakeDeviceKind kind, const std::string& name, unsigned int request, std::size_t out_size) {
    if (_IOC_TYPE(request) != 'E' || _IOC_DIR(request) != _IOC_READ)
        return {-ENOTTY, {}};
    unsigned int number = _IOC_NR(request);
    if (number >= 0x20 && number <= 0x20u + EV_MAX)
        return bitmap(codes_of(kind, number - 0x20), out_size);
    switch (request & ~(_IOC_SIZEMASK << _IOC_SIZESHIFT)) {
    case EVIOCGNAME(0):
        return text(name, out_size);
    case EVIOCGPHYS(0):
    case EVIOCGUNIQ(0):
        return {-ENOENT, {}};
    case EVIOCGPROP(0):
        if (kind == FakeDeviceKind::Touchpad)
            return bitmap({INPUT_PROP_POINTER, INPUT_PROP_BUTTONPAD}, out_size);
        if (kind == FakeDeviceKind::TabletPen)
            return bitmap({INPUT_PROP_POINTER}, out_size);
        return bitmap({}, out_size);
    case EVIOCGKEY(0): // every key up
    case EVIOCGLED(0):
    case EVIOCGSND(0):
    case EVIOCGSW(0):
        return bitmap({}, out_size);
    }
    if (number >= 0x40 && number < 0x40u + ABS_CNT && out_size >= sizeof(input_absinfo)) {
        // EVIOCGABS(axis): a touchpad's or a tablet's range, 0 to 1000 units of 0.1 mm (its
        // pressure, 0 to 255).
        input_absinfo info{};
        info.maximum = number - 0x40 == ABS_PRESSURE ? 255 : 1000;
        info.resolution = number - 0x40 == ABS_PRESSURE ? 0 : 10;
        return value(info, out_size);
    }
    switch (request) {
    case EVIOCGVERSION:
        return value(EV_VERSION, out_size);
    case EVIOCGID: {
        const unsigned short product = static_cast<unsigned short>(static_cast<int>(kind) + 1);
        return value(input_id{BUS_VIRTUAL, kVendor, product, 1}, out_size);
    }
    case EVIOCGREP:
        if (kind != FakeDeviceKind::Keyboard)
            return {-ENOSYS, {}};
        return value(std::array<unsigned int, 2>{250, 33}, out_size); // delay and period, ms
    }
    return {-ENOTTY, {}};
}

} // namespace mirvane::test
