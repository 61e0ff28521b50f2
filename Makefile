# Thin wrapper over CMake: `make`, `make run ARGS=path`, `make test`, and
# `make install` / `make uninstall` (PREFIX, DESTDIR), `make package`, `make bench`,
# `make memcheck` and `make fuzz` (for FUZZ_SECONDS a target).

BUILD ?= build
ASAN_BUILD ?= build-asan
PKG_BUILD ?= build-pkg
FUZZ_BUILD ?= build-fuzz
# make test keeps each stage's output here and prints only its summary.
LOGS ?= $(BUILD)-logs
# make fuzz runs each target this long; make test runs this many inputs from seed 1.
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= 4000
FUZZ_TARGETS = editor_keys_fuzz save_prompt_fuzz path_edits_fuzz view_lines_fuzz view_search_fuzz browser_keys_fuzz
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

# dpkg's tools (ldconfig, start-stop-daemon) live in the sbin directories,
# which a user's PATH may lack; the package stage needs them found.
SBIN_DIRS = /usr/local/sbin /usr/sbin /sbin
NOTHING :=
SPACE := $(NOTHING) $(NOTHING)
export PATH := $(PATH)$(subst $(SPACE),,$(foreach d,$(SBIN_DIRS),$(if $(findstring :$(d):,:$(PATH):),,:$(d))))

