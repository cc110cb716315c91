# A thin layer over CMake. `make run`, `make test` and `make package` install what is missing first
# (through sudo unless run as root).
BUILD ?= build
PACKAGE_BUILD ?= build-package
JOBS ?= 2
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Packages for building, running and testing, by the names that Debian 12 and Debian 13 both have.
PACKAGES := cmake g++ make pkg-config python3 \
	qt6-base-dev qt6-translations-l10n libx11-dev libxtst-dev libxkbcommon-dev libsystemd-dev libpipewire-0.3-dev \
	libevdev-dev libxkbcommon-x11-dev libx11-xcb-dev \
	fonts-urw-base35 fonts-noto-color-emoji \
	libgtest-dev libgmock-dev xvfb xdotool x11-utils x11-xkb-utils \
	weston qt6-wayland
# ... for the tests in a private headless GNOME session (Mutter with Xwayland, its own D-Bus bus and
# PipeWire, wev as the native Wayland client), and FUSE for the fake evdev devices ...
GNOME_TEST_PACKAGES := dbus-daemon mutter pipewire wireplumber xwayland wev fuse3 libfuse3-dev
# ... and for making the Debian package and checking it.
PACKAGE_TOOLS := dpkg-dev file gzip lintian appstream

.PHONY: deps test-deps package-deps build build-program run test package package-check clean

# Installs the packages of the list $(1) that are missing, with apt-get's options $(2).
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		$(SUDO) apt-get update -qq && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq $(2) $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

test-deps: deps
	$(call install_missing,$(GNOME_TEST_PACKAGES),--no-install-recommends)

package-deps:
	$(call install_missing,$(PACKAGE_TOOLS))

# Everything: the program, every family of its tests and the benchmarks. What the tests need is
# installed before CMake looks for it, and CMake stops, naming what is missing, rather than leave
# a family of tests out.
build: test-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DMIRVANE_ALL_TESTS=ON
	cmake --build $(BUILD) -j$(JOBS)

# The program alone.
build-program: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j$(JOBS) --target mirvane

run: build-program
	@if [ -z "$$DISPLAY" ]; then \
		echo "Mirvane needs an X11 display: DISPLAY is not set. Start it from a desktop session."; exit 1; fi
	./$(BUILD)/mirvane

# Every test runs on its own private Xvfb or offscreen; the user's display is never touched.
# A test that cannot run here says why as a skip, listed after ctest's summary.
test: build
	cd $(BUILD) && env -u DISPLAY -u WAYLAND_DISPLAY ctest --output-on-failure --timeout 300 -j$(JOBS); \
		status=$$?; $(CURDIR)/tests/tools/skip_reasons Testing/Temporary/LastTest.log; exit $$status

# A Debian package of the program ($(PACKAGE_BUILD)/mirvane_*.deb), with its dependencies declared,
# built in a folder of its own with the compiler and linker flags that Debian builds packages with
# (hardening included), so that the other builds are unaffected.
DEB_FLAGS := DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package: deps package-deps
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
		-DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)"
	cmake --build $(PACKAGE_BUILD) -j$(JOBS)
	rm -f $(PACKAGE_BUILD)/mirvane_*.deb
	cd $(PACKAGE_BUILD) && cpack -G DEB

# The package as a distribution would check it: lintian with no error or warning, and the AppStream
# metadata that it installs valid (offline).
package-check: package
	lintian --fail-on error,warning --display-info $(PACKAGE_BUILD)/mirvane_*.deb
	rm -rf $(PACKAGE_BUILD)/contents
	dpkg-deb -x $(PACKAGE_BUILD)/mirvane_*.deb $(PACKAGE_BUILD)/contents
	appstreamcli validate --no-net $(PACKAGE_BUILD)/contents/usr/share/metainfo/*.metainfo.xml

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD)
