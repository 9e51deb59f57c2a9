#!/usr/bin/env bash
# The engine's cost in a Monte Carlo analysis, beside the flow simulator's.
#
#   bench/engine/monte_carlo_share.sh PROGRAM_FOLDER [N] [REPEATS]
#
# On a copy of the confined example with the random transmissivity set-up (STIMULI_KFIELD_OP2.DAT,
# ANALYSIS.DAT): runs OP2 (not timed), then the analysis with N Monte Carlo simulations
# (default 100; one random field each), then N + 1 bare runs of the flow simulator on the name
# file, well file and field the analysis left, REPEATS times (default 1). Prints the CPU and wall
# seconds of both and the engine's share, (analysis - bare) / bare, in CPU and in wall time; with
# REPEATS above 1, then the shares from the shortest figures. The fields are made on a thread of
# their own while the simulator runs, so their CPU counts in the first share and only what the
# engine's thread adds counts in the second.
#
# Before each timed part the file system is given time to forget the files deleted before it
# (see engine_share.sh).
set -euo pipefail
program=$(cd "$1" && pwd)
n=${2:-100}
repeats=${3:-1}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

settle() {
    sync
    sleep 6
}

TIMEFORMAT='%U %S %R'
for ((r = 1; r <= repeats; r++)); do
    data="$scratch/data$r"
    cp -r "$source_dir/examples/confined-30x30" "$data"
    cp "$data/STIMULI_KFIELD_OP2.DAT" "$data/STIMULI.DAT"
    "$program/valto" --program-folder "$program" --data "$data" op2-op3 >/dev/null
    sed -i -E "0,/^20$/s//$n/" "$data/ANALYSIS.DAT"

    settle
    { time "$program/valto" --program-folder "$program" --data "$data" analysis >/dev/null; } \
        2>"$scratch/run.time"
    read -r run_user run_sys run_wall <"$scratch/run.time"
    grep -q "(based on $n simulations)" "$data/SOWORK/ANALYSIS.OUT"

    # The bare runs in a folder beside the work folder (the name file points one level up to
    # the data folder), with the files the analysis left.
    bare="$data/bare"
    mkdir "$bare"
    cp "$data/SOWORK/MODFNAME.NAM" "$data/SOWORK/model.wel" "$data/SOWORK/kfield.dat" "$bare"/
    printf 'modfname.nam' >"$bare/modflw96.dat"
    settle
    { time (cd "$bare" && for ((i = 0; i <= n; i++)); do
                "$program/modflw96" <modflw96.dat >/dev/null
            done); } 2>"$scratch/bare.time"
    read -r bare_user bare_sys bare_wall <"$scratch/bare.time"

    awk -v ru="$run_user" -v rs="$run_sys" -v rw="$run_wall" -v bu="$bare_user" \
        -v bs="$bare_sys" -v bw="$bare_wall" -v n="$n" '
    BEGIN {
        run = ru + rs; bare = bu + bs
        printf "analysis with %d Monte Carlo simulations: %.3f s CPU (%.3f s wall)\n", n, run, rw
        printf "bare flow simulator, %d runs:              %.3f s CPU (%.3f s wall)\n", n + 1,
               bare, bw
        printf "engine outside the simulator:             %.3f s CPU, %.1f %% of the simulator time\n",
               run - bare, (run - bare) / bare * 100
        printf "                                          %.3f s wall, %.1f %% of the simulator time\n",
               rw - bw, (rw - bw) / bw * 100
        printf "%f %f %f %f\n", run, bare, rw, bw >> "'"$scratch/figures"'"
    }'
done
if ((repeats > 1)); then
    awk '
    NR == 1 || $1 < run { run = $1 }
    NR == 1 || $2 < bare { bare = $2 }
    NR == 1 || $3 < rw { rw = $3 }
    NR == 1 || $4 < bw { bw = $4 }
    END {
        printf "shortest: engine %.1f %% of the simulator in CPU, %.1f %% in wall time\n",
               (run - bare) / bare * 100, (rw - bw) / bw * 100
    }' "$scratch/figures"
fi
