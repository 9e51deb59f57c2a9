/*
 * Sorts the name file's entries into the files each package reads and rejects a malformed list as
 * it goes. The first entry must be LIST and DATA entries are passed over. Every other type is
 * checked first against the unsupported packages, then against knownTypes, where the first match
 * wins. After the loop the whole list must hold a LIST, a BAS and a BCF line and exactly one
 * solver.
 */
#include "model_files.h"

#include "common/input_error.h"

namespace valto::flow {

using sim::InputError;

namespace {

// Pairs a type prefix, matched with sim::typeMatches, with the package it selects.
struct TypeName {
    const char* base;
    Package package;
};

// DE4 before DE so that DE4 and DE45 both match it; the version digits are free.
constexpr TypeName knownTypes[] = {
    {"BAS", Package::Bas},  {"BCF", Package::Bcf},   {"WEL", Package::Wel}, {"DRN", Package::Drn},
    {"RIV", Package::Riv},  {"EVT", Package::Evt},   {"GHB", Package::Ghb}, {"RCH", Package::Rch},
    {"SIP", Package::Sip},  {"SOR", Package::Sor},   {"PCG", Package::Pcg}, {"DE4", Package::De4},
    {"OC", Package::Oc},    {"HFB", Package::Hfb},   {"STR", Package::Str}, {"CHD", Package::Chd},
    {"LMT", Package::Link}, {"MT3D", Package::Link},
};

// These types are recognised only to give a clearer error; each has the words its message shows.
constexpr const char* unsupported[][2] = {
    {"IBS", "interbed storage"},
    {"TLK", "transient leakage"},
    {"RES", "reservoir"},
    {"FHB", "flow and head boundary"},
    {"GFD", "general finite-difference flow"},
};

}  // namespace

ModelFiles classifyNameFile(const sim::NameFile& names) {
    ModelFiles files;
    for (const auto& e : names.entries) {
        auto at = names.at(e, "file type");
        // Until LIST is found, each entry must be LIST; after that, a second LIST line throws
        // below.
        if (files.list == nullptr) {
            if (e.type != "LIST")
                throw InputError(at, "LIST as the first file type", sim::quoteInput(e.type));
            files.list = &e;
            continue;
        }
        // DATA files belong to no package here; they are looked up by unit number, as
        // openResultFiles does.
        if (e.type == "DATA" || e.type == "DATA(BINARY)") continue;
        if (e.type == "LIST") throw InputError(at, "one LIST file", "a second LIST line");
        for (const auto& u : unsupported) {
            if (sim::typeMatches(e.type, u[0])) {
                throw InputError(
                    at, "a package this flow simulator implements",
                    "package type " + e.type + " (" + u[1] + "), which it does not support");
            }
        }
        bool known = false;
        for (const auto& t : knownTypes) {
            if (!sim::typeMatches(e.type, t.base)) continue;
            if (files.packages.count(t.package)) {
                throw InputError(at, "each package once",
                                 "a second " + std::string(t.base) + " line");
            }
            files.packages[t.package] = &e;
            // Only the exact type BCF1 selects the short first record; any other BCF type leaves
            // it false.
            if (t.package == Package::Bcf) files.bcf1Form = e.type == "BCF1";
            known = true;
            break;
        }
        if (!known) {
            throw InputError(at,
                             "a known file type (LIST, BAS, BCF, WEL, DRN, RIV, EVT, GHB, RCH, "
                             "SIP, SOR, PCG, DE4, "
                             "OC, HFB, STR, CHD, LMT, MT3D, DATA, DATA(BINARY))",
                             sim::quoteInput(e.type));
        }
    }
    sim::InputLocation whole{names.name, 0, "file list"};
    // Reached only for an empty list, since a first entry that is not LIST already throws in the
    // loop.
    if (files.list == nullptr) throw InputError(whole, "a LIST line first", "no file lines");
    if (!files.find(Package::Bas)) throw InputError(whole, "a BAS line", "none");
    if (!files.find(Package::Bcf)) throw InputError(whole, "a BCF line", "none");
    int solvers = 0;
    for (Package p : {Package::Sip, Package::Sor, Package::Pcg, Package::De4})
        solvers += files.find(p) ? 1 : 0;
    // Zero solvers and two or more both fail; the message gives the count found.
    if (solvers != 1) {
        throw InputError(whole, "exactly one solver file (SIP, SOR, PCG or DE4)",
                         std::to_string(solvers));
    }
    return files;
}

}  // namespace valto::flow
