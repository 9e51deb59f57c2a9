#!/usr/bin/env bash
# The time to generate one random field of NROW x NCOL cells (default 300 x 300, cells of 10,
# exponential covariance, variance 0.25 of log10 K, correlation length 100, mean -4).
#
#   bench/engine/field_generation.sh BUILD_FOLDER [NROW NCOL [COUNT]]
#
# Builds bench/engine/field_generation.cpp against the build's engine library, then times COUNT
# fields (default 3) in a scratch folder.
set -euo pipefail
build=$(cd "$1" && pwd)
nrow=${2:-300}
ncol=${3:-300}
count=${4:-3}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
c++ -std=c++20 -O2 -I"$source_dir/src" "$source_dir/bench/engine/field_generation.cpp" \
    "$build/src/libvaltocore.a" -o "$scratch/field_generation"
"$scratch/field_generation" "$scratch" "$nrow" "$ncol" 10 1 0.25 100 -4 1 field.dat '(10F12.4)' \
    "$count"
du -sh "$scratch" | awk '{print "files written: " $1}'
