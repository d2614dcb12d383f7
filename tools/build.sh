#!/bin/sh
# Builds Install.exe, the 32-bit Windows program (build/win32), the test flavour that runs under
# Wine on this machine, and the native test build (build/native).
# The test flavour is the same 32-bit build where this machine can run 32-bit code; where the
# kernel cannot (some virtual machines), the tests run a 64-bit build of the same sources, and the
# 32-bit build is still made whole (every program and test), so that it fails there too.
# BUILD_ROOT may name another build folder (work side by side uses its own).
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_ROOT="${BUILD_ROOT:-$ROOT/build}"
"$ROOT/tools/build/bootstrap.sh"
JOBS="${JOBS:-$(nproc)}"
TEST_FLAVOUR="$("$ROOT/tools/build/test-flavour.sh")"

configure() { # folder toolchain
    [ -f "$1/build.ninja" ] || cmake -S "$ROOT" -B "$1" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/$2.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
}

# Every program of the 32-bit project is compiled on every machine, also where nothing 32-bit
# can run here: a 32-bit-only error (a stdcall callback, a structure size) fails the build at once.
configure "$BUILD_ROOT/win32" mingw-i686
cmake --build "$BUILD_ROOT/win32" -j "$JOBS" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
if [ "$TEST_FLAVOUR" != "win32" ]; then
    configure "$BUILD_ROOT/win64" mingw-x86_64
    cmake --build "$BUILD_ROOT/win64" -j "$JOBS" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
fi
if [ "${SKIP_NATIVE:-0}" != "1" ]; then
    [ -f "$BUILD_ROOT/native/build.ninja" ] || \
        cmake -S "$ROOT" -B "$BUILD_ROOT/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build "$BUILD_ROOT/native" -j "$JOBS"
fi
