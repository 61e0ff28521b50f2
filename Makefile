# Thin wrapper over CMake: `make`, `make run ARGS=path`, `make test`.

BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

# Every Debian package that building and testing need.
PACKAGES = g++ cmake make pkg-config libncurses-dev libgtest-dev libvterm-dev

# The benchmarks also need valgrind; `make bench` installs it the same way.
BENCH_PACKAGES = valgrind

.PHONY: all run test bench deps clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: all
	./$(BUILD)/dirpad $(ARGS)

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	  else \
	    echo "missing packages; run: sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

test: deps
	cmake -S . -B $(BUILD)-debug -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(BUILD)-debug -j $(JOBS)
	cd $(BUILD)-debug && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDIRPAD_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	$(MAKE) deps PACKAGES="$(PACKAGES) $(BENCH_PACKAGES)"
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DDIRPAD_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	./$(BUILD)-bench/bench/startup_bench

clean:
	rm -rf $(BUILD) $(BUILD)-debug $(ASAN_BUILD) $(BUILD)-bench
