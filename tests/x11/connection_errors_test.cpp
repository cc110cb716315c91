// X protocol errors on the back end's connections: kept for the trap around the failing request,
// never the end of the process.
#include "platform/x11/x11_connection.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines None and Bool as macros.
#include <X11/Xlib.h>

namespace mirvane {
namespace {

using test::shared_xvfb;

// No client has a window of this id: mapping it fails with BadWindow.
constexpr Window NO_SUCH_WINDOW = 0x1FFFFFFF;

class Connections : public ::testing::Test {
protected:
    void SetUp() override {
        install_x11_error_handlers();
        for (Display*& d : displays_) {
            d = XOpenDisplay(shared_xvfb().display_name().c_str());
            ASSERT_NE(d, nullptr);
        }
    }
    void TearDown() override {
        for (Display* d : displays_)
            if (d != nullptr)
                XCloseDisplay(d);
    }
    Display* displays_[2] = {nullptr, nullptr};
};

TEST_F(Connections, AnErrorInsideATrapIsReportedWithItsName) {
    X11ErrorTrap trap(displays_[0]);
    XMapWindow(displays_[0], NO_SUCH_WINDOW);
    std::optional<std::string> error = trap.first_error();
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("BadWindow"), std::string::npos) << *error;
}

TEST_F(Connections, ATrapSeesOnlyItsOwnConnectionAndItsOwnTime) {
    // Before the trap: ignored, and the process goes on.
    XMapWindow(displays_[0], NO_SUCH_WINDOW);
    XSync(displays_[0], False);
    X11ErrorTrap trap(displays_[0]);
    // On another connection, even while the trap is set.
    XMapWindow(displays_[1], NO_SUCH_WINDOW);
    XSync(displays_[1], False);
    XNoOp(displays_[0]);
    EXPECT_EQ(trap.first_error(), std::nullopt);
}

TEST_F(Connections, NestedTrapsKeepTheirOwnErrors) {
    X11ErrorTrap outer(displays_[0]);
    {
        X11ErrorTrap inner(displays_[0]);
        XMapWindow(displays_[0], NO_SUCH_WINDOW);
        EXPECT_TRUE(inner.first_error().has_value());
    }
    EXPECT_EQ(outer.first_error(), std::nullopt) << "the inner trap's error belongs to it alone";
    XUnmapWindow(displays_[0], NO_SUCH_WINDOW);
    EXPECT_TRUE(outer.first_error().has_value());
}

} // namespace
} // namespace mirvane
