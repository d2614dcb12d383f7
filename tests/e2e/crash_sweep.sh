#!/bin/sh
# A short crash sweep (tools/checks/crash-sweep.sh): the unattended installation is killed, or killed and
# its power cut (tools/media/powercutfs.py), in the middle of the run and after its end, into an empty
# drive and over a clinic's installation (the database grown, settings keys of its own, a
# recording); every record that exists at the point is whole, the clinic's files are untouched,
# and a rerun leaves what an uninterrupted run leaves, without temporary files. Then an update of
# the clinic's installation of an older release (every file one release's or the other's at every
# point), and the quiet uninstallation over the clinic's installation, interrupted and rerun the
# same way. The long sweep
# (every log line, a large database) is run by hand: docs/reliability.md. Needs root and FUSE;
# skips without them.
. "$SOURCE_DIR/tests/e2e/lib.sh"
e2e_init crash_sweep
[ -e /dev/fuse ] || e2e_skip "no /dev/fuse"
/usr/bin/python3 -c "import fusepy" 2>/dev/null || e2e_skip "python3-fusepy is not installed"
status=0
SWEEP_RUNNER="$E2E_RUN" SWEEP_PREFIX="$E2E_PREFIX" sh "$SOURCE_DIR/tools/checks/crash-sweep.sh" --build "$BUILD_DIR" \
    --work "$E2E_WORK/sweep" --points 1 --line-points 0 || status=$?
# An update over the clinic's installation of an older release: at every point each file is one
# release's or the other's, and the rerun (the next start undoes or finishes, then updates)
# converges to the uninterrupted update.
if [ "$status" -eq 0 ]; then
    SWEEP_RUNNER="$E2E_RUN" SWEEP_PREFIX="$E2E_PREFIX" sh "$SOURCE_DIR/tools/checks/crash-sweep.sh" --build "$BUILD_DIR" \
        --work "$E2E_WORK/sweep-update" --scenarios update --points 1 --line-points 2 || status=$?
fi
# The quiet uninstallation over the clinic's installation, the same way.
if [ "$status" -eq 0 ]; then
    SWEEP_RUNNER="$E2E_RUN" SWEEP_PREFIX="$E2E_PREFIX" sh "$SOURCE_DIR/tools/checks/crash-sweep.sh" --build "$BUILD_DIR" \
        --work "$E2E_WORK/sweep-uninstall" --run uninstall --points 1 --line-points 0 || status=$?
fi
case "$status" in
    0) e2e_pass ;;
    3) e2e_skip "the sweep cannot run here" ;;
    *) e2e_fail "the crash sweep found failures (exit code $status); see above" ;;
esac
