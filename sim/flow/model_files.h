// Which package reads which file: the name file's entries sorted by file type.
#pragma once

#include <map>

#include "common/name_file.h"

namespace valto::flow {

enum class Package {
    Bas,
    Bcf,
    Wel,
    Drn,
    Riv,
    Evt,
    Ghb,
    Rch,
    Sip,
    Sor,
    Pcg,
    De4,
    Oc,
    Hfb,
    Str,
    Chd,
    Link
};

struct ModelFiles {
    const sim::NameFileEntry* list = nullptr;
    std::map<Package, const sim::NameFileEntry*> packages;
    bool bcf1Form = false;  // declared as BCF1: the short first record

    const sim::NameFileEntry* find(Package p) const {
        auto it = packages.find(p);
        return it == packages.end() ? nullptr : it->second;
    }
};

// Sorts the entries; throws InputError for a missing LIST or BAS line, a package type
// this simulator does not implement, an unknown type, a package given twice, or not
// exactly one solver file.
ModelFiles classifyNameFile(const sim::NameFile& names);

}  // namespace valto::flow
