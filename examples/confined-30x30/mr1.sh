#!/bin/sh
# Realization 1 of SMI.DAT: its transmissivity field becomes kfield.dat of the data folder.
cp ../kfield1.dat ../kfield.dat
