# The two commands a user types: `make test` and `make run`.
PRESET ?= default
JOBS ?= $(shell nproc)
BUILD_DIR = build$(if $(filter-out default,$(PRESET)),-$(PRESET))

.PHONY: test deps configure build run run-game clean

test: deps configure build
	ctest --preset $(PRESET) -j $(JOBS)

deps:
	./scripts/install-deps.sh

configure:
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

# The client against the demo service (scripts/run-demo.sh builds what it needs).
run: deps
	PRESET=$(PRESET) JOBS=$(JOBS) ./scripts/run-demo.sh

# The game window program on the demo service's game page.
run-game: deps
	PRESET=$(PRESET) JOBS=$(JOBS) ./scripts/run-game.sh

clean:
	rm -rf build build-asan build-tsan build-fuzz
