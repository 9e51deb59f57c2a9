/*
 * The user's stream file is rewritten into the simulation folder, with the flow of each
 * diversion-block reach replaced by the strategy's diversion for the current stress period. Stress
 * periods are not read from the file. They are inferred by counting the distinct diversion reaches
 * written and advancing once all of them have been seen. The per-block written flags and the count
 * are reset each time the period advances.
 */
#include "models/stream_package.h"

#include <vector>

#include "core/folders.h"
#include "core/format.h"
#include "core/scanner.h"
#include "core/text_file.h"
#include "models/line_reader.h"

namespace valto {

int writeStreamFile(const std::string& dataFolder, const std::string& simFolder,
                    const std::string& streamFile, const Blocks& blocks, const BlockRates& rates,
                    int nper) {
    LineReader in(openOrStop(dataFolder, streamFile, "rb"));
    File out = openOrStop(simFolder, streamFile, "wt");

    // Which reaches have been written since the last change of stress period.
    std::vector<std::vector<bool>> written;
    size_t reaches = 0;
    for (const DiversionBlock& b : blocks.diversion) {
        written.emplace_back(b.reaches.size(), false);
        reaches += b.reaches.size();
    }
    size_t writtenCount = 0;
    int period = 1;

    std::string line;
    while (in.next(line)) {
        Scanner sc(line);
        Reach id;
        double values[5] = {0, 0, 0, 0, 0};  // flow, stage, conductance, bottom, top
        // When the five ids are not all read, the line gets a default Reach. Values after the
        // first one that fails to read stay 0.
        if (sc.readInt(id.layer) && sc.readInt(id.row) && sc.readInt(id.column) &&
            sc.readInt(id.segment) && sc.readInt(id.reach)) {
            for (double& v : values)
                if (!sc.readDouble(v)) break;
        } else {
            id = Reach{};
        }
        std::string text = line;
        // Once period passes nper, no block is checked, and the remaining lines are copied
        // unchanged.
        for (size_t b = 0; b < blocks.diversion.size() && period <= nper; ++b) {
            const DiversionBlock& block = blocks.diversion[b];
            for (size_t e = 0; e < block.reaches.size(); ++e) {
                if (!(block.reaches[e].id == id)) continue;
                values[0] = shareOf(block.reaches[e].weight, block.totalWeight,
                                    rates.diversion(static_cast<long>(b) + 1, period));
                text = format("%5d%5d%5d%5d%5d%15.3lf%10.3lf%10.2lf%10.2lf%10.2lf", id.layer,
                              id.row, id.column, id.segment, id.reach, values[0], values[1],
                              values[2], values[3], values[4]);
                // A reach seen again in the same period is rewritten but counted only once.
                if (!written[b][e]) {
                    written[b][e] = true;
                    ++writtenCount;
                }
            }
        }
        out.printf("%s\n", text.c_str());
        // For example, blocks with 2 and 1 reaches give 3; the period advances after the third
        // distinct reach is written.
        if (reaches > 0 && writtenCount == reaches) {
            ++period;
            writtenCount = 0;
            for (auto& w : written) w.assign(w.size(), false);
        }
    }
    out.close();
    // The period that is still open does not count, so the result is the number of periods
    // completed.
    return period - 1;
}

}  // namespace valto
