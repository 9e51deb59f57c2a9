/*
 * Reads the two records of a solver file into one SolverSettings for any of the four kinds. Only
 * the iteration limits, closure criteria and, for PCG, relaxation and damping are kept; the other
 * values are read and dropped. SIP and SOR use the package's record form, which defaults to
 * list-directed, PCG always uses fixed fields, and DE4 always uses list-directed input. The chosen
 * settings are echoed to the listing.
 */
#include "solver_settings.h"

namespace valto::flow {

using sim::FieldSpec;
using sim::RecordForm;

namespace {

// Rejects 0 and negative values.
void requirePositive(int value, const char* name, const InputLocation& at) {
    if (value < 1) throw InputError(at, std::string(name) + " of 1 or more", std::to_string(value));
}

}  // namespace

SolverSettings readSolverSettings(SolverFile kind, PackageInput& input, Listing& listing) {
    SolverSettings s;
    LineReader& in = input.in;
    // The package's own record form, or list-directed when it sets none.
    RecordForm free = input.form(RecordForm::ListDirected);
    switch (kind) {
        case SolverFile::Sip: {
            static constexpr FieldSpec item1[] = {{"MXITER", 'I', 10}, {"NPARM", 'I', 10}};
            static constexpr FieldSpec item2[] = {{"ACCL", 'F', 10},
                                                  {"HCLOSE", 'F', 10},
                                                  {"IPCALC", 'I', 10},
                                                  {"WSEED", 'F', 10},
                                                  {"IPRSIP", 'I', 10}};
            auto r1 = sim::readNumberRecord(in, free, item1, "item 1 (MXITER NPARM)");
            requirePositive(r1.integer(0), "MXITER", {in.name(), r1.lineNumber, "item 1 (MXITER)"});
            auto r2 =
                sim::readNumberRecord(in, free, item2, "item 2 (ACCL HCLOSE IPCALC WSEED IPRSIP)");
            s.name = "SIP";
            s.maxOuter = r1.integer(0);
            // HCLOSE is the second field of item 2, after ACCL.
            s.hclose = r2.real(1);
            break;
        }
        case SolverFile::Sor: {
            static constexpr FieldSpec item1[] = {{"MXITER", 'I', 10}};
            static constexpr FieldSpec item2[] = {
                {"ACCL", 'F', 10}, {"HCLOSE", 'F', 10}, {"IPRSOR", 'I', 10}};
            auto r1 = sim::readNumberRecord(in, free, item1, "item 1 (MXITER)");
            requirePositive(r1.integer(0), "MXITER", {in.name(), r1.lineNumber, "item 1 (MXITER)"});
            auto r2 = sim::readNumberRecord(in, free, item2, "item 2 (ACCL HCLOSE IPRSOR)");
            s.name = "SOR";
            s.maxOuter = r1.integer(0);
            s.hclose = r2.real(1);
            break;
        }
        case SolverFile::Pcg: {
            static constexpr FieldSpec item1[] = {
                {"MXITER", 'I', 10}, {"ITER1", 'I', 10}, {"NPCOND", 'I', 10}};
            static constexpr FieldSpec item2[] = {
                {"HCLOSE", 'F', 10}, {"RCLOSE", 'F', 10}, {"RELAX", 'F', 10}, {"NBPOL", 'I', 10},
                {"IPRPCG", 'I', 10}, {"MUTPCG", 'I', 10}, {"DAMP", 'F', 10}};
            // Both PCG records are read in fixed fields, whatever form the package sets.
            auto r1 =
                sim::readNumberRecord(in, RecordForm::Fixed, item1, "item 1 (MXITER ITER1 NPCOND)");
            requirePositive(r1.integer(0), "MXITER", {in.name(), r1.lineNumber, "item 1 (MXITER)"});
            requirePositive(r1.integer(1), "ITER1", {in.name(), r1.lineNumber, "item 1 (ITER1)"});
            auto r2 = sim::readNumberRecord(in, RecordForm::Fixed, item2,
                                            "item 2 (HCLOSE RCLOSE RELAX ...)");
            s.name = "PCG";
            s.maxOuter = r1.integer(0);
            s.maxInner = r1.integer(1);
            s.hclose = r2.real(0);
            s.rclose = r2.real(1);
            // A DAMP of 0 or less means no damping (1.0).
            s.damp = r2.real(6) > 0 ? r2.real(6) : 1.0;
            // A RELAX outside (0, 1] leaves the default of 1.0.
            if (r2.real(2) > 0 && r2.real(2) <= 1) s.relax = r2.real(2);
            break;
        }
        case SolverFile::De4: {
            static constexpr FieldSpec item1[] = {
                {"ITMX", 'I', 10}, {"MXUP", 'I', 10}, {"MXLOW", 'I', 10}, {"MXBW", 'I', 10}};
            static constexpr FieldSpec item2[] = {{"IFREQ", 'I', 10},
                                                  {"MUTD4", 'I', 10},
                                                  {"ACCL", 'F', 10},
                                                  {"HCLOSE", 'F', 10},
                                                  {"IPRD4", 'I', 10}};
            auto r1 = sim::readNumberRecord(in, RecordForm::ListDirected, item1,
                                            "item 1 (ITMX MXUP MXLOW MXBW)");
            auto r2 = sim::readNumberRecord(in, RecordForm::ListDirected, item2,
                                            "item 2 (IFREQ MUTD4 ACCL HCLOSE IPRD4)");
            int ifreq = r2.integer(0);
            if (ifreq < 1 || ifreq > 3)
                throw InputError({in.name(), r2.lineNumber, "item 2 (IFREQ)"}, "1, 2 or 3",
                                 std::to_string(ifreq));
            s.name = "DE4";
            // An ITMX below 1 is raised to 1 rather than rejected. ITMX = 1 makes solveStep accept
            // the result of one solve without a closure test.
            s.maxOuter = std::max(1, r1.integer(0));
            s.singleSolve = s.maxOuter == 1;
            s.hclose = r2.real(3);
            break;
        }
    }
    // The inner-iteration count is printed only when set (PCG), and RCLOSE only when positive.
    listing.print(" solver file %s: at most %d outer iterations, HCLOSE = %.10g", s.name.c_str(),
                  s.maxOuter, s.hclose);
    if (s.maxInner > 0) listing.print(", %d inner iterations", s.maxInner);
    if (s.rclose > 0) listing.print(", RCLOSE = %.10g", s.rclose);
    listing.print("\n");
    return s;
}

}  // namespace valto::flow
