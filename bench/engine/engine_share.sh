#!/usr/bin/env bash
# The engine's cost per simulation, beside the flow simulator's.
#
#   bench/engine/engine_share.sh PROGRAM_FOLDER N [EXAMPLE] [op1|op2|op3] [REPEATS]
#
# Runs OP1 (or OP2: generation 1 and every later generation of 20 strategies, without elites;
# N a multiple of 20; or OP3: trials of 20 moves from the strategies of STIR.DAT, N a multiple
# of 20) with N simulations of the example (default confined-30x30) with the
# archives kept,
# then N bare runs of the flow simulator on the same model, REPEATS times (default 1). Prints
# the CPU seconds of both, the engine's share of the run's CPU, and the mean wall time per
# simulation over the first and the last 100 simulations of the run (from the progress lines, as
# they arrive); with REPEATS above 1, each figure of every repeat and then the share from the
# shortest run and the shortest bare runs.
#
# Before each timed part the file system is given time to forget the files deleted before it:
# ext4 without a journal makes a new file dearer for every file freed in the last seconds, and
# the copies and clean-ups of the benchmark itself would otherwise be charged to the run.
set -euo pipefail
program=$(cd "$1" && pwd)
n=$2
example=${3:-confined-30x30}
operation=${4:-op1}
repeats=${5:-1}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

settle() {  # written back, and the last deletions older than the file system's memory of them
    sync
    sleep 6
}

prepare() {  # the data folder of one repeat
    local data=$1
    cp -r "$source_dir/examples/$example" "$data"
    entry=op0-op1
    if [[ "$operation" == op2 ]]; then
        entry=op2-op3
        cp "$data/STIMULI_OP2.DAT" "$data/STIMULI.DAT"
        printf '0\n2\n20\n20 0\n0\n8 0.8 0.03\n10.0\n0\n0\n0\n0\n0 0 0 0 0 0 0 0 0 0 0 0\nEND\n' \
            >"$data/GA.DAT"
    fi
    if [[ "$operation" == op3 ]]; then
        entry=op2-op3
        cp "$data/STIMULI_OP3.DAT" "$data/STIMULI.DAT"
        printf '0\n20 %d\n1 5.0\n2\n0.2 150.0\n50.0 10\n2 0\n0 0 0 0 0 0 0 0 0 0 0 0\nend\n' \
            $((n / 20)) >"$data/SA.DAT"
    fi
    sed -i -E "0,/^3 1 ([0-9]+) ([0-9]+) [0-9]+ /s//3 1 \1 \2 $n /" "$data/STIMULI.DAT"
    # NSIMS of data table 1; keep-ATF and keep-MODFLOW-files of data table 4 (the latter so that
    # the bare runs can use the run's own name file and well file).
    sed -i -E '0,/^0 1 0 0 0 0/s//0 1 1 0 0 1/' "$data/MASTER.DAT"
}

TIMEFORMAT='%U %S %R'
for ((r = 1; r <= repeats; r++)); do
    data="$scratch/data$r"
    prepare "$data"
    settle
    # The run, with a time stamp for every progress line.
    stamps="$scratch/stamps$r"
    { time /usr/bin/time -f '%M' -o "$scratch/rss" \
          "$program/valto" --program-folder "$program" --data "$data" "$entry" \
          2>"$scratch/err" | while IFS= read -r line; do
              if [[ "$line" == *"Simulation "*" of "* || "$line" == *"Simulation No. "* ]]; then
                  echo "$EPOCHREALTIME" >>"$stamps"
              fi
          done; } 2>"$scratch/run.time"
    read -r run_user run_sys run_wall <"$scratch/run.time"

    # The bare simulator runs in a folder beside the work folder (the name file points one
    # level up to the data folder), with the name file and well file the run left.
    bare="$data/bare"
    mkdir "$bare"
    result="$data/SOWORK/$(tr '[:lower:]' '[:upper:]' <<<"$operation")"
    cp "$result/MODFNAME.NAM" "$result/model.wel" "$bare"/
    printf 'modfname.nam' >"$bare/modflw96.dat"
    settle
    { time (cd "$bare" && for ((i = 0; i < n; i++)); do
                "$program/modflw96" <modflw96.dat >/dev/null
            done); } 2>"$scratch/bare.time"
    read -r bare_user bare_sys bare_wall <"$scratch/bare.time"

    awk -v ru="$run_user" -v rs="$run_sys" -v rw="$run_wall" -v bu="$bare_user" \
        -v bs="$bare_sys" -v bw="$bare_wall" -v n="$n" -v r="$r" -v repeats="$repeats" '
    BEGIN {
        run = ru + rs; bare = bu + bs
        if (repeats > 1) printf "repeat %d\n", r
        printf "simulations            %d\n", n
        printf "run CPU / wall         %.2f s / %.2f s\n", run, rw
        printf "bare simulator CPU     %.2f s (wall %.2f s)\n", bare, bw
        printf "engine CPU             %.2f s = %.1f %% of the run\n", run - bare,
               100 * (run - bare) / run
        printf "%f %f\n", run, bare >> "'"$scratch/cpu"'"
    }'
    printf 'peak RSS               %s KiB\n' "$(cat "$scratch/rss")"
    awk '
    { t[NR] = $1 }
    END {
        k = int((NR - 1) / 2)
        if (k > 100) k = 100
        if (k < 1) exit
        printf "wall per simulation    first %d: %.2f ms, last %d: %.2f ms\n", k,
            1000 * (t[k + 1] - t[1]) / k, k, 1000 * (t[NR] - t[NR - k]) / k
    }' "$stamps"
done
if ((repeats > 1)); then
    awk '
    NR == 1 || $1 < run { run = $1 }
    NR == 1 || $2 < bare { bare = $2 }
    END {
        printf "shortest: run CPU %.2f s, bare simulator CPU %.2f s, engine %.2f s = %.1f %% of the run\n",
               run, bare, run - bare, 100 * (run - bare) / run
    }' "$scratch/cpu"
fi
