# make test: install what the build needs, build, run every test, then the programs on a real X
# desktop, then every test again under ASan+UBSan, the tests of threaded code under TSan, and the
# fuzz targets for a short run. The ASan+UBSan build is clang's and holds the fuzz targets too:
# one build of the libraries serves both stages.
BUILD_DIR      ?= build
SANITIZE_DIR   ?= build-sanitize
THREAD_DIR     ?= build-thread
THREADED_TESTS ?= vx_platform_tests vx_interface_tests
THREADED_LABEL ?= platform|interface
FUZZ_SECONDS   ?= 10
FUZZ_TARGETS   ?= vx_load_driver_fuzz vx_ieee695_fuzz vx_imagecraft_fuzz vx_elf_fuzz \
                  vx_dwarf_expression_fuzz vx_srecord_download_fuzz vx_configuration_line_fuzz \
                  vx_object_lines_fuzz vx_command_table_file_fuzz vx_simple_field_fuzz \
                  vx_firmware_file_fuzz vx_intelhex_fuzz
JOBS           ?= $(shell nproc)
# The checking builds, like the main one, keep line tables only: reports still name file and
# line, and a two-core machine builds them in far less time than with full debug information.
# They optimise lightly (-O1, as the sanitizers advise; the tests' own code not at all) and keep
# their assertions: unoptimised, the simulated parts run so slowly that the sanitizer stage's
# tests take twice as long on two cores.
CHECK_FLAGS    ?= -DCMAKE_CXX_FLAGS_DEBUG='-O1 -g1' -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O1 -g1 -DNDEBUG'
# Twice as many tests as cores: most tests wait on programs, sockets and serial lines as much as
# they compute, so two at a time leave the cores idle for much of a stage.
TEST_JOBS      ?= $(shell expr 2 \* $(JOBS))
CTEST_FLAGS    ?= --output-on-failure -j $(TEST_JOBS)
# The real-desktop stage: its own X server per test, twice as many tests as cores. Its tests wait
# on real time (a reset delay of 20 s, a window manager's answer) more than they compute.
DESKTOP_LABEL  ?= desktop
DESKTOP_JOBS   ?= $(shell expr 2 \* $(JOBS))
# `make test` sets it: each stage adds its time there, and the run ends by listing them.
STAGE_TIMES    ?=
STAGE          = scripts/stage.sh '$(STAGE_TIMES)'
# A test stage fails when its tests wrote into the build's program folder or the checkout.
IN_OWN_FOLDERS = scripts/leaves-no-files.sh

.PHONY: all deps build programs test test-plain test-desktop test-sanitize test-thread fuzz demo firmware-update-demo bypass-shapes \
        bench-programming bench-script-check bench-hcs08 bench-srecord bench-srecord-duplicates bench-display clean

all: build

deps:
	$(STAGE) 'packages' scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O2 -g1 -DNDEBUG'

# Before the build: no file-local name of a unity target's source meets another of its sources,
# no banned call (an ending, a raw file write, signals, the flash) is made but the ones allowed,
# and no file includes a gated header (signals, processes, file writers, waits, the permit's private
# headers) outside its allowed places.
build: deps $(BUILD_DIR)/build.ninja
	$(STAGE) 'file-local names' cmake --build $(BUILD_DIR) --target check_file_local_names
	$(STAGE) 'banned calls' cmake --build $(BUILD_DIR) --target check_banned_calls
	$(STAGE) 'include rules' cmake --build $(BUILD_DIR) --target check_include_rules
	$(STAGE) 'plain build' cmake --build $(BUILD_DIR) -j $(JOBS)

# Each known way around the gate, the permit and the opener, put back on a scratch copy one at a
# time: the compiler, the link or a stage above refuses each (scripts/check-bypass-shapes.py).
bypass-shapes: build
	python3 -B scripts/check-bypass-shapes.py --build $(BUILD_DIR) --jobs $(JOBS)

# The four programs and what the build puts beside them, without the tests.
programs: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target CQUILLHCS08 VXFirmwareUpdater fwscout fwrescue

test-plain: build
	scripts/seed-test-costs.sh $(BUILD_DIR) tests/costs/plain.txt
	$(STAGE) 'plain tests' $(IN_OWN_FOLDERS) $(BUILD_DIR) ctest --test-dir $(BUILD_DIR) $(CTEST_FLAGS) -LE '$(DESKTOP_LABEL)'

# The programs under Xvfb and openbox with real XTest input, each test on a server of its own.
test-desktop: build
	$(STAGE) 'desktop tests' $(IN_OWN_FOLDERS) $(BUILD_DIR) ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(DESKTOP_JOBS) -L '$(DESKTOP_LABEL)'

