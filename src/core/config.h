#pragma once
// The installation's configuration record, stored whole in VALTO.cfg (808 bytes).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace valto {

inline constexpr const char* kConfigFileName = "VALTO.cfg";
inline constexpr size_t kConfigRecordSize = 808;
inline constexpr size_t kEditorCommandSize = 664;
inline constexpr size_t kEditorCommandMax = 500;

struct ConfigRecord {
    int32_t unused0 = 0;                    // offset 0: stays as read
    int32_t reserved = 0;                   // 4
    int32_t memorySizeIndex = 0;            // 8: megabytes 8, 16, 32, 64 or 128
    double volumeBalanceError = 0;          // 16: acceptable MODFLOW volume balance error, %
    float maxUnqualifiedPercent = 0;        // 24
    float percentType3a = 0;                // 28
    float percentType3b = 0;                // 32
    float percentType3c = 0;                // 36
    float percentType2 = 0;                 // 40
    int32_t type1a = 0;                     // 44
    int32_t backgroundSimulation = 0;       // 48
    int32_t type1ForAnn = 0;                // 52
    int32_t type1b = 0;                     // 56
    // 60 (padding, zero in files that predate it): seconds a user program of a user-defined
    // state variable may run before it is ended and the simulation counted unqualified; 0 means
    // no limit.
    int32_t userProgramTimeLimit = 0;
    double cyclingGainFactor = 0;           // 64
    double backgroundDiversionSafety = 0;   // 72
    double unitDiversionSafety = 0;         // 80
    int32_t nonlinearOrIterations = 0;      // 88
    int32_t maxOrIterations = 0;            // 92
    double ipRelativeTolerance = 0;         // 96
    double ipAbsoluteTolerance = 0;         // 104
    int32_t domainErrorsLimit = 0;          // 112
    int32_t solverSelector = 0;             // 116
    double postOptInfeasibilityTol = 0;     // 120
    std::string editorCommand;              // 128: char[664]
    int32_t maxHoConvergenceIterations = 0; // 792
    int32_t minimizeConsole = 0;            // 796
    int32_t seedOption = 0;                 // 800
    // 804 (the record's last four bytes, zero in files that predate it): seconds a simulator may
    // run before it is ended and the simulation counted unqualified; 0 means no limit.
    int32_t simulatorTimeLimit = 0;
};

// The largest simulator time limit the record accepts: 30 days.
inline constexpr int32_t kMaxSimulatorTimeLimit = 30 * 24 * 3600;

// The defaults installed when VALTO.cfg is missing or short.
ConfigRecord builtInDefaults();
// The values "Restore Defaults" puts into the dialog (they differ from the built-in ones).
ConfigRecord restoreDefaults(const ConfigRecord& current);

std::array<unsigned char, kConfigRecordSize> encodeConfig(const ConfigRecord& c);
ConfigRecord decodeConfig(const std::array<unsigned char, kConfigRecordSize>& bytes);

// Reads one whole record from VALTO.cfg in folder; the built-in defaults otherwise. A field of
// the record that is not finite or lies outside its range is refused and its built-in default
// used; each refusal adds a warning to warnings (when given).
ConfigRecord loadConfig(const std::string& programFolder,
                        std::vector<std::string>* warnings = nullptr);
// The refusal of loadConfig on a record already in memory: bad fields get their built-in
// default, and the warnings name them.
std::vector<std::string> checkConfig(ConfigRecord& c);
// Writes the record; false when the file cannot be written (no message, as the dialog does).
bool saveConfig(const std::string& programFolder, const ConfigRecord& c);

// Puts the simulator executables matching the memory size in place: "MODF%d.OVL" over
// "MODFLOW.EXE" and "SWIF%d.OVL" over "SWIFT.EXE"; a missing source is skipped silently.
void swapExecutables(const std::string& programFolder, const ConfigRecord& c);

// The dialog's fields: label, setting name, range check and access.
struct ConfigField {
    std::string name;   // short name for the command line
    std::string label;  // the dialog's label
    bool enabled;       // fields the dialog shows disabled cannot be set
    std::optional<double> lo, hi;
    bool integer;
};
const std::vector<ConfigField>& configFields();
// The field's value as text ("%d", "%g" or the editor command).
std::string configValue(const ConfigRecord& c, const std::string& name);
// Sets a field after the dialog's range check; an error text when refused, empty on success.
std::string setConfigValue(ConfigRecord& c, const std::string& name, const std::string& value);

}  // namespace valto
