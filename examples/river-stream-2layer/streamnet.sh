#!/bin/sh
# User program of the user-defined state variable StreamNet (CONSTRAINTS.DAT data table 19,
# option 1). VALTO starts it in the work folder after the flow model; it writes the net stream
# leakage into the aquifer (inflow minus outflow, the rates of the last time step), added over
# the stress periods of the listing file model.lst, into streamnet.txt.
exec awk '
/^ *IN:/ { side = 1 }
/^ *OUT:/ { side = -1 }
/STREAM LEAKAGE =/ { net += side * $NF; found = 1 }
END {
    if (!found) exit 1
    printf "%.7g\n", net
}' model.lst > streamnet.txt
