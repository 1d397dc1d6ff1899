# The commands of the README. Each installs what is missing first.
BUILD_TEST  ?= build/test
BUILD_BENCH ?= build/bench
BUILD_FUZZ  ?= build/fuzz
BUILD_RUN   ?= build/run
BUILD_CHECK ?= build/check-optimised
BUILD_INCLUDES ?= build/check-includes
FUZZ_SECONDS ?= 60
JOBS        ?= $(shell nproc)

.PHONY: deps run test check-optimised check-includes bench fuzz-build fuzz screenshots clean

deps:
	scripts/install-deps

# The build's AI service: each value given to make (even empty) reaches
# CMake; one not given is removed from build/run's cache, so a value of an
# earlier run does not stick.
ai_service_names := TavrinAIServiceURL TavrinAIServiceModel TavrinAIServiceTokenPrefix
ai_service_option = $(if $(filter undefined,$(origin $(1))),-U$(1),'-D$(1)=$($(1))')
AI_SERVICE_OPTIONS = $(foreach name,$(ai_service_names),$(call ai_service_option,$(name)))

# build/run is configured again only when its options changed: the build
# itself re-runs CMake when a CMakeLists.txt changes, so an unchanged second
# `make run` goes straight to the program.
RUN_OPTIONS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKEINWELL_BENCHMARKS=OFF $(AI_SERVICE_OPTIONS)
RUN_OPTIONS_STAMP = $(BUILD_RUN)/.configure-options

# Starts Tavrin in the current X session, with its desktop entry installed
# for this user. Without a display nothing is installed or built. The text
# recognition engine reads its thread limit when its library loads, so it is
# set here too (the program also sets it itself).
run:
	@if [ -z "$$DISPLAY" ]; then \
		echo "make run: no X display (DISPLAY is not set); start it from an X11 desktop session." >&2; \
		exit 1; \
	fi
	scripts/install-deps
	@if [ ! -f $(BUILD_RUN)/build.ninja ] || [ "$$(cat $(RUN_OPTIONS_STAMP) 2>/dev/null)" != "$(RUN_OPTIONS)" ]; then \
		cmake -S . -B $(BUILD_RUN) -G Ninja $(RUN_OPTIONS) && printf '%s' "$(RUN_OPTIONS)" >$(RUN_OPTIONS_STAMP); \
	fi
	cmake --build $(BUILD_RUN) -j $(JOBS) --target tavrin
	scripts/install-desktop-entry $(BUILD_RUN)/Skeinwell/tavrin
	OMP_THREAD_LIMIT=1 $(BUILD_RUN)/Skeinwell/tavrin

# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer, both fatal.
# Pure tests run directly; tests that need a desktop run inside a private
# headless session, so a service that fails to start cannot fail the others.
test: deps
	scripts/check-layering
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKEINWELL_SANITIZE=ON -DSKEINWELL_BENCHMARKS=OFF
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
		ctest -L pure --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
		scripts/test-session ctest --test-dir $(BUILD_TEST) -L 'x11|keyring|qt-offscreen' --output-on-failure -j $(JOBS)

# GCC reports some faults (maybe-uninitialized among them) only when it
# optimises, and the test build does not: this compiles every source of
# every target, tests included, as an optimised build would (-O2, no debug
# information, no sanitizer), without linking. CI runs it after
# `make check-includes`.
check-optimised: deps
	cmake -S . -B $(BUILD_CHECK) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG' \
		-DSKEINWELL_BENCHMARKS=ON
	ninja -C $(BUILD_CHECK) -j $(JOBS) $$(ninja -C $(BUILD_CHECK) -t targets all | sed -n 's/^\([^:]*\.o\): .*/\1/p')

# Every source of the four libraries, and each of their headers on its own,
# parsed without unity batches or precompiled headers, which would hide a
# file that uses what it never included. Parsing only (no code, no link)
# keeps it to minutes. CI runs it after `make test`.
check-includes: deps
	cmake -S . -B $(BUILD_INCLUDES) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKEINWELL_INCLUDE_CHECK=ON -DSKEINWELL_BENCHMARKS=OFF
	cmake --build $(BUILD_INCLUDES) -j $(JOBS) --target IncludeCheck

# The text recognition engine reads its thread limit (OMP_THREAD_LIMIT) when
# its library loads, before main, so it is set here.
bench: deps
	cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKEINWELL_BENCHMARKS=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target SkeinwellBenchmarks SkeinwellDesktopBenchmarks SkeinwellNetworkBenchmarks SkeinwellModelBenchmarks \
		SkeinwellShellBenchmarks
	$(BUILD_BENCH)/bench/SkeinwellBenchmarks
	$(BUILD_BENCH)/bench/SkeinwellNetworkBenchmarks
	$(BUILD_BENCH)/bench/SkeinwellModelBenchmarks
	$(BUILD_BENCH)/bench/SkeinwellShellBenchmarks
	OMP_THREAD_LIMIT=1 scripts/test-session $(BUILD_BENCH)/bench/SkeinwellDesktopBenchmarks

# libFuzzer targets, built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer. clang refuses some code GCC takes, and the test
# build uses GCC alone, so CI builds them (`make fuzz-build`) without running
# them. `make fuzz` then runs each for FUZZ_SECONDS. Findings are saved beside
# the seeds in fuzz/corpus/<target>/ and replayed by `make test`.
fuzz-build: deps
	cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
		-DSKEINWELL_SANITIZE=ON -DSKEINWELL_FUZZ=ON -DSKEINWELL_BENCHMARKS=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	scripts/run-fuzzers $(BUILD_FUZZ) $(FUZZ_SECONDS)

# Every panel at 1280x800 and 1920x1080, drawn offscreen, saved under
# $(BUILD_TEST)/artefacts/screens/ for a reviewer to look at. Not part of
# `make test`.
screenshots: deps
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKEINWELL_SANITIZE=ON -DSKEINWELL_BENCHMARKS=OFF
	cmake --build $(BUILD_TEST) -j $(JOBS) --target SkeinwellShellOffscreenTests
	QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
		$(BUILD_TEST)/tests/Skeinwell/SkeinwellShellOffscreenTests \
		--gtest_filter='ShellScreens.*' --gtest_also_run_disabled_tests

clean:
	rm -rf build
