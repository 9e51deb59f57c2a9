/*
 * Holds the fixed report texts of the fifteen state-variable kinds in one constexpr table whose
 * entries follow the order of the SvKind enumerators, so an enumerator's underlying value is the
 * position of its entry. Each entry pairs the array prefix with two OPT.OUT headings, an analysis
 * title and label, a Monte Carlo title and label, and a flag telling whether the kind is reported
 * per stress period. The table holds only string literals, so it needs no setup at run time and
 * its pointers stay valid for the whole program. modelStatusText gives the OPT.OUT wording of a
 * model status code.
 */
#pragma once
// The fifteen state-variable kinds as the reports and the network parts name them: array prefix,
// OPT.OUT headings, ANALYSIS.OUT titles and labels. Headings carry the units.
#include <array>

namespace valto {

// Seven texts and a flag per kind. Every pointer refers to a string literal, so an entry can be
// copied freely and owns no memory.
struct SvKindText {
    // Short array prefix, such as "HD" for heads or "GRD" for gradients; the last two kinds use
    // whole words ("MassRemoval", "UserDefinedVariable") instead.
    const char* prefix;
    // The unit stands in square brackets at the end of the heading; the user-defined kind has no
    // unit.
    const char* heading;             // OPT.OUT, realization 1
    // Differs from heading only for kinds 5 to 10, where Seepage becomes Interflow, and for mass
    // removal, where Block becomes Wells; for every other kind both headings are the same text.
    const char* headingRealization;  // OPT.OUT, realizations 2..R
    // Upper-case section title; the stream seepage entry speaks of control reaches where the other
    // seepage entries speak of control locations.
    const char* analysisTitle;
    const char* analysisLabel;
    // For kinds 1 to 4 and 11 to 13 this is the analysis title with MONTE CARLO in front; for the
    // seepage kinds it speaks of interflow, as headingRealization does.
    const char* monteCarloTitle;
    // Equal to analysisLabel for kinds 1 to 4 and 11 to 13; the seepage kinds use Interf. in place
    // of Seepage, and the last two kinds use upper-case labels.
    const char* monteCarloLabel;
    bool perPeriod;  // kinds 1 to 10; kinds 11 to 14 use time index 1, kind 15 has none
};

// Entry 0 is Head and entry 14 is UserDefined, matching SvKind. The size is the literal 15, which
// must stay equal to kSvKinds of stir_file.h; this header includes only <array>.
inline constexpr std::array<SvKindText, 15> kSvKindTexts{{
    {"HD", "Hydraulic Head Values at Head Control Locations [L]",
     "Hydraulic Head Values at Head Control Locations [L]",
     "ANALYSIS OF HEADS AT HEAD CONTROL LOCATIONS", "Head",
     "MONTE CARLO ANALYSIS OF HEADS AT HEAD CONTROL LOCATIONS", "Head", true},
    {"GRD", "Gradient Values at Gradient Control Locations [L/L or L/T]",
     "Gradient Values at Gradient Control Locations [L/L or L/T]",
     "ANALYSIS OF HEAD DIFFERENCE/GRADIENT AT GRADIENT CONTROL LOCATIONS", "Gradient",
     "MONTE CARLO ANALYSIS OF HEAD DIFFERENCE/GRADIENT AT GRADIENT CONTROL LOCATIONS", "Gradient",
     true},
    {"SFL", "Stream Flow Rate Values at Stream Flow Control Locations [L^3/T]",
     "Stream Flow Rate Values at Stream Flow Control Locations [L^3/T]",
     "ANALYSIS OF STREAM FLOW AT S. FLOW CONTROL LOCATIONS", "S. Flow",
     "MONTE CARLO ANALYSIS OF STREAM FLOW AT S. FLOW CONTROL LOCATIONS", "S. Flow", true},
    {"STG", "Stream Stage Elevation Values at Stream Stage Control Locations [L]",
     "Stream Stage Elevation Values at Stream Stage Control Locations [L]",
     "ANALYSIS OF STREAM STAGE AT S. STAGE CONTROL LOCATIONS", "S. Stage",
     "MONTE CARLO ANALYSIS OF STREAM STAGE AT S. STAGE CONTROL LOCATIONS", "S. Stage", true},
    {"DRI", "Drain/Aquifer Seepage Rate Values at D/A Seepage Control Locations [L^3/T]",
     "Drain/Aquifer Interflow Rate Values at D/A Interflow Control Locations [L^3/T]",
     "ANALYSIS OF DRAIN/AQUIFER SEEPAGE CONTROL LOCATIONS", "D/A Seepage.",
     "MONTE CARLO ANALYSIS OF DRAIN/AQUIFER INTERFLOW AT D/A INTERFLOW CONTROL LOCATIONS",
     "D/A Interf.", true},
    {"DRIGRP", "Total Drain/Aquifer Seepage Rate Values at D/A Seepage Groups [L^3/T]",
     "Total Drain/Aquifer Interflow Rate Values at D/A Interflow Groups [L^3/T]",
     "ANALYSIS OF DRAIN/AQUIFER SEEPAGE CONTROL GROUPS", "D/A Seepage G.",
     "MONTE CARLO ANALYSIS OF TOTAL DRAIN/AQUIFER INTERFLOW AT D/A INTERFLOW CONTROL GROUPS",
     "D/A G.Interf.", true},
    {"RVI", "River/Aquifer Seepage Rate Values at R/A Seepage Control Locations [L^3/T]",
     "River/Aquifer Interflow Rate Values at R/A Interflow Control Locations [L^3/T]",
     "ANALYSIS OF RIVER/AQUIFER SEEPAGE CONTROL LOCATIONS", "R/A Seepage.",
     "MONTE CARLO ANALYSIS OF RIVER/AQUIFER INTERFLOW AT R/A INTERFLOW CONTROL LOCATIONS",
     "R/A Interf.", true},
    {"RVIGRP", "Total River/Aquifer Seepage Rate Values at R/A Seepage Groups [L^3/T]",
     "Total River/Aquifer Interflow Rate Values at R/A Interflow Groups [L^3/T]",
     "ANALYSIS OF RIVER/AQUIFER SEEPAGE CONTROL GROUPS", "R/A Seepage G.",
     "MONTE CARLO ANALYSIS OF TOTAL RIVER/AQUIFER INTERFLOW AT R/A INTERFLOW CONTROL GROUPS",
     "R/A G. Interf.", true},
    {"STI", "Stream/Aquifer Seepage Rate Values at S/A Seepage Control Locations [L^3/T]",
     "Stream/Aquifer Interflow Rate Values at S/A Interflow Control Locations [L^3/T]",
     "ANALYSIS OF STREAM/AQUIFER SEEPAGE CONTROL REACHES", "S/A Seepage.",
     "MONTE CARLO ANALYSIS OF STREAM/AQUIFER INTERFLOW AT S/A INTERFLOW CONTROL LOCATIONS",
     "S/A Interf.", true},
    {"STIGRP", "Total Stream/Aquifer Seepage Rate Values at S/A Seepage Groups [L^3/T]",
     "Total Stream/Aquifer Interflow Rate Values at S/A Interflow Groups [L^3/T]",
     "ANALYSIS OF STREAM/AQUIFER SEEPAGE CONTROL GROUPS", "S/A Seepage G.",
     "MONTE CARLO ANALYSIS OF TOTAL STREAM/AQUIFER INTERFLOW AT S/A INTERFLOW CONTROL GROUPS",
     "S/A G.Interf.", true},
    {"CMAX", "Maximum Concentration Values within CMAX Control Zones [M/L^3]",
     "Maximum Concentration Values within CMAX Control Zones [M/L^3]",
     "ANALYSIS OF MAXIMUM CONTAMINANT CONCENTRATION AT CMAX CONTROL ZONES", "Max.Conc.",
     "MONTE CARLO ANALYSIS OF MAXIMUM CONTAMINANT CONCENTRATION AT CMAX CONTROL ZONES", "Max.Conc.",
     false},
    {"RESMAS", "Total Residual Contaminant Mass Values within Mass Control Zones [M]",
     "Total Residual Contaminant Mass Values within Mass Control Zones [M]",
     "ANALYSIS OF RESIDUAL CONTAMINANT MASS AT RES. MASS CONTROL ZONES", "Res.Mass",
     "MONTE CARLO ANALYSIS OF RESIDUAL CONTAMINANT MASS AT RES. MASS CONTROL ZONES", "Res.Mass",
     false},
    {"CONC", "Concentration Values at Concentration Control Locations [M/L^3]",
     "Concentration Values at Concentration Control Locations [M/L^3]",
     "ANALYSIS OF CONTAMINANT CONCENTRATIONS AT CONC. CONTROL LOCATIONS", "Conc.",
     "MONTE CARLO ANALYSIS OF CONTAMINANT CONCENTRATIONS AT CONC. CONTROL LOCATIONS", "Conc.",
     false},
    {"MassRemoval", "Mass Removal Values at Defined Block Control Locations [M^3]",
     "Mass Removal Values at Defined Wells Control Locations [M^3]",
     "ANALYSIS OF MASS REMOVAL CONTROL LOCATIONS", "Mass Removal",
     "MONTE CARLO ANALYSIS OF MASS REMOVAL AT MASS REMOVAL CONTROL LOCATIONS", "MASS REMOVAL",
     false},
    {"UserDefinedVariable", "User Defined Variable Values", "User Defined Variable Values",
     "ANALYSIS OF USER DEFINED VARIABLE CONTROL LOCATIONS", "USE DEFINED CONTROL VARIABLE",
     "MONTE CARLO ANALYSIS OF USER DEFINED VARIABLE", "USER DEFINED VARIABLE", false},
}};

// The text of a model status code in OPT.OUT.
const char* modelStatusText(int code);

}  // namespace valto
