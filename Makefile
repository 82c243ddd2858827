# make run   install what is missing, build, start the local service and open the window on it
#            (make run USER=alice: signed in as that demo user; make run FRESH=1: forget the
#            service's kept state and the window's kept profile first)
# make test  install what is missing, build, run every test (and the sanitizer build's unit tests)
# make bench build and run every benchmark
# make package  build a Debian package of the window program (build/tessary_*.deb)
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-asan bench package clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# USER=alice signs that demo user in before the window opens. Only a USER given to make counts: the
# environment's USER is the login name.
run: build
	@SIGN_IN="$(if $(filter command line,$(origin USER)),$(USER))" FRESH="$(FRESH)" tools/run.sh $(BUILD)

test:
	@CMAKE_FLAGS="$(CMAKE_FLAGS)" tools/test.sh $(BUILD) $(ASAN_BUILD) $(JOBS)

bench: build
	@tools/bench.sh $(BUILD)

package: build
	@cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
