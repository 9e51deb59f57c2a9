// CONSTRAINTS.DAT: STIR options, counts, groups and control locations.
#include <algorithm>
#include <initializer_list>

#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/preprocess.h"
#include "core/stop.h"
#include "input/readers.h"
#include "input/run_context.h"
#include "input/table_reader.h"

namespace valto {

namespace {

// Running minima start above and maxima below any simulated value, so the first value replaces
// both.
constexpr double kNoMinimum = 1.0E30;
constexpr double kNoMaximum = -1.0E30;

// Array names carry the file name into the messages of createVec and createMat.
std::string nameOf(const char* array) {
    return std::string(array) + " in CONSTRAINTS.DAT";
}

// This is the item-failure callback given to the table reader. Table numbers up to 1 and from 20
// on go to genericTableFailure first. The stopWith that follows names the table and the file.
void constraintsItemFailure(int table) {
    if (table <= 1 || table >= 20) genericTableFailure(table);
    stopWith(format("Data input error (data is missing or incorrectly entered) in data table %d "
                    "in CONSTRAINTS.DAT.",
                    table),
             0, Icon::Error, kErrorCaptionPlain);
}

// The state every table helper needs. nper and op4 are copied from the stimuli once, before any
// table is read.
struct Context {
    RunContext& s;
    ConstraintsModel& cs;
    TableReader& r;
    int nper;
    bool op4;
};

// Starts a table of `count` records of at least `perRecord` items: sizes are checked against
// what the file still holds before any array is created.
bool startTable(Context& c, int table, int count, long long perRecord) {
    // With no records, the table is not opened and nothing is consumed from the file. Callers
    // still create their arrays, of size count.
    if (count <= 0) return false;
    c.r.table(table);
    c.r.requireItems(count, perRecord);
    return true;
}

// Opens a table of count records: sequence numbers must follow positions.
void expectSequence(Context& c, int position) {
    // A record's first integer must be its own position. For example, record 3 must start with 3,
    // or the read fails.
    if (c.r.readInt() != position) c.r.fail();
}

// Reads one integer field per array for every record of a table of locations.
void readIntRecords(Context& c, int table, int count, std::initializer_list<Vec<int>*> fields,
                    std::initializer_list<const char*> names) {
    // The per-record item count is the sequence number plus one integer per field. For layer, row
    // and column that is 4.
    const bool present = startTable(c, table, count, 1LL + static_cast<long long>(fields.size()));
    auto name = names.begin();
    // Arrays are created before the count is tested, so a count of 0 still leaves them created.
    for (Vec<int>* f : fields) createVec(*f, count, nameOf(*name++));
    if (!present) return;
    for (int i = 1; i <= count; ++i) {
        expectSequence(c, i);
        for (Vec<int>* f : fields) (*f)[i] = c.r.readInt();
        // Every table of locations starts with layer, row and column.
        const auto cell = fields.begin();
        // Each record's cell is checked as soon as it is read, and the message carries the record
        // number and the table.
        checkGridCell(c.s.problem.stimuli, (*cell[0])[i], (*cell[1])[i], (*cell[2])[i],
                      format("Control location %d", i), "CONSTRAINTS.DAT", table);
    }
    c.r.end();
}

void createExtremes(Mat<double>& lo, Mat<double>& hi, int count, int nper, const char* loName,
                    const char* hiName) {
    createMat(lo, count, nper, nameOf(loName));
    createMat(hi, count, nper, nameOf(hiName));
    lo.fill(kNoMinimum);
    hi.fill(kNoMaximum);
}

// A member list of a group: count then members, or -1 for all `total` items (members 1..total,
// negated when `negate`). `valid` says which explicit counts the table accepts.
template <typename Valid, typename Invalid>
void readMembers(Context& c, int g, int total, Vec<int>& counts, Mat<int>& members, bool negate,
                 Valid valid, Invalid invalidCount) {
    // For example, -1 with total 3 and negate gives the count 3 and the members -1, -2, -3.
    const int n = c.r.readInt();
    if (n == -1) {
        counts[g] = total;
        for (int m = 1; m <= total; ++m) members(g, m) = negate ? -m : m;
        return;
    }
    // invalidCount ends the read. Each member's absolute value must lie in 1..total, and its sign
    // is stored as read.
    if (!valid(n)) invalidCount();
    counts[g] = n;
    for (int m = 1; m <= n; ++m) {
        const int member = c.r.readInt();
        const int index = member < 0 ? -member : member;
        if (index < 1 || index > total) c.r.fail();
        members(g, m) = member;
    }
}

// With upToTotal a group may hold every item; without it, fewer than total. For example, 4 drains
// allow drain groups of at most 3, while 4 river locations allow river groups of 4. A non-null
// invalidLabel is reported before the failure.
void readGroupTable(Context& c, int table, int groups, int total, Vec<int>& counts,
                    Mat<int>& members, const char* countName, const char* memberName,
                    bool upToTotal, const char* invalidLabel) {
    const bool present = startTable(c, table, groups, 2);
    createVec(counts, groups, nameOf(countName));
    // Taking the larger of total and 1 keeps at least one column when there are no items.
    createMat(members, groups, std::max(total, 1), nameOf(memberName));
    if (!present) return;
    for (int g = 1; g <= groups; ++g) {
        expectSequence(c, g);
        readMembers(
            c, g, total, counts, members, false,
            [&](int n) { return n > 0 && (upToTotal ? n <= total : n < total); },
            [&] {
                if (invalidLabel) report(c.s, -2000, 0, 0, invalidLabel);
                c.r.fail();
            });
    }
    c.r.end();
}

void readPumpingGroups(Context& c) {
    ConstraintsModel& cs = c.cs;
    const int nwb = c.s.problem.stimuli.NWB;
    // NW + NWB bounds the explicit count and sizes the member matrix. -1 and each member's range
    // are taken against NWB alone.
    const int total = c.s.problem.stimuli.NW + nwb;
    const bool present = startTable(c, 2, cs.NGROUPS, 2);
    createVec(cs.NPINPGRP, cs.NGROUPS, nameOf("PRE-OPT NPINPGRP"));
    createMat(cs.PINPGRP, cs.NGROUPS, std::max(total, 1), nameOf("PRE-OPT PINPGRP"));
    if (!present) return;
    for (int g = 1; g <= cs.NGROUPS; ++g) {
        expectSequence(c, g);
        readMembers(
            c, g, nwb, cs.NPINPGRP, cs.PINPGRP, true, [&](int n) { return n >= 1 && n <= total; },
            [&] { c.r.fail(); });
    }
    c.r.end();
}

void readWellDiversionGroups(Context& c) {
    ConstraintsModel& cs = c.cs;
    const StimuliModel& st = c.s.problem.stimuli;
    // Each record holds at least a sequence number and two counts, one for wells and one for
    // diversions.
    const bool present = startTable(c, 4, cs.NPDGROUPS, 3);
    createVec(cs.NPINPDGRP, cs.NPDGROUPS, nameOf("NPINPDGRP"));
    createMat(cs.PINPDGRP, cs.NPDGROUPS, std::max(st.NW, 1), nameOf("PINPDGRP"));
    createVec(cs.NDINPDGRP, cs.NPDGROUPS, nameOf("NDINPDGRP"));
    createMat(cs.DINPDGRP, cs.NPDGROUPS, std::max(st.ND, 1), nameOf("DINPDGRP"));
    if (!present) return;
    for (int g = 1; g <= cs.NPDGROUPS; ++g) {
        expectSequence(c, g);
        // The well list comes first and the diversion list second. Each has its own count, or -1
        // for all.
        readMembers(
            c, g, st.NW, cs.NPINPDGRP, cs.PINPDGRP, false,
            [&](int n) { return n >= 1 && n <= st.NW; }, [&] { c.r.fail(); });
        readMembers(
            c, g, st.ND, cs.NDINPDGRP, cs.DINPDGRP, false,
            [&](int n) { return n >= 1 && n <= st.ND; },
            [&] {
                report(c.s, -2000, 0, 0,
                       "Invalid number of diversions in in a Well & Diversion Group");
                c.r.fail();
            });
    }
    c.r.end();
}

void readGradients(Context& c) {
    ConstraintsModel& cs = c.cs;
    const bool present = startTable(c, 6, cs.NGRD, 3);
    createVec(cs.HDGRD1, cs.NGRD, nameOf("HDGRD1"));
    createVec(cs.HDGRD2, cs.NGRD, nameOf("HDGRD2"));
    if (!present) return;
    // Table 5 and NHD are read before this table, so the head location numbers can be checked
    // here.
    for (int i = 1; i <= cs.NGRD; ++i) {
        expectSequence(c, i);
        cs.HDGRD1[i] = c.r.readInt();
        cs.HDGRD2[i] = c.r.readInt();
        // A gradient is taken between two head locations of table 5.
        for (int h : {cs.HDGRD1[i], cs.HDGRD2[i]})
            if (h < 1 || h > cs.NHD) c.r.fail();
    }
    c.r.end();
}

// The OP4-only "JustPassNoOfPeriod" entry: read for OP4, 1 with a single stress period.
int justPass(Context& c) {
    int v = 1;
    if (c.op4) v = c.r.readInt();
    return c.nper == 1 ? 1 : v;
}

// References into the model, so readZones fills the model's own arrays.
struct ZoneFields {
    Vec<int>& spc;
    Vec<int>& dmn;
    Vec<std::string>& file;
    Vec<int>& flag;
    Vec<double>& time;
    Vec<int>& pass;
};

void readZones(Context& c, int table, int count, ZoneFields z,
               std::initializer_list<const char*> names) {
    // Five items is the shortest record: sequence, species, zone, flag and time. A zone of -1 has
    // no file name, and outside OP4 there is no period entry.
    const bool present = startTable(c, table, count, 5);
    auto name = names.begin();
    createVec(z.spc, count, nameOf(*name++));
    createVec(z.dmn, count, nameOf(*name++));
    createVec(z.file, count, nameOf(*name++));
    createVec(z.flag, count, nameOf(*name++));
    createVec(z.time, count, nameOf(*name++));
    createVec(z.pass, count, nameOf(*name++));
    if (!present) return;
    for (int i = 1; i <= count; ++i) {
        expectSequence(c, i);
        z.spc[i] = c.r.readInt();
        z.dmn[i] = c.r.readInt();
        // Zone -1 covers the whole grid, so no file name is read and the name stays empty.
        if (z.dmn[i] != -1) z.file[i] = c.r.readFileName("CONSTRAINTS.DAT");
        z.flag[i] = c.r.readInt();
        z.time[i] = c.r.readDouble();
        z.pass[i] = justPass(c);
    }
    c.r.end();
}

void readConcentrations(Context& c) {
    ConstraintsModel& cs = c.cs;
    const int n = cs.NCR;
    // The six items are sequence, species, layer, row, column and time, plus the OP4 entry.
    const bool present = startTable(c, 17, n, 6);
    createVec(cs.CRSPC, n, nameOf("CRSPC"));
    createVec(cs.CRLAY, n, nameOf("CRLAY"));
    createVec(cs.CRROW, n, nameOf("CRROW"));
    createVec(cs.CRCOL, n, nameOf("CRCOL"));
    createVec(cs.CRTIME, n, nameOf("CRTIME"));
    createVec(cs.crJustPassNoOfPeriod, n, nameOf("crJustPassNoOfPeriod"));
    if (!present) return;
    for (int i = 1; i <= n; ++i) {
        expectSequence(c, i);
        cs.CRSPC[i] = c.r.readInt();
        cs.CRLAY[i] = c.r.readInt();
        cs.CRROW[i] = c.r.readInt();
        cs.CRCOL[i] = c.r.readInt();
        checkGridCell(c.s.problem.stimuli, cs.CRLAY[i], cs.CRROW[i], cs.CRCOL[i],
                      format("Control location %d", i), "CONSTRAINTS.DAT", 17);
        cs.CRTIME[i] = c.r.readDouble();
        cs.crJustPassNoOfPeriod[i] = justPass(c);
    }
    c.r.end();
}

void readMassRemoval(Context& c) {
    ConstraintsModel& cs = c.cs;
    const int n = cs.NMassRemoval;
    // The three items are sequence, species and time.
    const bool present = startTable(c, 18, n, 3);
    createVec(cs.MassRemovalSPC, n, nameOf("MassRemovalSPC"));
    createVec(cs.MassRemovalTime, n, nameOf("MassRemovalTime"));
    createVec(cs.MassRemovalJustPassNoOfPeriod, n, nameOf("MassRemovalJustPassNoOfPeriod"));
    if (!present) return;
    for (int i = 1; i <= n; ++i) {
        expectSequence(c, i);
        cs.MassRemovalSPC[i] = c.r.readInt();
        cs.MassRemovalTime[i] = c.r.readDouble();
        cs.MassRemovalJustPassNoOfPeriod[i] = justPass(c);
    }
    c.r.end();
}

void readUserVariables(Context& c) {
    ConstraintsModel& cs = c.cs;
    const int n = cs.NUserDefinedVariable;
    // A count over 20 stops the run before any array is created.
    if (n > kMaxUserDefinedVariables)
        stopWith("The maximum number of user-defined variables is 20.", 0);
    // All six name arrays are sized for every variable. The names an option does not use stay
    // empty.
    for (Vec<std::string>* f : {&cs.UserSVProgram, &cs.UserSVBoundsProgram, &cs.UserSVInputFile,
                                &cs.UserSVValueFile, &cs.UserSVArchiveFile, &cs.UserSVName})
        createVec(*f, n, nameOf("UserSV"));
    createVec(cs.UserSVoption, n, nameOf("UserSVoption"));
    createVec(cs.UserDefinedVariableJustPassNoOfPeriod, n,
              nameOf("UserDefinedVariableJustPassNoOfPeriod"));
    createVec(cs.UserDefinedVariableMin, n, nameOf("UserDefinedVariableMin"));
    createVec(cs.UserDefinedVariableMax, n, nameOf("UserDefinedVariableMax"));
    // These extremes have no period dimension and are left out of createAllExtremes, so they are
    // filled here.
    cs.UserDefinedVariableMin.fill(kNoMinimum);
    cs.UserDefinedVariableMax.fill(kNoMaximum);
    // Records differ in length by option, so no item count is required before reading.
    if (n <= 0) return;
    c.r.table(19);
    for (int i = 1; i <= n; ++i) {
        expectSequence(c, i);
        cs.UserSVoption[i] = c.r.readInt();
        if (cs.UserSVoption[i] == 1) {
            for (std::string* name :
                 {&cs.UserSVProgram[i], &cs.UserSVBoundsProgram[i], &cs.UserSVInputFile[i],
                  &cs.UserSVValueFile[i], &cs.UserSVArchiveFile[i]})
                *name = c.r.readFileName("CONSTRAINTS.DAT");
            // The input file is copied from the data folder to the work folder under the same
            // name.
            copyFile(c.s.folders.data, cs.UserSVInputFile[i], c.s.folders.work,
                     cs.UserSVInputFile[i]);
        } else {
            // Options other than 1 give a single word: the variable's name.
            cs.UserSVName[i] = c.r.readWord();
        }
        cs.UserDefinedVariableJustPassNoOfPeriod[i] = justPass(c);
    }
    c.r.end();
}

void createAllExtremes(Context& c) {
    ConstraintsModel& cs = c.cs;
    const StimuliModel& st = c.s.problem.stimuli;
    const int nper = c.nper;
    createExtremes(cs.WBSMIN, cs.WBSMAX, st.NWB, nper, "PRE-OPT WBSMIN", "PRE-OPT WBSMAX");
    createExtremes(cs.DBSMIN, cs.DBSMAX, st.NDB, nper, "PRE-OPT DBSMIN", "PRE-OPT DBSMAX");
    createExtremes(cs.HDSMIN, cs.HDSMAX, cs.NHD, nper, "HDSMIN", "HDSMAX");
    createExtremes(cs.GRDSMIN, cs.GRDSMAX, cs.NGRD, nper, "GRDSMIN", "GRDSMAX");
    createExtremes(cs.SFLSMIN, cs.SFLSMAX, cs.NSFL, nper, "SFLSMIN", "SFLSMAX");
    createExtremes(cs.STGSMIN, cs.STGSMAX, cs.NSTG, nper, "STGSMIN", "STGSMAX");
    createExtremes(cs.DRISMIN, cs.DRISMAX, cs.NDRI, nper, "DRISMIN", "DRISMAX");
    createExtremes(cs.DRIGRPSMIN, cs.DRIGRPSMAX, cs.NDRIGROUPS, nper, "DRIGRPSMIN", "DRIGRPSMAX");
    createExtremes(cs.RVISMIN, cs.RVISMAX, cs.NRVI, nper, "RVISMIN", "RVISMAX");
    createExtremes(cs.RVIGRPSMIN, cs.RVIGRPSMAX, cs.NRVIGROUPS, nper, "RVIGRPSMIN", "RVIGRPSMAX");
    createExtremes(cs.STISMIN, cs.STISMAX, cs.NSTI, nper, "STISMIN", "STISMAX");
    createExtremes(cs.STIGRPSMIN, cs.STIGRPSMAX, cs.NSTIGROUPS, nper, "STIGRPSMIN", "STIGRPSMAX");
    createExtremes(cs.CMAXSMIN, cs.CMAXSMAX, cs.NCMAX, nper, "CMAXSMIN", "CMAXSMAX");
    createExtremes(cs.RESMASSMIN, cs.RESMASSMAX, cs.NRESMAS, nper, "RESMASSMIN", "RESMASSMAX");
    createExtremes(cs.CRSMIN, cs.CRSMAX, cs.NCR, nper, "CRSMIN", "CRSMAX");
    createExtremes(cs.MassRemovalMin, cs.MassRemovalMax, cs.NMassRemoval, nper, "MassRemovalMin",
                   "MassRemovalMax");
}

}  // namespace

void readConstraintsDat(RunContext& s) {
    ConstraintsModel& cs = s.problem.constraints;
    cs.read = false;
    announceOpening(s, "CONSTRAINTS.001");
    preprocess(s, "CONSTRAINTS.DAT", "CONSTRAINTS.001");
    // Reading works on CONSTRAINTS.001, which is made from CONSTRAINTS.DAT just above. Item
    // failures go to constraintsItemFailure.
    TableReader r = TableReader::open(s, "CONSTRAINTS.001", 2, constraintsItemFailure);
    Context c{s, cs, r, s.problem.stimuli.NPER, s.problem.stimuli.OP == 4};

    // Table 0 holds six integers, the STIR options.
    r.table(0);
    cs.FLAG1 = r.readInt();
    cs.flag1FirstSimulation = r.readInt();
    cs.flag1LastSimulation = r.readInt();
    cs.FLAG2 = r.readInt();
    cs.flag2First = r.readInt();
    cs.flag2Last = r.readInt();
    r.end();

    r.table(1);
    // Table 1 holds 23 integers. The first 18 are the counts, negatives become 0, and the last 5
    // are skipped.
    int counts[18];
    for (int& n : counts) n = std::max(0, r.readInt());
    r.skipInts(5);
    r.end();
    // The order of these pointers must match the order of the counts in the file.
    int* fields[18] = {&cs.NGROUPS,    &cs.NDGROUPS,     &cs.NPDGROUPS,
                       &cs.NHD,        &cs.NGRD,         &cs.NSFL,
                       &cs.NSTG,       &cs.NDRI,         &cs.NDRIGROUPS,
                       &cs.NRVI,       &cs.NRVIGROUPS,   &cs.NSTI,
                       &cs.NSTIGROUPS, &cs.NCMAX,        &cs.NRESMAS,
                       &cs.NCR,        &cs.NMassRemoval, &cs.NUserDefinedVariable};
    for (int i = 0; i < 18; ++i) *fields[i] = counts[i];

    // Tables are read in file order. Group tables check members against counts and locations read
    // before them, such as drain groups against NDRI.
    readPumpingGroups(c);
    // Diversion groups must have fewer members than ND, and no extra report is made.
    readGroupTable(c, 3, cs.NDGROUPS, s.problem.stimuli.ND, cs.NDINDGRP, cs.DINDGRP, "NDINDGRP",
                   "DINDGRP", false, nullptr);
    readWellDiversionGroups(c);
    readIntRecords(c, 5, cs.NHD, {&cs.HDLAY, &cs.HDROW, &cs.HDCOL}, {"HDLAY", "HDROW", "HDCOL"});
    readGradients(c);
    readIntRecords(c, 7, cs.NSFL, {&cs.SFLLAY, &cs.SFLROW, &cs.SFLCOL, &cs.SFLSEG, &cs.SFLRCH},
                   {"SFLLAY", "SFLROW", "SFLCOL", "SFLSEG", "SFLRCH"});
    readIntRecords(c, 8, cs.NSTG, {&cs.STGLAY, &cs.STGROW, &cs.STGCOL, &cs.STGSEG, &cs.STGRCH},
                   {"STGLAY", "STGROW", "STGCOL", "STGSEG", "STGRCH"});
    readIntRecords(c, 9, cs.NDRI, {&cs.DRILAY, &cs.DRIROW, &cs.DRICOL},
                   {"DRILAY", "DRIROW", "DRICOL"});
    readGroupTable(c, 10, cs.NDRIGROUPS, cs.NDRI, cs.NINDRIGRP, cs.DDRIGRP, "NINDRIGRP", "DDRIGRP",
                   false, "Drain Groups");
    readIntRecords(c, 11, cs.NRVI, {&cs.RVILAY, &cs.RVIROW, &cs.RVICOL},
                   {"RVILAY", "RVIROW", "RVICOL"});
    readGroupTable(c, 12, cs.NRVIGROUPS, cs.NRVI, cs.NRVIGRP, cs.RRVIGRP, "NRVIGRP", "RRVIGRP",
                   true, "River Groups");
    readIntRecords(c, 13, cs.NSTI, {&cs.STILAY, &cs.STIROW, &cs.STICOL, &cs.STISEG, &cs.STIRCH},
                   {"STILAY", "STIROW", "STICOL", "STISEG", "STIRCH"});
    readGroupTable(c, 14, cs.NSTIGROUPS, cs.NSTI, cs.NSTIGRP, cs.SSTIGRP, "NSTIGRP", "SSTIGRP",
                   true, "Stream Groups");
    readZones(c, 15, cs.NCMAX,
              {cs.CMAXSPC, cs.CMAXDMN, cs.CMAXZoneFile, cs.CMAXDMNFLAG, cs.CMAXDMNTime,
               cs.CmaxJustPassNoOfPeriod},
              {"CMAXSPC", "CMAXDMN", "CMAXDMN file", "CMAXDMNFLAG", "CMAXDMNTime",
               "CmaxJustPassNoOfPeriod"});
    readZones(c, 16, cs.NRESMAS,
              {cs.RESMASSPC, cs.RESMASDMN, cs.resmassZoneFile, cs.resmassdmnFileFlag,
               cs.resmassdmnTime, cs.resmassJustPassNoOfPeriod},
              {"RESMASSPC", "RESMASDMN", "RESMASDMN file", "resmassdmnFileFlag", "resmassdmnTime",
               "resmassJustPassNoOfPeriod"});
    readConcentrations(c);
    readMassRemoval(c);
    readUserVariables(c);

    // Table 20 holds 12 integers, which are skipped.
    r.table(20);
    r.skipInts(12);
    r.end();
    // Any text left after table 20 is reported.
    r.reportTrailingText(s, "CONSTRAINTS.DAT");
    // Created once the records have shown that the counts are real.
    createAllExtremes(c);
    // read is cleared on entry and set only here, after every table has been taken.
    cs.read = true;
}

}  // namespace valto
