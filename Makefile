# A thin layer over CMake. `make run`, `make test` and `make package` install what is missing first
# (through sudo unless run as root).
BUILD ?= build
PACKAGE_BUILD ?= build-package
JOBS ?= 2
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# What building Mirvane and running its tests needs is one list, debian/control's Build-Depends,
# which `deps` installs with apt-get build-dep as a package build does. Besides it, what the tests
# in a private headless GNOME session need (Mutter with Xwayland, its own D-Bus bus and PipeWire,
# wev as the native Wayland client) and FUSE for the fake evdev devices, which a package build
# does without ...
GNOME_TEST_PACKAGES := dbus-daemon mutter pipewire wireplumber xwayland wev fuse3 libfuse3-dev
# KDE Plasma's Wayland back end needs libei, which Debian 12 lacks: where apt knows libei-dev, or on
# a Debian from 13 on whose package lists are not read yet, Build-Depends has it and `test-deps`
# installs what the tests in a private headless KWin session need (KWin with its plugins).
# Elsewhere the build profile pkg.mirvane.nokde leaves libei-dev out of Build-Depends, for `deps`
# and the package build alike, and the back end and its tests are left out.
KDE_TEST_PACKAGES := kwin-wayland kwin-common
HAS_LIBEI := $(shell if apt-cache show libei-dev >/dev/null 2>&1; then echo yes; \
	elif . /etc/os-release && [ "$$ID" = debian ] && [ "$${VERSION_ID:-99}" -ge 13 ]; then echo yes; fi)
NOKDE := $(if $(HAS_LIBEI),,pkg.mirvane.nokde)
PROFILES := $(if $(NOKDE),--build-profiles=$(NOKDE))
# sway's Wayland back end builds on both releases (its build dependencies are in debian/control);
# its tests need a private headless sway (with Xwayland), wev, and xhost to let root into the
# Xwayland of a sway that runs as nobody (sway refuses to run as root).
SWAY_TEST_PACKAGES := sway xwayland wev x11-xserver-utils
# ... and what checks the Debian package and runs its own tests.
PACKAGE_TOOLS := lintian appstream autopkgtest
APT_GET := $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300

.PHONY: deps test-deps package-deps build build-program run test package package-check package-test clean

# Installs the packages of the list $(1) that are missing, with apt-get's options $(2).
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		$(SUDO) apt-get update -qq && $(APT_GET) install -y -qq $(2) $$missing; \
	fi
endef

# dpkg-checkbuilddeps (dpkg-dev, from build-essential) leaves out build-essential itself.
deps:
	@if ! { dpkg-checkbuilddeps $(if $(NOKDE),-P $(NOKDE)) && dpkg-checkbuilddeps -d build-essential; } >/dev/null 2>&1; then \
		echo "Installing the build dependencies of debian/control"; \
		$(SUDO) apt-get update -qq && $(APT_GET) build-dep -y -qq $(PROFILES) ./; \
	fi

test-deps: deps
	$(call install_missing,$(GNOME_TEST_PACKAGES),--no-install-recommends)
	$(call install_missing,$(SWAY_TEST_PACKAGES),--no-install-recommends)
ifeq ($(HAS_LIBEI),yes)
	$(call install_missing,$(KDE_TEST_PACKAGES),--no-install-recommends)
endif

package-deps:
	$(call install_missing,$(PACKAGE_TOOLS))

# Everything: the program, every family of its tests and the benchmarks. What the tests need is
# installed before CMake looks for it, and CMake stops, naming what is missing, rather than leave
# a family of tests out.
build: test-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DMIRVANE_ALL_TESTS=ON \
		-DMIRVANE_WITH_KDE=$(if $(HAS_LIBEI),ON,OFF)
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
		status=$$?; $(CURDIR)/tests/tools/skip_reasons Testing/Temporary/LastTest.log; \
		$(if $(HAS_LIBEI),,echo "Not built here: the KDE Plasma 6 back end and its tests (this release has no libei)";) \
		exit $$status

# The Debian packages as a distribution builds them: the source package (debian/) made from this
# folder, less its build folders, and unpacked in $(PACKAGE_BUILD)/source; there dpkg-buildpackage
# makes it again, from nothing but what it holds, builds the program's package and runs the tests
# that need no compositor. The source package (mirvane_<version>.dsc and .tar.xz), the program's
# package (mirvane_<version>_<arch>.deb) and the .changes that lists them are left in
# $(PACKAGE_BUILD).
package: deps package-deps
	rm -rf $(PACKAGE_BUILD)
	mkdir -p $(PACKAGE_BUILD)
	cd $(PACKAGE_BUILD) && dpkg-source --build $(CURDIR) && dpkg-source --extract mirvane_*.dsc source
	rm $(PACKAGE_BUILD)/mirvane_*.dsc $(PACKAGE_BUILD)/mirvane_*.tar.*
	cd $(PACKAGE_BUILD)/source && dpkg-buildpackage --no-sign -J$(JOBS) $(PROFILES)

# The packages as a distribution checks them: lintian on the source and the program's package
# (all that the .changes lists) with no error or warning, and the AppStream metadata that the
# program's package installs valid (offline).
package-check: package
	lintian --fail-on error,warning --display-info $(PACKAGE_BUILD)/mirvane_*.changes
	rm -rf $(PACKAGE_BUILD)/contents
	dpkg-deb -x $(PACKAGE_BUILD)/mirvane_*.deb $(PACKAGE_BUILD)/contents
	appstreamcli validate --no-net $(PACKAGE_BUILD)/contents/usr/share/metainfo/*.metainfo.xml

# The installed package's own tests (debian/tests, autopkgtest): installs the package on this
# machine, with what its tests need, and runs them there.
package-test: package
	$(SUDO) autopkgtest $(PACKAGE_BUILD)/mirvane_*.changes -- null

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD)