$(SANITIZE_DIR)/build.ninja:
	CXX=clang++ cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_FUZZ=ON \
	  -DVX_SANITIZE=address,undefined $(CHECK_FLAGS)

test-sanitize: deps $(SANITIZE_DIR)/build.ninja
	$(STAGE) 'ASan+UBSan build' cmake --build $(SANITIZE_DIR) -j $(JOBS)
	scripts/seed-test-costs.sh $(SANITIZE_DIR) tests/costs/sanitize.txt
	$(STAGE) 'ASan+UBSan tests' $(IN_OWN_FOLDERS) $(SANITIZE_DIR) ctest --test-dir $(SANITIZE_DIR) $(CTEST_FLAGS) -LE '$(DESKTOP_LABEL)'

$(THREAD_DIR)/build.ninja:
	cmake -S . -B $(THREAD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=thread $(CHECK_FLAGS)

test-thread: deps $(THREAD_DIR)/build.ninja
	$(STAGE) 'TSan build' cmake --build $(THREAD_DIR) -j $(JOBS) --target $(THREADED_TESTS)
	scripts/seed-test-costs.sh $(THREAD_DIR) tests/costs/plain.txt
	$(STAGE) 'TSan tests' $(IN_OWN_FOLDERS) $(THREAD_DIR) ctest --test-dir $(THREAD_DIR) $(CTEST_FLAGS) -L '$(THREADED_LABEL)'

# The libFuzzer targets of the ASan+UBSan build, each run for FUZZ_SECONDS from its seed corpus,
# JOBS of them at once.
fuzz: deps $(SANITIZE_DIR)/build.ninja
	$(STAGE) 'fuzz build' cmake --build $(SANITIZE_DIR) -j $(JOBS) --target $(FUZZ_TARGETS)
	$(STAGE) 'fuzz' scripts/fuzz.sh $(SANITIZE_DIR) $(FUZZ_SECONDS) $(JOBS) $(FUZZ_TARGETS)

# Ends with each stage's time, also when a stage failed.
test:
	@rm -f $(abspath $(BUILD_DIR))/stage-times.txt
	@$(MAKE) --no-print-directory STAGE_TIMES=$(abspath $(BUILD_DIR))/stage-times.txt \
	  test-plain test-desktop test-sanitize test-thread fuzz; \
	status=$$?; echo "make test: time by stage"; cat $(abspath $(BUILD_DIR))/stage-times.txt 2>/dev/null; exit $$status

# The production example against the simulated bench, in build/demo; the exit code is the script's.
demo: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target CQUILLHCS08
	scripts/demo.sh $(BUILD_DIR)

# A program copy beside a firmware file packed by fwfile_pack updates an outdated simulated
# cable, in build/firmware-update; the exit code is the script's.
firmware-update-demo: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target CQUILLHCS08 fwfile_pack
	scripts/firmware-update-demo.sh $(BUILD_DIR)

# Programming speed of a 60 KB image at three BDC clocks against its protocol and physical floors,
# then VM and UM of it against their reading floors, and UM over a serial stand-alone programmer.
bench-programming: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target vx_programming_bench
	$(BUILD_DIR)/bin/vx_programming_bench

# A whole run of a few thousand EB/PR lines: the script's check before EM grows in a straight line.
bench-script-check: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target vx_script_check_bench
	$(BUILD_DIR)/bin/vx_script_check_bench

# Simulated HCS08 instructions per second, the CPU alone and the whole device, beside shc08.
bench-hcs08: deps $(BUILD_DIR)/build.ninja
	scripts/install-deps.sh sdcc-ucsim
	cmake --build $(BUILD_DIR) -j $(JOBS) --target vx_hcs08_bench
	$(BUILD_DIR)/bin/vx_hcs08_bench

# S-record loading speed: a 4 MB file beside srec_cat, shuffled records beside the same sorted.
bench-srecord: deps $(BUILD_DIR)/build.ninja
	scripts/install-deps.sh srecord
	cmake --build $(BUILD_DIR) -j $(JOBS) --target vx_srecord_load_bench
	$(BUILD_DIR)/bin/vx_srecord_load_bench

# S-record loading of one record over and over beside distinct records, 5, 20 and 100 MB: time per MB.
bench-srecord-duplicates: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target vx_srecord_duplicates_bench
	$(BUILD_DIR)/bin/vx_srecord_duplicates_bench

# Status lines on Qt's offscreen display against headless: 100,000 lines and the production example.
bench-display: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target vx_display_bench CQUILLHCS08
	$(BUILD_DIR)/bin/vx_display_bench

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(THREAD_DIR)
