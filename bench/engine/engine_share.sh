#!/usr/bin/env bash
# The engine's cost per simulation, beside the flow simulator's.
#
#   bench/engine/engine_share.sh PROGRAM_FOLDER N [EXAMPLE] [op1|op2|op3]
#
# Runs OP1 (or OP2: generation 1 and every later generation of 20 strategies, without elites;
# N a multiple of 20; or OP3: trials of 20 moves from the strategies of STIR.DAT, N a multiple
# of 20) with N simulations of the example (default confined-30x30) with the
# archives kept,
# then N bare runs of the flow simulator on the same model. Prints the CPU seconds of both, the
# engine's share of the run's CPU, and the mean wall time per simulation over the first and the
# last 100 simulations of the run (from the progress lines, as they arrive).
set -euo pipefail
program=$(cd "$1" && pwd)
n=$2
example=${3:-confined-30x30}
operation=${4:-op1}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

data="$scratch/data"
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


# The run, with a time stamp for every progress line.
stamps="$scratch/stamps"
TIMEFORMAT='%U %S %R'
{ time /usr/bin/time -f '%M' -o "$scratch/rss" \
      "$program/valto" --program-folder "$program" --data "$data" "$entry" \
      2>"$scratch/err" | while IFS= read -r line; do
          if [[ "$line" == *"Simulation "*" of "* || "$line" == *"Simulation No. "* ]]; then
              echo "$EPOCHREALTIME" >>"$stamps"
          fi
      done; } 2>"$scratch/run.time"
read -r run_user run_sys run_wall <"$scratch/run.time"

# The bare simulator runs in a folder beside the work folder (the name file points one level
# up to the data folder), with the name file and well file the run left.
bare="$data/bare"
mkdir "$bare"
result="$data/SOWORK/$(tr '[:lower:]' '[:upper:]' <<<"$operation")"
cp "$result/MODFNAME.NAM" "$result/model.wel" "$bare"/
printf 'modfname.nam' >"$bare/modflw96.dat"
cd "$bare"
{ time (for ((i = 0; i < n; i++)); do "$program/modflw96" <modflw96.dat >/dev/null; done); } \
    2>"$scratch/bare.time"
read -r bare_user bare_sys bare_wall <"$scratch/bare.time"

awk -v ru="$run_user" -v rs="$run_sys" -v rw="$run_wall" -v bu="$bare_user" -v bs="$bare_sys" \
    -v bw="$bare_wall" -v n="$n" '
BEGIN {
    run = ru + rs; bare = bu + bs
    printf "simulations            %d\n", n
    printf "run CPU / wall         %.2f s / %.2f s\n", run, rw
    printf "bare simulator CPU     %.2f s (wall %.2f s)\n", bare, bw
    printf "engine CPU             %.2f s = %.1f %% of the run\n", run - bare, 100 * (run - bare) / run
}'
printf 'peak RSS               %s KiB\n' "$(cat "$scratch/rss")"
awk -v n="$n" '
{ t[NR] = $1 }
END {
    k = int((NR - 1) / 2)
    if (k > 100) k = 100
    if (k < 1) exit
    printf "wall per simulation    first %d: %.2f ms, last %d: %.2f ms\n", k,
        1000 * (t[k + 1] - t[1]) / k, k, 1000 * (t[NR] - t[NR - k]) / k
}' "$stamps"
