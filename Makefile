# A thin layer over CMake. `make run` and `make test` install what is missing first.
BUILD ?= build
JOBS ?= 2
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Debian 12 packages for building, running and testing.
PACKAGES := cmake g++ make pkg-config python3 \
	qt6-base-dev qt6-translations-l10n libx11-dev libxtst-dev libxkbcommon-dev \
	fonts-urw-base35 fonts-noto-color-emoji \
	libgtest-dev libgmock-dev xvfb xdotool x11-utils x11-xkb-utils \
	weston qt6-wayland

.PHONY: deps build build-program run test package clean

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		$(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

# Everything: the program, its tests and the benchmarks.
build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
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
test: build
	cd $(BUILD) && env -u DISPLAY -u WAYLAND_DISPLAY ctest --output-on-failure --timeout 300 -j$(JOBS)

# A Debian package of the program (build/mirvane_*.deb), with its dependencies declared.
package: build-program
	@dpkg-query -W -f='$${Status}\n' dpkg-dev 2>/dev/null | grep -q 'ok installed' || \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq dpkg-dev file
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
