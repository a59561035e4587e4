#!/usr/bin/env bash
# Installs what is missing, checks the format, configures, builds and runs every test, lints
# the QML, then builds the tests once more with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs them again: any sanitizer report fails its test. Arguments go to both ctest runs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/check-format.sh"
build="${ZV_BUILD_DIR:-$here/build}"
sanitized="${ZV_SANITIZED_BUILD_DIR:-$here/build-asan}"
jobs=$(nproc 2>/dev/null || echo 4)

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_BUILD_TESTS=ON
cmake --build "$build" -j "$jobs"
"$here/scripts/qmllint.sh" "$build"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600 "$@")

# The fuzz targets run sanitized in the plain suite already; they are not run twice.
cmake -S "$here" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_BUILD_TESTS=ON -DZV_SANITIZE=ON
cmake --build "$sanitized" -j "$jobs"
# The fast unwinder stops at the first system library without frame pointers, so a library
# suppression matches only what that library allocates itself, never a project allocation
# made from inside an event loop that the library runs.
# GCC 12's __tls_get_addr interceptor takes a thread's dynamic TLS block for an old glibc's
# whenever malloc happens to place it 16 bytes past a page, and the leak checker's tracer then
# reads a bogus range and crashes at exit. Off, dynamic TLS is not scanned: a pointer held only
# there would show as a leak, never hide one.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:print_summary=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Sanitized code runs several times slower: a test function gets longer than QtTest's
# default five minutes before its watchdog ends the run.
export QTEST_FUNCTION_TIMEOUT=900000
(cd "$sanitized" && ctest --output-on-failure -j "$jobs" --timeout 1200 -LE fuzz "$@")
