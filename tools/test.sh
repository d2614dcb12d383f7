#!/bin/sh
# Builds everything and runs every test: native tests under the sanitizers, then the Windows
# tests and the end-to-end scenarios under Wine inside one virtual X display.
# Ends with a summary that names every test that did not run and why (a scenario that cannot make
# its fault here, without root or FUSE, is skipped, not passed). FAIL_ON_SKIP=1 (set by .ci/run)
# makes a skipped test fail the command: the project's machines can run every test.
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_ROOT="${BUILD_ROOT:-$ROOT/build}"
"$ROOT/tools/build.sh"
JOBS="${JOBS:-$(nproc)}"
WIN_BUILD="$BUILD_ROOT/$("$ROOT/tools/build/test-flavour.sh")"
NATIVE_BUILD="$BUILD_ROOT/native"
status=0

# Runs a CTest command for a build folder, keeping its output for the summary; the reasons of the
# tests that skip are written to <build>/skipped/<test> by the tests themselves.
run_ctest() { # build-folder command...
    dir="$1"
    shift
    rm -rf "$dir/skipped" "$dir/ctest.status"
    { "$@" || echo $? >"$dir/ctest.status"; } 2>&1 | tee "$dir/ctest.out"
    if [ -f "$dir/ctest.status" ]; then
        rm -f "$dir/ctest.status"
        status=1
    fi
}

echo "== native tests"
run_ctest "$NATIVE_BUILD" ctest --test-dir "$NATIVE_BUILD" --output-on-failure -j "$JOBS"
echo "== Windows tests under Wine ($WIN_BUILD)"
run_ctest "$WIN_BUILD" xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$WIN_BUILD" --output-on-failure -j "$JOBS" "$@"

# The tests CTest lists as not run ("Skipped", "Not Run", "Disabled"), each with its reason.
rm -f "$BUILD_ROOT/skipped.txt.new"
for dir in "$NATIVE_BUILD" "$WIN_BUILD"; do
    names="$(sed -n '/^The following tests did not run:/,/^$/p' "$dir/ctest.out" |
        sed -n 's/^[[:space:]]*[0-9][0-9]* - \([^ ]*\) (\(.*\))$/\1 \2/p')"
    [ -n "$names" ] || continue
    echo "$names" | while read -r name kind; do
        reason="no reason recorded"
        [ -f "$dir/skipped/$name" ] && reason="$(tr '\n' ' ' <"$dir/skipped/$name" | sed 's/ *$//')"
        echo "$name ($kind): $reason"
    done >>"$BUILD_ROOT/skipped.txt.new"
done
mv -f "$BUILD_ROOT/skipped.txt.new" "$BUILD_ROOT/skipped.txt" 2>/dev/null || : >"$BUILD_ROOT/skipped.txt"
skipped="$(wc -l <"$BUILD_ROOT/skipped.txt")"
echo "== summary"
if [ "$skipped" -gt 0 ]; then
    echo "$skipped test(s) did not run, so they tested nothing:"
    sed 's/^/  /' "$BUILD_ROOT/skipped.txt"
    if [ "${FAIL_ON_SKIP:-0}" = 1 ]; then
        echo "FAIL_ON_SKIP=1: every machine of the project has root, FUSE and loop mounts, so a skip is a failure"
        status=1
    fi
else
    echo "no test was skipped"
fi
[ "$status" -eq 0 ] && echo "every test that ran passed" || echo "the test command failed (see above)"
exit "$status"
