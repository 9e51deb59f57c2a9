#!/usr/bin/env bash
# The engine's cost in a Monte Carlo analysis, beside the flow simulator's.
#
#   bench/engine/monte_carlo_share.sh PROGRAM_FOLDER [N]
#
# On a copy of the confined example with the random transmissivity set-up (STIMULI_KFIELD_OP2.DAT,
# ANALYSIS.DAT): runs OP2 (not timed), then the analysis with N Monte Carlo simulations
# (default 100; one random field each), then N + 1 bare runs of the flow simulator on the name
# file, well file and field the analysis left. Prints the CPU seconds of both and the engine's
# share: (analysis - bare) / bare.
set -euo pipefail
program=$(cd "$1" && pwd)
n=${2:-100}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

data="$scratch/data"
cp -r "$source_dir/examples/confined-30x30" "$data"
cp "$data/STIMULI_KFIELD_OP2.DAT" "$data/STIMULI.DAT"
"$program/valto" --program-folder "$program" --data "$data" op2-op3 >/dev/null
sed -i -E "0,/^20$/s//$n/" "$data/ANALYSIS.DAT"

TIMEFORMAT='%U %S %R'
{ time "$program/valto" --program-folder "$program" --data "$data" analysis >/dev/null; } \
    2>"$scratch/run.time"
read -r run_user run_sys run_wall <"$scratch/run.time"
grep -q "(based on $n simulations)" "$data/SOWORK/ANALYSIS.OUT"

# The bare runs in a folder beside the work folder (the name file points one level up to the
# data folder), with the files the analysis left.
bare="$data/bare"
mkdir "$bare"
cp "$data/SOWORK/MODFNAME.NAM" "$data/SOWORK/model.wel" "$data/SOWORK/kfield.dat" "$bare"/
printf 'modfname.nam' >"$bare/modflw96.dat"
cd "$bare"
{ time (for ((i = 0; i <= n; i++)); do "$program/modflw96" <modflw96.dat >/dev/null; done); } \
    2>"$scratch/bare.time"
read -r bare_user bare_sys bare_wall <"$scratch/bare.time"

awk -v ru="$run_user" -v rs="$run_sys" -v rw="$run_wall" -v bu="$bare_user" -v bs="$bare_sys" \
    -v bw="$bare_wall" -v n="$n" '
BEGIN {
    run = ru + rs; bare = bu + bs
    printf "analysis with %d Monte Carlo simulations: %.3f s CPU (%.3f s wall)\n", n, run, rw
    printf "bare flow simulator, %d runs:              %.3f s CPU (%.3f s wall)\n", n + 1, bare, bw
    printf "engine outside the simulator:             %.3f s CPU, %.1f %% of the simulator time\n",
           run - bare, (run - bare) / bare * 100
}'
