/*
 * Computes the user-defined state variables of a simulation. Each option-1 variable runs its own
 * program in the simulation folder, and its number is read from the value file it leaves; if any
 * variable has another option, one retrieval pass over the definition file follows the loop.
 * runUserDefinedVariables is the per-simulation entry and installs writeUserArchive, which writes
 * the values to numbered archive files; readUserArchive reads such a file back by variable number.
 * softBoundRun and softBoundValues run the bound programs and spread their values over the
 * periods. TransportChain keeps numbered copies of the transport output between variable runs.
 */
#include "models/user_variables.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/process.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "input/run_context.h"
#include "models/simulation.h"
#include "models/user_language.h"

namespace valto {

namespace {

std::string lower(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// Any program whose name contains "mt3d", in any letter case, counts as a transport program.
bool isTransportProgram(const std::string& program) {
    return lower(program).find("mt3d") != std::string::npos;
}

// The first real number of a file of folder, after optional white space.
bool firstNumber(const std::string& folder, const std::string& name, double& value) {
    // A name of "none" in any letter case, a missing file or an unreadable one all give false, and
    // value is left unset.
    if (lower(name) == "none" || !fileExists(folder, name)) return false;
    std::string text;
    if (!readWholeFile(joinPath(folder, name), text)) return false;
    skipByteOrderMark(text);
    Scanner sc(std::move(text));
    return sc.readDouble(value);
}

// Appends the lines of source to destination, which starts as a copy of source when missing.
void appendFile(const std::string& folder, const std::string& source,
                const std::string& destination) {
    // When the destination is missing, the source is copied over whole instead of being appended.
    if (!fileExists(folder, destination)) {
        copyFile(folder, source, folder, destination);
        return;
    }
    std::string text;
    if (!readWholeFile(joinPath(folder, source), text)) return;
    File out = openOrStop(folder, destination, "ab");
    out.write(text.data(), text.size());
    out.close();
}

// The chain of transport-model runs among the variables: the concentration file of the main
// transport run and of each run of the chain are kept as "MT3D%03d.UCN", the transport records
// of each run appended to those of the main run.
class TransportChain {
  public:
    explicit TransportChain(const std::string& folder) : folder_(folder) {}

    // Must be called for each variable in order 1..n, before its program runs. A transport
    // variable archived as "mt3d" opens a break in the chain and saves a numbered copy; the break
    // closes at the next non-transport variable or at the last variable.
    void before(const ConstraintsModel& cs, int j) {
        const bool transport = isTransportProgram(cs.UserSVProgram[j]);
        if (transport && lower(cs.UserSVArchiveFile[j]) == "mt3d") {
            chain_ = false;
            ++u_;
            copyFile(folder_, "MT3D.TCN", folder_, "MT3D_Prev.TCN");
            copyFile(folder_, "MT3D001.UCN", folder_, format("MT3D%03d.UCN", u_));
        }
        if (!chain_ && (!transport || j == cs.NUserDefinedVariable)) {
            chain_ = true;
            ++u_;
            copyFile(folder_, "MT3D001.UCN", folder_, format("MT3D%03d.UCN", u_));
            // Each numbered copy moves down one number: with u_ at 3, copy 002 goes to 001 and 003
            // to 002.
            for (int k = 2; k <= u_; ++k)
                copyFile(folder_, format("MT3D%03d.UCN", k), folder_,
                         format("MT3D%03d.UCN", k - 1));
        }
    }

    // After the run of variable j's program.
    void after(const ConstraintsModel& cs, int j) {
        // Only transport runs whose archive file is not "mt3d.tcn" (any letter case) are handled
        // here.
        if (!isTransportProgram(cs.UserSVProgram[j]) ||
            lower(cs.UserSVArchiveFile[j]) == "mt3d.tcn")
            return;
        appendFile(folder_, "MT3D.TCN", "MT3D_Prev.TCN");
        // The combined transport records become the current MT3D.TCN, and the value file then
        // receives the variable number and 1.
        copyFile(folder_, "MT3D_Prev.TCN", folder_, "MT3D.TCN");
        File value = openOrStop(folder_, cs.UserSVValueFile[j], "wt");
        value.printf("%5d %5d\n", j, 1);
        value.close();
    }

  private:
    const std::string& folder_;
    // The number of the latest concentration copy; it starts at 1 and only grows.
    int u_ = 1;
    // False between a transport run archived as "mt3d" and the variable that closes the chain.
    bool chain_ = true;
};

// The program of a variable: in the program folder, or else in the data folder (where a data
// folder may keep programs of its own).
std::string programPath(const RunContext& s, const std::string& program) {
    const std::string inProgramFolder = joinPath(s.folders.program, program);
    if (std::filesystem::exists(inProgramFolder)) return inProgramFolder;
    return joinPath(s.folders.data, program);
}

// Runs variable j's program (its text given) in the simulation folder. Returns "" or what went
// wrong.
std::string runProgramOf(SimulationContext& c, int j, const std::string& program) {
    RunContext& s = c.run;
    const ConstraintsModel& cs = s.problem.constraints;
    // A value left by the previous simulation must not pass for this one's.
    const std::string& valueFile = cs.UserSVValueFile[j];
    // The value file is removed first, so a program that writes nothing leaves no number behind.
    if (lower(valueFile) != "none") deleteFile(c.folder, valueFile);
    s.log.flush();
    ProcessOptions options;
    const std::string& input = cs.UserSVInputFile[j];
    // The input is copied into the work folder when the problem is read; a simulation folder of
    // its own gets it here.
    if (lower(input) != "none" && !fileExists(c.folder, input))
        copyFile(s.folders.data, input, c.folder, input);
    // A variable without an input file reads standard input from an empty device.
    options.stdinPath =
        lower(input) == "none" ? std::string("/dev/null") : joinPath(c.folder, input);
    options.timeLimitSeconds = s.config.userProgramTimeLimit;
    const ProcessResult r = runProgram(programPath(s, program), {}, c.folder, options);
    // The checks go from not starting, through the time limit and a signal, to the exit status;
    // only a normal exit with status 0 gives "".
    if (!r.started) return format("could not be started (%s)", r.error.c_str());
    if (r.timedOut)
        return format("did not finish within the time limit of %d seconds and was ended",
                      s.config.userProgramTimeLimit);
    if (r.signal != 0) return format("was ended by signal %d", r.signal);
    if (r.status != 0) return format("ended with exit status %d", r.status);
    return "";
}

// What runVariables reports: the program, the variable number and the reason.
struct Failure {
    std::string program;  // empty: no failure
    int variable = 0;
    std::string what;
};

// Runs the programs of the option-1 variables (each with the program `programOf` gives) and,
// when a variable has another option, the definition file. Stops at the first program that
// fails.
template <typename ProgramOf>
Failure runVariables(SimulationContext& c, ProgramOf programOf, bool checkValues) {
    RunContext& s = c.run;
    const ConstraintsModel& cs = s.problem.constraints;
    const int n = cs.NUserDefinedVariable;
    TransportChain chain(c.folder);
    bool retrieval = false;
    for (int j = 1; j <= n; ++j) {
        const std::string& program = programOf(j);
        // The chain is advanced for every variable, whether or not it runs a program of its own.
        chain.before(cs, j);
        if (cs.UserSVoption[j] != 1) {
            retrieval = true;
            continue;
        }
        if (isNoProgram(program)) continue;
        const std::string failure = runProgramOf(c, j, program);
        // The first failure returns at once, so the later variables and the retrieval pass are
        // skipped.
        if (!failure.empty()) return {program, j, failure};
        chain.after(cs, j);
        const std::string& valueFile = cs.UserSVValueFile[j];
        double value = 0;
        if (checkValues && lower(valueFile) != "none" && !firstNumber(c.folder, valueFile, value))
            return {program, j, "left no number in its value file " + valueFile};
    }
    // One retrieval pass serves all the variables that are not option 1, and it replaces the value
    // list of the state.
    if (retrieval)
        c.state.userValues =
            retrieveUserDefinedOutput(s.folders.data, c.folder, kUserDefinitionFile, &s.log);
    return {};
}

std::string programFailure(const std::string& program) {
    return format("Error occurs when running the user defined program - %s.", program.c_str());
}

}  // namespace

bool isNoProgram(const std::string& program) {
    return program.empty() || lower(program) == "none";
}

// Returns false only when a program fails, which marks the simulation unqualified.
bool runUserDefinedVariables(SimulationContext& c, bool simulatorsQualified) {
    RunContext& s = c.run;
    const ConstraintsModel& cs = s.problem.constraints;
    if (cs.NUserDefinedVariable <= 0) return true;
    // The archive writer and the emptied list are set before the qualification check, so an
    // unqualified simulation still archives, with no retrieved values.
    c.state.userArchive = writeUserArchive;
    c.state.userValues.clear();
    if (!simulatorsQualified) return true;
    const Failure f = runVariables(
        c, [&](int j) -> const std::string& { return cs.UserSVProgram[j]; }, true);
    if (f.program.empty()) return true;
    s.log.printf(
        "\n !!! %s User-defined state variable #%d: the program %s. The simulation is "
        "unqualified.\n",
        programFailure(f.program).c_str(), f.variable, f.what.c_str());
    s.log.flush();
    return false;
}

void writeUserArchive(SimulationContext& c, const std::string& archiveName, int n) {
    const ConstraintsModel& cs = c.run.problem.constraints;
    // With n = 7 and archive name "UserOBJ" the file is "UserOBJ000007.ATF".
    File out = openOrStop(c.folder, format("%s%06d.ATF", archiveName.c_str(), n), "wt");
    bool retrieved = false;
    for (int i = 1; i <= cs.NUserDefinedVariable; ++i) {
        double value = 0;
        if (cs.UserSVoption[i] == 1) {
            copyFile(c.folder, cs.UserSVArchiveFile[i], c.folder,
                     format("%s%06d.ATF", cs.UserSVArchiveFile[i].c_str(), n));
            // A variable whose value file gives no number gets no line in the archive.
            if (!firstNumber(c.folder, cs.UserSVValueFile[i], value)) continue;
        } else {
            // An empty list: the simulators failed and nothing was extracted.
            if (c.state.userValues.empty()) continue;
            value = userValueByName(c.state.userValues, cs.UserSVName[i]);
            retrieved = true;
        }
        out.printf("%5d %25.8g\n", i, value);
    }
    out.close();
    if (retrieved)
        copyFile(c.folder, kUserValuesFile, c.folder, format("%s%06d.ATF", kUserValuesFile, n));
}

// Reads the "index value" pairs of "UserOBJ<q>.ATF" in order into a list of n zeros. A pair fills
// its slot only when its index is the next number expected, so "1 2.5", "3 4.0" with n = 3 gives
// 2.5, 0 and 4.0 with one warning for variable 2; a missing file warns for every variable.
std::vector<double> readUserArchive(SimulationContext& c, int q) {
    RunContext& s = c.run;
    const int n = s.problem.constraints.NUserDefinedVariable;
    std::vector<double> values(static_cast<size_t>(std::max(n, 0)), 0.0);
    const std::string name = format("UserOBJ%06d.ATF", q);
    std::string text;
    if (fileExists(c.folder, name)) readWholeFile(joinPath(c.folder, name), text);
    Scanner sc(std::move(text));
    int index = 0;
    double value = 0;
    bool pending = sc.readInt(index) && sc.readDouble(value);
    for (int i = 1; i <= n; ++i) {
        if (pending && index == i) {
            values[static_cast<size_t>(i - 1)] = value;
            pending = sc.readInt(index) && sc.readDouble(value);
            continue;
        }
        s.log.warning(format(
            "User defined state variable #%d did not generate any output. Check the input files",
            i));
    }
    return values;
}

std::vector<double> softBoundRun(SimulationContext& c) {
    RunContext& s = c.run;
    const ConstraintsModel& cs = s.problem.constraints;
    const int n = cs.NUserDefinedVariable;
    const Failure f = runVariables(
        c,
        [&](int j) -> const std::string& {
            // The bounds program is used when there is one, otherwise the variable's main program.
            return isNoProgram(cs.UserSVBoundsProgram[j]) ? cs.UserSVProgram[j]
                                                          : cs.UserSVBoundsProgram[j];
        },
        false);
    // A failing program ends the run here, whereas runUserDefinedVariables only marks the
    // simulation unqualified.
    if (!f.program.empty()) {
        s.log.printf("\n !!! User-defined state variable #%d: the program %s.\n", f.variable,
                     f.what.c_str());
        errorAndEnd(programFailure(f.program));
    }
    std::vector<double> marginal;
    for (int i = 1; i <= n; ++i) {
        // Collection stops at the first variable that has no program or whose value file is
        // "none", so only the variables before it give values.
        if (isNoProgram(cs.UserSVProgram[i]) || lower(cs.UserSVValueFile[i]) == "none") break;
        double value = 0;
        if (!firstNumber(c.folder, cs.UserSVValueFile[i], value))
            throw Stop{kWarningCaption,
                       format("User defined function #%d did not generate output.", i), 0,
                       Icon::Warning};
        marginal.push_back(value);
    }
    return marginal;
}

void softBoundValues(SimulationContext& c, const StirLayout& layout, std::vector<double>& values) {
    const std::vector<double> marginal = softBoundRun(c);
    // Only as many values as there are user-defined slots per period are copied; values must
    // already hold every period's slots.
    const size_t n = std::min(marginal.size(), size_t(layout.count(SvKind::UserDefined)));
    for (int p = 1; p <= layout.nper; ++p)
        for (size_t i = 0; i < n; ++i)
            values[layout.svIndex(p, SvKind::UserDefined) + i] = marginal[i];
}

}  // namespace valto
