#!/bin/sh
# Realization 3 of SMI.DAT: its transmissivity field becomes kfield.dat of the data folder.
cp ../kfield3.dat ../kfield.dat
