#!/bin/sh
# Fuzzes the platform-free parsers with libFuzzer: builds every target of tests/fuzz/ with clang
# (AddressSanitizer and UndefinedBehaviorSanitizer) into build/fuzz/, runs each one after the
# other, seeded with its corpus tests/fuzz/corpus/<target>/, and prints the executions of each.
# An input that breaks a property or crashes is copied into the target's corpus (crash-*), so the
# replay of the normal test command keeps it; the script then ends with status 1.
#
#   tools/checks/fuzz.sh [seconds-per-target] [target...]     (default 60 seconds, every target)
#   FUZZ_RUNS=N tools/checks/fuzz.sh 0 fuzz_initext            (a fixed number of executions instead)
#
# New inputs that reach new code go to build/fuzz/work/<target>/, not into the repository.
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_ROOT="${BUILD_ROOT:-$ROOT/build}"
OUT="$BUILD_ROOT/fuzz"
SECONDS_PER_TARGET="${1:-60}"
[ $# -gt 0 ] && shift
CXX="${FUZZ_CXX:-clang++}"

# clang and its fuzzer runtime (Debian: clang, libclang-rt-dev), installed when missing.
probe() {
    mkdir -p "$OUT"
    printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' \
        >"$OUT/probe.cpp"
    "$CXX" -fsanitize=fuzzer,address,undefined "$OUT/probe.cpp" -o "$OUT/probe" 2>/dev/null
}
if ! command -v "$CXX" >/dev/null 2>&1 || ! probe; then
    SUDO=""
    [ "$(id -u)" = "0" ] || SUDO="sudo"
    echo "fuzz: installing clang and its fuzzer runtime"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends clang libclang-rt-dev
    probe
fi

FLAGS="-std=c++20 -g -O1 -fno-omit-frame-pointer -I$ROOT -fsanitize=address,undefined -fno-sanitize-recover=undefined"

# The code under test, instrumented for coverage; compiled afresh each time, so that a source
# moved or removed since leaves no object behind.
rm -rf "$OUT/obj"
mkdir -p "$OUT/obj"
for layer in framework common ui install wizard; do
    for src in "$ROOT/$layer"/portable/*.cpp; do
        [ -f "$src" ] || continue
        echo "$src"
    done
done | xargs -P "${JOBS:-$(nproc)}" -I{} sh -c \
    'o="$0/obj/$(echo "{}" | sed "s|^$1/||; s|/|_|g").o"; '"$CXX"' '"$FLAGS"' -fsanitize=fuzzer-no-link -c "{}" -o "$o"' \
    "$OUT" "$ROOT"

if [ $# -eq 0 ]; then
    set -- $(cd "$ROOT/tests/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')
fi

# The targets themselves (their checks and models) are not instrumented for coverage: the engine
# follows the code under test only, which keeps its feature set small and each run fast.
for target in "$@"; do
    echo "fuzz: building $target"
    $CXX $FLAGS -c "$ROOT/tests/fuzz/$target.cpp" -o "$OUT/$target.o"
    $CXX $FLAGS -fsanitize=fuzzer "$OUT/$target.o" "$OUT"/obj/*.o -o "$OUT/$target"
done
# Short allocation stacks: a finding is replayed with full reports by the native build.
export ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=4}"

findings=0
summary=""
for target in "$@"; do
    corpus="$ROOT/tests/fuzz/corpus/$target"
    work="$OUT/work/$target"
    crashes="$OUT/crashes/$target"
    mkdir -p "$corpus" "$work" "$crashes"
    if [ -n "${FUZZ_RUNS:-}" ]; then limit="-runs=$FUZZ_RUNS"; else limit="-max_total_time=$SECONDS_PER_TARGET"; fi
    # Short inputs run faster and reach the same rules; a font file's tables need more room.
    case "$target" in
        fuzz_fontname|fuzz_numberformat) maxlen=4096 ;;
        fuzz_initext) maxlen=1024 ;;
        *) maxlen=512 ;;
    esac
    echo "fuzz: running $target ($limit, inputs up to $maxlen bytes)"
    status=0
    "$OUT/$target" "$limit" -max_len="$maxlen" -print_final_stats=1 -artifact_prefix="$crashes/" "$work" "$corpus" \
        >"$OUT/$target.log" 2>&1 || status=$?
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$OUT/$target.log" | tail -n 1)"
    [ -n "$runs" ] || runs="$(sed -n 's/^#\([0-9]*\).*/\1/p' "$OUT/$target.log" | tail -n 1)"
    result="no finding"
    if [ "$status" -ne 0 ]; then
        findings=$((findings + 1))
        result="FINDING (log: $OUT/$target.log)"
        for crash in "$crashes"/*; do
            [ -f "$crash" ] || continue
            cp "$crash" "$corpus/"
            echo "fuzz: $target: input kept as tests/fuzz/corpus/$target/$(basename "$crash")"
            rm -f "$crash"
        done
        grep -E "ERROR|property broken|runtime error" "$OUT/$target.log" | head -n 5 || true
    fi
    summary="$summary$(printf '%-20s %12s executions  %s' "$target" "${runs:-?}" "$result")
"
done

echo "== fuzzing summary"
printf '%s' "$summary"
[ "$findings" -eq 0 ]
