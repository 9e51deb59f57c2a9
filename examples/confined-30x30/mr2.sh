#!/bin/sh
# Realization 2 of SMI.DAT: its transmissivity field becomes kfield.dat of the data folder.
cp ../kfield2.dat ../kfield.dat
