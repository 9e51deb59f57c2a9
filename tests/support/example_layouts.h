#pragma once
// The STIR layouts of the example folders, as the tests that read their STIR files need them.
#include "formats/stir_file.h"

namespace valto::test {

// examples/river-stream-2layer: 3 stress periods, 8 pumping blocks and a diversion block; heads,
// a gradient, a stream flow, drains, rivers and two user-defined variables.
inline StirLayout riverStreamLayout() {
    StirLayout l;
    l.nper = 3;
    l.pumpingBlocks = 8;
    l.diversionBlocks = 1;
    l.svCounts[static_cast<int>(SvKind::Head)] = 6;
    l.svCounts[static_cast<int>(SvKind::Gradient)] = 1;
    l.svCounts[static_cast<int>(SvKind::StreamFlow)] = 1;
    l.svCounts[static_cast<int>(SvKind::Drain)] = 2;
    l.svCounts[static_cast<int>(SvKind::River)] = 2;
    l.svCounts[static_cast<int>(SvKind::UserDefined)] = 2;
    return l;
}

}  // namespace valto::test
