#include "hooks_injector.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mirvane::test {

Injector::Injector(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
    int event_base, error_base, major, minor;
    if (display_ == nullptr)
        throw std::runtime_error("cannot open " + display_name);
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
        XCloseDisplay(display_);
        throw std::runtime_error("no XTEST on " + display_name);
    }
}

Injector::~Injector() {
    XCloseDisplay(display_);
}

void Injector::move(int x, int y) {
    XTestFakeMotionEvent(display_, 0, x, y, CurrentTime);
}

void Injector::button(unsigned number, bool down) {
    XTestFakeButtonEvent(display_, number, down, CurrentTime);
}

void Injector::click(unsigned number) {
    button(number, true);
    button(number, false);
}

void Injector::key(unsigned keycode, bool down) {
    XTestFakeKeyEvent(display_, keycode, down, CurrentTime);
}

void Injector::tap(unsigned keycode) {
    key(keycode, true);
    key(keycode, false);
}

unsigned Injector::code(unsigned long keysym) {
    return XKeysymToKeycode(display_, keysym);
}

void Injector::sync() {
    XSync(display_, False);
}

int Injector::button_count() {
    unsigned char map[256];
    return XGetPointerMapping(display_, map, sizeof map);
}

std::string keysym_name(unsigned long keysym) {
    const char* name = XKeysymToString(keysym);
    return name != nullptr ? name : std::to_string(keysym);
}

XvfbWithoutRecord::XvfbWithoutRecord() {
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        freopen("/dev/null", "w", stderr); // its complaints about busy display numbers
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-extension", "RECORD",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (c != '\n' && poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1)
        number += c;
    close(fds[0]);
    if (number.empty() || number.back() != '\n') {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("could not start Xvfb without RECORD");
    }
    number.pop_back();
    display_name_ = ":" + number;
}

XvfbWithoutRecord::~XvfbWithoutRecord() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

} // namespace mirvane::test
