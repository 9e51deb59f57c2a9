#!/bin/sh
# Automated operations of this example, before step 2 (OP0); runs in SOWORK. STIMULI.DAT becomes
# the OP0 setup of STIMULI_OP0.DAT with its user strategies (data table 11) replaced by the three
# best strategies of step 1: feasible ones first, then by objective value (STIR_OBJ.OUT), with
# their six pumping-block rates from STIR.DAT, which the sequence has just made from STIR.OUT.
set -e
best=$(sort -k3,3nr -k2,2g STIR_OBJ.OUT | head -n 3 | awk '{ print $1 }')
[ "$(echo "$best" | wc -w)" -eq 3 ] || { echo "step 1 left fewer than 3 strategies" >&2; exit 1; }
awk -v best="$best" '
    FNR == NR {
        for (i = 1; i <= NF; ++i) {
            if ($i !~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/) { name = $i; n = 0 }
            else if (++n <= 6) rates[name] = rates[name] "  " $i
        }
        next
    }
    skipping && /^END/ { skipping = 0 }
    skipping { next }
    { print }
    /Data table 11/ {
        k = split(best, names, /[ \n]+/)
        for (j = 1; j <= k; ++j) print j rates[names[j]]
        skipping = 1
    }
' ../STIR.DAT ../STIMULI_OP0.DAT > ../STIMULI.DAT.new
mv ../STIMULI.DAT.new ../STIMULI.DAT
