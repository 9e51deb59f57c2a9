/*
 * Holds the installation's settings as one fixed-layout 808-byte record: encodeConfig and
 * decodeConfig translate between the struct and little-endian bytes at fixed offsets, and
 * loadConfig and saveConfig move those bytes to and from the file. A single table of accessors
 * links each numeric field's command-line name, label, bounds and member pointer. checkConfig uses
 * that table to replace out-of-range values from a loaded record, while configFields, configValue
 * and setConfigValue use it to list, show and change fields. The text editor command is kept
 * outside the table and handled by name in each of those functions.
 */
#include "core/config.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/folders.h"
#include "core/format.h"
#include "core/text_file.h"

namespace valto {

// These values are what loadConfig returns for a missing or short file, and what checkConfig puts
// in place of a refused field.
ConfigRecord builtInDefaults() {
    ConfigRecord c;
    c.memorySizeIndex = 1;
    c.volumeBalanceError = 1.0;
    c.maxUnqualifiedPercent = 10.0f;
    c.cyclingGainFactor = 0.1;
    c.backgroundDiversionSafety = 0.85;
    c.unitDiversionSafety = 0.75;
    c.nonlinearOrIterations = 3;
    c.maxOrIterations = 5000;
    c.ipRelativeTolerance = 0.1;
    c.ipAbsoluteTolerance = 0;
    c.domainErrorsLimit = 1000;
    c.solverSelector = 4;
    c.postOptInfeasibilityTol = 0.05;
    c.editorCommand = "NotePad";
    c.maxHoConvergenceIterations = 0;
    c.minimizeConsole = 0;
    c.seedOption = 0;
    return c;
}

ConfigRecord restoreDefaults(const ConfigRecord& current) {
    // Fields not listed below, such as the strategy percentages and both time limits, keep the
    // values in current.
    ConfigRecord c = current;
    c.maxOrIterations = 5000;
    c.volumeBalanceError = 1.0;
    c.cyclingGainFactor = 0.1;
    c.nonlinearOrIterations = 3;
    c.ipAbsoluteTolerance = 0;
    c.ipRelativeTolerance = 0.1;
    c.backgroundDiversionSafety = 0.85;
    c.unitDiversionSafety = 0.75;
    c.domainErrorsLimit = 1000;
    c.memorySizeIndex = 16;  // radio choice 1 maps to 16 MB
    c.postOptInfeasibilityTol = 0.05;
    c.editorCommand = "NotePad";
    c.maxUnqualifiedPercent = 10.0f;
    c.solverSelector = 1;
    c.maxHoConvergenceIterations = 20000;
    c.minimizeConsole = 0;
    c.seedOption = 2000;
    return c;
}

namespace {

using Bytes = std::array<unsigned char, kConfigRecordSize>;

void putU32(Bytes& b, size_t at, uint32_t v) {
    // Least significant byte first, so 0x01020304 is stored as 04 03 02 01 whatever the host byte
    // order.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}
void putU64(Bytes& b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}
uint32_t getU32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return v;
}
uint64_t getU64(const Bytes& b, size_t at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(b[at + i]) << (8 * i);
    return v;
}
void putI32(Bytes& b, size_t at, int32_t v) { putU32(b, at, static_cast<uint32_t>(v)); }
int32_t getI32(const Bytes& b, size_t at) { return static_cast<int32_t>(getU32(b, at)); }
void putF32(Bytes& b, size_t at, float v) {
    uint32_t u;
    // memcpy copies the float's bit pattern so it is stored exactly, with no numeric conversion.
    std::memcpy(&u, &v, 4);
    putU32(b, at, u);
}
float getF32(const Bytes& b, size_t at) {
    const uint32_t u = getU32(b, at);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}
void putF64(Bytes& b, size_t at, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    putU64(b, at, u);
}
double getF64(const Bytes& b, size_t at) {
    const uint64_t u = getU64(b, at);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

}  // namespace

Bytes encodeConfig(const ConfigRecord& c) {
    // Zero-filling means padding bytes 12 to 15 and the unused end of the editor buffer are
    // written as zeros.
    Bytes b{};
    putI32(b, 0, c.unused0);
    putI32(b, 4, c.reserved);
    putI32(b, 8, c.memorySizeIndex);
    putF64(b, 16, c.volumeBalanceError);
    putF32(b, 24, c.maxUnqualifiedPercent);
    putF32(b, 28, c.percentType3a);
    putF32(b, 32, c.percentType3b);
    putF32(b, 36, c.percentType3c);
    putF32(b, 40, c.percentType2);
    putI32(b, 44, c.type1a);
    putI32(b, 48, c.backgroundSimulation);
    putI32(b, 52, c.type1ForAnn);
    putI32(b, 56, c.type1b);
    putI32(b, 60, c.userProgramTimeLimit);
    putF64(b, 64, c.cyclingGainFactor);
    putF64(b, 72, c.backgroundDiversionSafety);
    putF64(b, 80, c.unitDiversionSafety);
    putI32(b, 88, c.nonlinearOrIterations);
    putI32(b, 92, c.maxOrIterations);
    putF64(b, 96, c.ipRelativeTolerance);
    putF64(b, 104, c.ipAbsoluteTolerance);
    putI32(b, 112, c.domainErrorsLimit);
    putI32(b, 116, c.solverSelector);
    putF64(b, 120, c.postOptInfeasibilityTol);
    // At most 663 characters are copied, so at least one zero byte always ends the command inside
    // its 664-byte slot.
    const size_t n = std::min(c.editorCommand.size(), kEditorCommandSize - 1);
    std::memcpy(&b[128], c.editorCommand.data(), n);
    putI32(b, 792, c.maxHoConvergenceIterations);
    putI32(b, 796, c.minimizeConsole);
    putI32(b, 800, c.seedOption);
    putI32(b, 804, c.simulatorTimeLimit);
    return b;
}

ConfigRecord decodeConfig(const Bytes& b) {
    ConfigRecord c;
    c.unused0 = getI32(b, 0);
    c.reserved = getI32(b, 4);
    c.memorySizeIndex = getI32(b, 8);
    c.volumeBalanceError = getF64(b, 16);
    c.maxUnqualifiedPercent = getF32(b, 24);
    c.percentType3a = getF32(b, 28);
    c.percentType3b = getF32(b, 32);
    c.percentType3c = getF32(b, 36);
    c.percentType2 = getF32(b, 40);
    c.type1a = getI32(b, 44);
    c.backgroundSimulation = getI32(b, 48);
    c.type1ForAnn = getI32(b, 52);
    c.type1b = getI32(b, 56);
    c.userProgramTimeLimit = getI32(b, 60);
    // With the 30-day limit of 2,592,000 seconds, a stray 3,000,000 in these former padding bytes
    // becomes 0, no limit.
    if (c.userProgramTimeLimit < 0 || c.userProgramTimeLimit > kMaxSimulatorTimeLimit)
        c.userProgramTimeLimit = 0;
    c.cyclingGainFactor = getF64(b, 64);
    c.backgroundDiversionSafety = getF64(b, 72);
    c.unitDiversionSafety = getF64(b, 80);
    c.nonlinearOrIterations = getI32(b, 88);
    c.maxOrIterations = getI32(b, 92);
    c.ipRelativeTolerance = getF64(b, 96);
    c.ipAbsoluteTolerance = getF64(b, 104);
    c.domainErrorsLimit = getI32(b, 112);
    c.solverSelector = getI32(b, 116);
    c.postOptInfeasibilityTol = getF64(b, 120);
    const char* text = reinterpret_cast<const char*>(&b[128]);
    // strnlen bounds the read to the slot, so a slot with no zero byte yields all 664 characters.
    c.editorCommand.assign(text, strnlen(text, kEditorCommandSize));
    c.maxHoConvergenceIterations = getI32(b, 792);
    c.minimizeConsole = getI32(b, 796);
    c.seedOption = getI32(b, 800);
    c.simulatorTimeLimit = getI32(b, 804);
    // Bytes that another program left in the padding are no limit.
    if (c.simulatorTimeLimit < 0 || c.simulatorTimeLimit > kMaxSimulatorTimeLimit)
        c.simulatorTimeLimit = 0;
    return c;
}

ConfigRecord loadConfig(const std::string& programFolder, std::vector<std::string>* warnings) {
    File f = File::open(joinPath(programFolder, kConfigFileName), "rb");
    Bytes b{};
    // A missing file or fewer than 808 bytes yields the built-in defaults, and warnings is left
    // untouched in that case.
    if (!f || std::fread(b.data(), 1, b.size(), f.get()) != b.size()) return builtInDefaults();
    ConfigRecord c = decodeConfig(b);
    std::vector<std::string> refused = checkConfig(c);
    // The warnings are handed over only when the caller asked for them; the corrected record is
    // returned either way.
    if (warnings) *warnings = std::move(refused);
    return c;
}

bool saveConfig(const std::string& programFolder, const ConfigRecord& c) {
    std::FILE* f = std::fopen(joinPath(programFolder, kConfigFileName).c_str(), "wb");
    if (!f) return false;
    const Bytes b = encodeConfig(c);
    const bool written = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose runs even when the write fell short, so the file is always closed; success needs
    // both.
    return std::fclose(f) == 0 && written;
}

void swapExecutables(const std::string& programFolder, const ConfigRecord& c) {
    // With memorySizeIndex 16 the sources are "MODF16.OVL" and "SWIF16.OVL".
    copyFile(programFolder, format("MODF%d.OVL", c.memorySizeIndex), programFolder, "MODFLOW.EXE");
    copyFile(programFolder, format("SWIF%d.OVL", c.memorySizeIndex), programFolder, "SWIFT.EXE");
}

}  // namespace valto

namespace valto {

namespace {

// Pairs a field's description with a getter and setter that go through double, so one table serves
// integer, float and double members alike.
struct FieldAccess {
    ConfigField field;
    std::function<double(const ConfigRecord&)> get;
    std::function<void(ConfigRecord&, double)> set;
};

template <typename T>
FieldAccess numeric(const char* name, const char* label, bool enabled, std::optional<double> lo,
                    std::optional<double> hi, T ConfigRecord::*member) {
    // Only integer members are marked integer; float and double members accept fractions.
    const bool integer = std::is_integral_v<T>;
    return {{name, label, enabled, lo, hi, integer},
            [member](const ConfigRecord& c) { return static_cast<double>(c.*member); },
            [member](ConfigRecord& c, double v) { c.*member = static_cast<T>(v); }};
}

const std::vector<FieldAccess>& accessors() {
    // Built once on first use; the table's order sets the order of warnings from checkConfig and
    // of fields in configFields.
    static const std::vector<FieldAccess> table = {
        numeric("volume-balance-error",
                "Acceptable MODFLOW volume balance error (%). Value can range from 0 to 100", true,
                0.0, 100.0, &ConfigRecord::volumeBalanceError),
        numeric("max-unqualified",
                "Maximum percentage of unqualified simulations. Value can range from 1 to 100",
                true, 1.0, 100.0, &ConfigRecord::maxUnqualifiedPercent),
        numeric("minimize-console", "Flag to minimize DOS screen when running simulation models",
                true, 0.0, 1.0, &ConfigRecord::minimizeConsole),
        numeric("seed-option", "Random number seed option", true, 0.0, 50000.0,
                &ConfigRecord::seedOption),
        numeric("simulator-time-limit",
                "Seconds a simulation model may run (0 for no limit)", true, 0.0,
                double(kMaxSimulatorTimeLimit), &ConfigRecord::simulatorTimeLimit),
        numeric("user-program-time-limit",
                "Seconds a user program of a user-defined state variable may run (0 for no limit)",
                true, 0.0, double(kMaxSimulatorTimeLimit), &ConfigRecord::userProgramTimeLimit),
        numeric("max-ho-iterations", "Maximum convergence iterations for HO", true, std::nullopt,
                std::nullopt, &ConfigRecord::maxHoConvergenceIterations),
        numeric("cycling-gain-factor", "Cycling Gain Factor", false, 0.001, 1.0,
                &ConfigRecord::cyclingGainFactor),
        numeric("background-diversion-safety", "Background Diversion Safety Factor", false, 0.001,
                1.0, &ConfigRecord::backgroundDiversionSafety),
        numeric("unit-diversion-safety", "Unit Diversion Safety Factor", false, 0.001, 1.0,
                &ConfigRecord::unitDiversionSafety),
        numeric("max-or-iterations", "Maximum Iterations for OR Optimization Algorithm", false,
                1000.0, 30000.0, &ConfigRecord::maxOrIterations),
        numeric("nonlinear-or-iterations", "Number of Nonlinear OR Optimization Iterations", false,
                std::nullopt, std::nullopt, &ConfigRecord::nonlinearOrIterations),
        numeric("ip-absolute-tolerance", "Integer Programming Absolute Tolerance", false, 0.0, 1.0,
                &ConfigRecord::ipAbsoluteTolerance),
        numeric("ip-relative-tolerance", "Integer Programming Relative Tolerance", false, 0.0, 1.0,
                &ConfigRecord::ipRelativeTolerance),
        numeric("domain-errors-limit", "Optmization Aglorithm Domain Errors Limit", false, 1.0,
                30000.0, &ConfigRecord::domainErrorsLimit),
        numeric("post-optimization-infeasibility", "Post Optimization Infeasibility Tolerance",
                false, 0.0, 10000.0, &ConfigRecord::postOptInfeasibilityTol),
        numeric("optimization-solvers", "Optimization solvers", false, std::nullopt, std::nullopt,
                &ConfigRecord::solverSelector),
        numeric("memory-size", "Memory size (MB)", false, std::nullopt, std::nullopt,
                &ConfigRecord::memorySizeIndex),
        // The random simulation configuration.
        numeric("percent-type-3a", "Percentage of Type 3a strategies", true, 0.0, 100.0,
                &ConfigRecord::percentType3a),
        numeric("percent-type-3b", "Percentage of Type 3b strategies", true, 0.0, 100.0,
                &ConfigRecord::percentType3b),
        numeric("percent-type-3c", "Percentage of Type 3c strategies", true, 0.0, 100.0,
                &ConfigRecord::percentType3c),
        numeric("percent-type-2", "Percentage of Type 2 strategies", true, 0.0, 100.0,
                &ConfigRecord::percentType2),
        numeric("type-1a", "Generate Type 1a strategies", true, 0.0, 1.0, &ConfigRecord::type1a),
        numeric("background-simulation", "Generate a background simulation", true, 0.0, 1.0,
                &ConfigRecord::backgroundSimulation),
        numeric("type-1-for-ann", "Use the Type 1 simulations as ANN training examples", true, 0.0,
                1.0, &ConfigRecord::type1ForAnn),
        numeric("type-1b", "Generate Type 1b strategies", true, 0.0, 1.0, &ConfigRecord::type1b),
    };
    return table;
}

const char* kEditorName = "text-editor";

// NaN and the infinities compare false with every bound, so they are refused first: a check
// switched off by "nan" would pass every simulation.
bool acceptable(const ConfigField& f, double v) {
    if (!std::isfinite(v)) return false;
    // A value such as 2.5 is refused for an integer field because trunc gives 2, and the int32
    // bounds keep the later cast in range.
    if (f.integer && (v < -2147483648.0 || v > 2147483647.0 || v != std::trunc(v))) return false;
    // A missing bound places no limit on that side, so fields with no bounds accept any finite
    // value of the right kind.
    return !(f.lo && v < *f.lo) && !(f.hi && v > *f.hi);
}

}  // namespace

std::vector<std::string> checkConfig(ConfigRecord& c) {
    std::vector<std::string> warnings;
    const ConfigRecord defaults = builtInDefaults();
    // Each refused field is replaced by its built-in default with a warning; fields that pass are
    // left as they are.
    for (const FieldAccess& a : accessors()) {
        const double v = a.get(c);
        if (acceptable(a.field, v)) continue;
        const double d = a.get(defaults);
        warnings.push_back(
            format("%s in %s holds %g, which is not a valid value for \"%s\"; %g "
                   "is used instead.",
                   a.field.name.c_str(), kConfigFileName, v, a.field.label.c_str(), d));
        // The default is written through the same setter, so the record keeps a value that passes
        // the check.
        a.set(c, d);
    }
    return warnings;
}

const std::vector<ConfigField>& configFields() {
    static const std::vector<ConfigField> fields = [] {
        std::vector<ConfigField> out;
        for (const FieldAccess& a : accessors()) out.push_back(a.field);
        // The editor field goes last, with no bounds and not integer, since its value is text.
        out.push_back({kEditorName, "Text Editor", true, std::nullopt, std::nullopt, false});
        return out;
    }();
    return fields;
}

std::string configValue(const ConfigRecord& c, const std::string& name) {
    // The editor command is returned as stored; numeric fields are formatted from the table.
    if (name == kEditorName) return c.editorCommand;
    for (const FieldAccess& a : accessors()) {
        if (a.field.name != name) continue;
        const double v = a.get(c);
        // Integer fields print without a decimal point, and others use %g, so 0.1 prints as "0.1".
        return a.field.integer ? format("%d", static_cast<int>(v)) : format("%g", v);
    }
    // An unknown name gives an empty string, the same as an empty editor command.
    return {};
}

std::string setConfigValue(ConfigRecord& c, const std::string& name, const std::string& value) {
    if (name == kEditorName) {
        // The limit of kEditorCommandMax characters stays well under the 663 that encodeConfig can
        // store.
        if (value.size() > kEditorCommandMax)
            return "The text editor command may have at most 500 characters.";
        c.editorCommand = value;
        return {};
    }
    for (const FieldAccess& a : accessors()) {
        if (a.field.name != name) continue;
        const ConfigField& f = a.field;
        // The table's enabled flag keeps fields the dialog shows disabled from being set here.
        if (!f.enabled) return "\"" + f.label + "\" cannot be changed in this edition.";
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        // An empty value and trailing text such as "12abc" are refused, since strtod must consume
        // the whole string; "1e2" parses as 100.
        if (value.empty() || *end != '\0' || !acceptable(f, v)) {
            std::string range;
            // The range is named only when both bounds exist.
            if (f.lo && f.hi) range = format(" Value can range from %g to %g.", *f.lo, *f.hi);
            return "Invalid value \"" + value + "\" for \"" + f.label + "\"." + range;
        }
        // Nothing is changed unless the value passed every check, so a refused value leaves the
        // record as it was.
        a.set(c, v);
        return {};
    }
    return "Unknown configuration field \"" + name + "\".";
}

}  // namespace valto
