#!/bin/sh
# Automated operations of this example, before step 1 (OP1); runs in SOWORK. STIMULI.DAT holds
# the OP1 setup: the first sequence keeps it as STIMULI_OP1.DAT, later sequences bring it back
# from there (step 2 replaces STIMULI.DAT).
set -e
cd ..
if [ -f STIMULI_OP1.DAT ]; then
    cp STIMULI_OP1.DAT STIMULI.DAT
else
    cp STIMULI.DAT STIMULI_OP1.DAT
fi
