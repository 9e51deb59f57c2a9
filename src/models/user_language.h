#pragma once
// The definition file of user-defined state variables ("userSVs.dat"): a small command language
// that extracts values from the text output of a simulation. Each line's first character is its
// command: "<" opens an output file of the simulation folder, ">" a result file, "O" starts a
// variable, "S" sets how many read values make one stored value, "'" searches a keyword, "+"
// skips lines, "C"/"N" sum numbers in a column range, "D" reads the k-th word, "Z" folds a zone
// of a printed array; "#" and empty lines are comments.
#include <string>
#include <vector>

namespace valto {

class RunLog;

inline constexpr const char* kUserDefinitionFile = "userSVs.dat";
inline constexpr const char* kUserValuesFile = "userSVs.out";
inline constexpr size_t kUserValueNameMax = 51;

// One stored value, in the order the definition file stores them.
struct UserValue {
    std::string name;
    float value = 0;
};
using UserValueList = std::vector<UserValue>;

// Runs the definition file `definitionName` of dataFolder (domain files are also taken from
// there) over the output files of simulationFolder, writes the result files and "userSVs.out"
// there and returns the value list. Every error ends the run with its message; when a run log
// is given, it first gets a line naming the definition file, the line and the variable.
UserValueList retrieveUserDefinedOutput(const std::string& dataFolder,
                                        const std::string& simulationFolder,
                                        const std::string& definitionName = kUserDefinitionFile,
                                        RunLog* log = nullptr);

// The value of the first record named `name` (letter case ignored); a name not in the list ends
// the run.
float userValueByName(const UserValueList& values, const std::string& name);

}  // namespace valto
