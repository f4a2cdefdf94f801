# The two commands of the README. Both install what is missing first (scripts/setup).
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all setup configure build test run clean

all: build

setup:
	@bash scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds from scratch and runs every test.
test: setup
	@rm -rf $(BUILD)
	@$(MAKE) --no-print-directory build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	@echo "No game runs yet: the engine program comes with the engine core."

clean:
	@rm -rf $(BUILD)
