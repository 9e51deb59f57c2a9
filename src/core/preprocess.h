#pragma once
// Turns an input file X.DAT of the data folder into its working copy in the work folder:
// comments removed, form feeds made line ends, a UTF-8 byte-order mark at the start dropped,
// everything else unchanged.
#include <string>

namespace valto {

struct RunServices;

// Stops with the missing-input message (exit code -1) when inputName is not in the data
// folder, and with message code -5 when the input ends inside a comment.
void preprocess(RunServices& s, const std::string& inputName, const std::string& workingCopyName);

// The comment rules on a text: a "/" opens a comment that runs up to and including the next
// "*" immediately followed by "/". False when the text ends inside a comment.
bool stripComments(const std::string& in, std::string& out);

}  // namespace valto
