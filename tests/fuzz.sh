#!/usr/bin/env bash
# Runs a fuzz target under libFuzzer for GRIDLEAF_FUZZ_SECONDS (60 where
# unset), from its seeds, in a corpus folder of its own; fails on anything
# it finds, which it leaves in that folder.  Skips where the build made no
# fuzz target (configure with clang++ and -DGRIDLEAF_FUZZ=ON).
#   fuzz.sh FUZZER SEEDS WORK
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3
if [ -z "$fuzzer" ]; then
    echo "SKIP: no fuzz target in this build: configure with CXX=clang++ and -DGRIDLEAF_FUZZ=ON (Debian: clang, libclang-rt-dev)"
    exit "${GRIDLEAF_SKIPPED:-77}"
fi
seconds=${GRIDLEAF_FUZZ_SECONDS:-60}
rm -rf "$work"
mkdir -p "$work/corpus" "$work/found"
# New inputs go to the first folder, never among the seeds; the decoders'
# own limits keep a run within -rss_limit_mb.
"$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$work/found/" "$work/corpus" "$seeds" 2>"$work/log" || {
    tail -n 40 "$work/log"
    echo "the fuzz target failed; what it found is in $work/found:" >&2
    ls "$work/found" >&2
    exit 1
}
tail -n 12 "$work/log"