# The version is written once, in CMakeLists.txt.
VERSION = $(shell sed -n 's/^project(dirpad VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
DEB = dist/dirpad_$(VERSION)_$(shell dpkg --print-architecture).deb

# What building the program alone needs: `make` and `make run` check these.
BUILD_PACKAGES = g++ cmake make pkg-config libncurses-dev libutf8proc-dev
# Every Debian package that building and testing need (ncurses-bin for tic,
# util-linux for setpriv, mount and e2fsprogs for the small file systems of
# the save tests: all essential, listed because the tests run them; libfuse3-dev
# and fuse3 for the tests' own FUSE file system; libutf8proc-dev for the
# Unicode properties behind the escaping of names).
PACKAGES = g++ cmake make pkg-config clang-format libncurses-dev libutf8proc-dev ncurses-bin \
           util-linux mount e2fsprogs libfuse3-dev fuse3 \
           libgtest-dev libvterm-dev build-essential debhelper dpkg-dev lintian man-db groff \
           clang libclang-rt-14-dev libbenchmark-dev valgrind
# The peers the benchmarks measure dirpad against.
BENCH_PACKAGES = less nano vim
# What building and checking the Debian package needs.
PACKAGE_TOOLS = build-essential cmake pkg-config libncurses-dev libutf8proc-dev debhelper dpkg-dev lintian

# Installs those of the given packages that are missing when run as root
# (one apt-get update, and nothing at all when none is missing); otherwise
# prints the line to run: with sudo where the system has it, else with su
# (a minimal Debian has no sudo).
define ensure-packages
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	  else \
	    install="apt-get update && apt-get install -y$$missing"; \
	    if command -v sudo >/dev/null 2>&1; then \
	      echo "missing packages; run: sudo sh -c '$$install'"; \
	    else \
	      echo "missing packages; run: su -c '$$install'"; \
	    fi; exit 1; \
	  fi; \
	fi
endef

.PHONY: all run test test-debug test-asan test-release-gcc test-release-clang memcheck bench deps \
        build-deps install uninstall package package-deps package-check clean fuzz fuzz-build fuzz-check

# Optimised build of the program alone, for use; `make test` keeps its own
# debug builds with the tests.
all: build-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DDIRPAD_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

# ARGS is one path, passed as one argument (spaces and all) when it is set.
run: all
	./$(BUILD)/dirpad $(if $(ARGS),'$(subst ','\'',$(ARGS))')

deps:
	$(call ensure-packages,$(PACKAGES))

build-deps:
	$(call ensure-packages,$(BUILD_PACKAGES))

# Every check, one stage after another, each with its output in $(LOGS)/;
# it ends with one line a stage and the count of tests, and when a stage
# fails, with the end of that stage's log.
STAGE = sh tests/stage.sh $(LOGS)
SUBMAKE = $(MAKE) --no-print-directory
test:
	@rm -rf $(LOGS)
	@$(STAGE) packages $(SUBMAKE) deps
	@$(STAGE) debug $(SUBMAKE) test-debug
	@$(STAGE) memcheck $(SUBMAKE) memcheck
	@$(STAGE) asan $(SUBMAKE) test-asan
	@$(STAGE) release-gcc $(SUBMAKE) test-release-gcc
	@$(STAGE) release-clang $(SUBMAKE) test-release-clang
	@$(STAGE) fuzz $(SUBMAKE) fuzz-check
	@$(STAGE) package $(SUBMAKE) package-check
	@$(STAGE) install sh tests/pkg/check-install.sh
	@$(STAGE) --summary

# The project's own checks treat warnings as errors; a plain CMake build
# does not, so that a newer compiler never stops a user's build.
DEBUG_CONFIG = -DCMAKE_BUILD_TYPE=Debug -DDIRPAD_WERROR=ON -DDIRPAD_MEMCHECK=ON

test-debug:
	cmake -S . -B $(BUILD)-debug $(DEBUG_CONFIG)
	cmake --build $(BUILD)-debug -j $(JOBS)
	cd $(BUILD)-debug && ctest --output-on-failure -j $(JOBS) -LE memcheck

test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDIRPAD_SANITIZE=ON -DDIRPAD_WERROR=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# A scripted session of the debug build under valgrind: fails on any memory
# error or leak of ours (tests/memcheck/).
memcheck:
	$(call ensure-packages,$(PACKAGES))
	cmake -S . -B $(BUILD)-debug $(DEBUG_CONFIG)
	cmake --build $(BUILD)-debug -j $(JOBS) --target memcheck_session
	cd $(BUILD)-debug && ctest --output-on-failure -L memcheck

# The whole tree, benchmarks too, in Release with the distribution's
# hardening flags (CPPFLAGS merged into CXXFLAGS, as debhelper does for
# CMake), with each compiler, warnings as errors; then its tests.
test-release-gcc test-release-clang: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
define release-check
	cmake -S . -B $(BUILD)-release-$(1) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$(2) \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" -DDIRPAD_WERROR=ON -DDIRPAD_BENCH=ON
	cmake --build $(BUILD)-release-$(1) -j $(JOBS)
	cd $(BUILD)-release-$(1) && ctest --output-on-failure -j $(JOBS)
endef
test-release-gcc:
	$(call release-check,gcc,g++)
test-release-clang:
	$(call release-check,clang,clang++)

# Benchmarks, on demand: build as `make` does, then print their figures.
bench:
	$(call ensure-packages,$(PACKAGES) $(BENCH_PACKAGES))
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DDIRPAD_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	./$(BUILD)-bench/bench/startup_bench
	./$(BUILD)-bench/bench/editor/editor_bench
	./$(BUILD)-bench/bench/files/viewer_bench
	./$(BUILD)-bench/bench/files/copy_bench
	./$(BUILD)-bench/bench/files/reach_bench
	./$(BUILD)-bench/bench/files/trash_bench
	./$(BUILD)-bench/bench/peers/peer_bench
	./$(BUILD)-bench/bench/resize_bench

# The fuzz targets, built with clang and its fuzzer runtime; `make fuzz`
# leaves warnings as warnings, `make fuzz-check` (so `make test`) sets
# FUZZ_WERROR=ON to stop on them.
FUZZ_WERROR ?= OFF
fuzz-build:
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DDIRPAD_WERROR=$(FUZZ_WERROR)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Fuzzes each target for FUZZ_SECONDS, keeping what it finds in fuzz-corpus/.
fuzz: deps fuzz-build
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p fuzz-corpus/$$t && cp -n fuzz/seeds/$$t/* fuzz-corpus/$$t/ && \
	  ./$(FUZZ_BUILD)/$$t -fork=$(JOBS) -max_total_time=$(FUZZ_SECONDS) -max_len=4096 fuzz-corpus/$$t || exit 1; \
	done

# A fixed number of inputs from a fixed seed, grown from the checked-in seeds.
# Each target's progress goes to $(FUZZ_BUILD)/TARGET.log, shown only when
# the target fails; what made it fail is left in $(FUZZ_BUILD)/.
fuzz-check: FUZZ_WERROR = ON
fuzz-check: fuzz-build
	@for t in $(FUZZ_TARGETS); do \
	  rm -rf $(FUZZ_BUILD)/corpus-$$t && mkdir -p $(FUZZ_BUILD)/corpus-$$t && \
	  cp fuzz/seeds/$$t/* $(FUZZ_BUILD)/corpus-$$t/ || exit 1; \
	  if ./$(FUZZ_BUILD)/$$t -seed=1 -runs=$(FUZZ_RUNS) -max_len=4096 -artifact_prefix=$(FUZZ_BUILD)/$$t- \
	       $(FUZZ_BUILD)/corpus-$$t >$(FUZZ_BUILD)/$$t.log 2>&1; then \
	    echo "$$t: $(FUZZ_RUNS) inputs, no fault"; \
	  else \
	    tail -n 60 $(FUZZ_BUILD)/$$t.log; echo "$$t failed; all its output is in $(FUZZ_BUILD)/$$t.log"; exit 1; \
	  fi; \
	done; \
	echo "$(words $(FUZZ_TARGETS)) fuzz targets, $(FUZZ_RUNS) inputs each: ok"

# The files `make install` puts under DESTDIR and PREFIX, one a line, in
# $(BUILD)/install_manifest.txt: from an install of the build into a scratch
# directory.
define list-installed-files
	rm -rf $(BUILD)/install-list
	DESTDIR="$(CURDIR)/$(BUILD)/install-list" cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null
	rm -rf $(BUILD)/install-list
endef

# The directories the install makes (those its files need that are not
# there yet) are noted in $(BUILD)/install-made-dirs, for make uninstall.
install: all
	$(call list-installed-files)
	@while read -r f || [ -n "$$f" ]; do \
	  d=$$(dirname "$$f"); \
	  while [ "$$d" != / ] && [ ! -e "$(DESTDIR)$$d" ]; do echo "$$d"; d=$$(dirname "$$d"); done; \
	done < $(BUILD)/install_manifest.txt | sort -u >$(BUILD)/install-made-dirs
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes exactly the files that `make install` puts under DESTDIR and
# PREFIX, then the directories it made that are left empty: those it noted,
# or where no note is left, those below PREFIX that held its files.
uninstall: all
	$(call list-installed-files)
	@while read -r f || [ -n "$$f" ]; do \
	  if [ -e "$(DESTDIR)$$f" ] || [ -L "$(DESTDIR)$$f" ]; then echo "removing $(DESTDIR)$$f"; rm -f "$(DESTDIR)$$f"; fi; \
	done < $(BUILD)/install_manifest.txt
	@if [ -f $(BUILD)/install-made-dirs ]; then cat $(BUILD)/install-made-dirs; else \
	  while read -r f || [ -n "$$f" ]; do \
	    d=$$(dirname "$$f"); \
	    while [ "$${d#$(PREFIX)/}" != "$$d" ]; do echo "$$d"; d=$$(dirname "$$d"); done; \
	  done < $(BUILD)/install_manifest.txt; \
	fi | sort -ur | while read -r d; do \
	  if rmdir "$(DESTDIR)$$d" 2>/dev/null; then echo "removing $(DESTDIR)$$d/"; fi; \
	done
	rm -f $(BUILD)/install_manifest.txt $(BUILD)/install-made-dirs

# The package built, then checked: its files, and an install and removal
# with dpkg in a scratch root.
package-check: package
	sh tests/pkg/check-package.sh $(DEB)

package-deps:
	$(call ensure-packages,$(PACKAGE_TOOLS))

# Builds the binary package from a copy of the tree, so that the build leaves
# nothing in the tree or beside it, then checks it with lintian.
package: package-deps
	rm -rf $(PKG_BUILD)
	mkdir -p $(PKG_BUILD)/dirpad-$(VERSION) dist
	tar -cf - --exclude-vcs --anchored --exclude='./build*' --exclude=./dist --exclude=./fuzz-corpus . \
	  | tar -xf - -C $(PKG_BUILD)/dirpad-$(VERSION)
	cd $(PKG_BUILD)/dirpad-$(VERSION) && dpkg-buildpackage -us -uc -b
	rm -f dist/dirpad_*.deb
	cp $(PKG_BUILD)/dirpad_$(VERSION)_*.deb dist/
	lintian --fail-on error,warning $(DEB)

clean:
	rm -rf $(BUILD) $(BUILD)-debug $(ASAN_BUILD) $(BUILD)-bench $(BUILD)-release-gcc $(BUILD)-release-clang \
	  $(LOGS) $(PKG_BUILD) $(FUZZ_BUILD) build-install dist
