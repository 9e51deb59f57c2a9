#!/usr/bin/env bash
# Side-by-side benchmark: OP1 with NSIMS simulations on the confined example at 100 x 100 cells,
# one at a time (--jobs 1), two at a time (--jobs 2) and on two MPI worker ranks (mpirun -np 3),
# with OpenMPI's default messaging layer and with its shared-memory one (--mca pml ob1), which on
# one machine starts faster and costs less per message.
# Each case runs REPEATS times and its shortest wall time is reported (the machine may be shared),
# with the 1-minute load average before the case.
# A further run with a timing wrapper around the flow simulator gives the simulator's time per
# simulation, and so the engine's share of a run.
#   usage: bench/parallel/run.sh PROGRAM_FOLDER [NSIMS] [REPEATS]
set -euo pipefail
programs=$(cd "$1" && pwd)
nsims=${2:-200}
repeats=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python3 "$here/make_model.py" "$here/../../examples/confined-30x30" "$scratch/data" "$nsims"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

seconds() {  # the wall time of one run of "$@", in seconds
    local start end
    rm -rf "$scratch/data/SOWORK"
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$scratch/err.txt" || { cat "$scratch/err.txt" >&2; return 1; }
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

shortest() {  # the shortest of REPEATS runs
    local best="" t
    for _ in $(seq "$repeats"); do
        t=$(seconds "$@")
        if [[ -z "$best" ]] || (( $(echo "$t < $best" | bc) )); then best=$t; fi
    done
    echo "$best"
}

load() { cut -d' ' -f1 /proc/loadavg; }

valto=("$programs/valto" --program-folder "$programs" --data "$scratch/data")
l1=$(load)
t1=$(shortest "${valto[@]}" --jobs 1 op0-op1)
l2=$(load)
t2=$(shortest "${valto[@]}" --jobs 2 op0-op1)
tm=""
if command -v mpirun >/dev/null; then
    lm=$(load)
    tm=$(shortest mpirun --oversubscribe -np 3 "${valto[@]}" --mpi op0-op1)
    lo=$(load)
    to=$(shortest mpirun --oversubscribe --mca pml ob1 -np 3 "${valto[@]}" --mpi op0-op1)
fi

# The simulator alone: a program folder whose modflw96 times the real one.
mkdir -p "$scratch/timed"
cp "$programs/ERRMSG.VTO" "$scratch/timed/"
[[ -f "$programs/VALTO.cfg" ]] && cp "$programs/VALTO.cfg" "$scratch/timed/"
cat >"$scratch/timed/modflw96" <<WRAPPER
#!/bin/sh
start=\$(date +%s%N)
"$programs/modflw96" "\$@"
status=\$?
echo \$((\$(date +%s%N) - start)) >> "$scratch/simulator.ns"
exit \$status
WRAPPER
chmod +x "$scratch/timed/modflw96"
rm -f "$scratch/simulator.ns"
seconds "$programs/valto" --program-folder "$scratch/timed" --data "$scratch/data" --jobs 1 \
    op0-op1 >/dev/null
runs=$(wc -l <"$scratch/simulator.ns")
simulator=$(awk '{ s += $1 } END { printf "%.4f", s / 1e9 }' "$scratch/simulator.ns")

echo "simulations (flow runs): $runs, shortest of $repeats runs each"
echo "--jobs 1:          $t1 s   (load $l1)"
echo "--jobs 2:          $t2 s   speed-up $(echo "scale=2; $t1 / $t2" | bc)   (load $l2)"
if [[ -n "$tm" ]]; then
    echo "mpirun -np 3:      $tm s   speed-up $(echo "scale=2; $t1 / $tm" | bc)   (load $lm)"
    echo "  --mca pml ob1:   $to s   speed-up $(echo "scale=2; $t1 / $to" | bc)   (load $lo)"
fi
echo "simulator per run: $(echo "scale=4; $simulator / $runs" | bc) s"
echo "engine share (--jobs 1): $(echo "scale=3; 1 - $simulator / $t1" | bc)"
