# The two commands of the README. Both install what is missing first (scripts/setup).
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all setup configure build program test run clean

all: build

setup:
	@bash scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The engine program and what the sample needs besides its pictures (in examples/sample): its music
# and sound effect, computed at build time.
program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target vordane sample_sounds

# Builds from scratch and runs every test.
test: setup
	@rm -rf $(BUILD)
	@$(MAKE) --no-print-directory build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Plays examples/sample in a window. Without a display it plays headless instead: the game
# then ends its click waits and choices by itself, and its screenshots land in the build folder.
run: program
	@game='$(abspath examples/sample)'; program='$(abspath $(BUILD))/vordane'; \
	if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
		exec "$$program" "$$game"; \
	fi; \
	data='$(abspath $(BUILD))/sample-data'; shots="$$data/vordane-sample/shots"; \
	echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): playing the sample headless."; \
	echo "It plays itself to its end in about ten seconds, taking screenshots on the way."; \
	rm -rf "$$shots"; \
	XDG_DATA_HOME="$$data" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 "$$program" "$$game"; \
	status=$$?; \
	if [ $$status -ne 0 ]; then echo "The sample did not finish (exit status $$status)." >&2; exit $$status; fi; \
	echo "Finished. The screenshots it took are in $$shots:"; \
	ls -1 "$$shots"

clean:
	@rm -rf $(BUILD)
