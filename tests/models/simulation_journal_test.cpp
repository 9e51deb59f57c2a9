// The journal of an optimization run's simulations: entries read back exactly as written
// (rates to the bit, outcome, archive bytes), an entry cut off or damaged anywhere is not taken,
// and a resumed journal drops a cut-off last entry from its file before it appends.
#include "models/simulation_journal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "core/checkpoint.h"
#include "support/test_support.h"

namespace valto {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Every outcome and log field is set away from its default, so a field lost in the round trip
// shows. The run times are set so that dropping them shows too.
SimulationOutcome unqualifiedTransport() {
    SimulationOutcome o;
    o.result = SimulationResult::TransportUnqualified;
    o.flowQualified = true;
    o.transportRan = true;
    o.reason = "transport model";
    o.log.flowDiscrepancies = {0.01, -2.5e-7};
    o.log.species = 2;
    o.log.speciesDiscrepancies = {1.0 / 3.0, 7.0};
    o.log.flowMinutes = 0.125;
    o.log.transportMinutes = 1e-9;
    return o;
}

TEST(SimulationJournal, AnEntryReadsBackExactlyAsWritten) {
    // The smallest subnormal, -0 and 1e300 check that rates come back bit for bit. signbit
    // separates -0 from 0, which == cannot.
    const std::vector<double> rates{0.1, -1234.5678901234567,
                                    std::numeric_limits<double>::denorm_min(), -0.0, 1e300};
    // The explicit length 27 keeps the embedded NUL and the bytes after it. CRLF and an empty file
    // check that such contents survive.
    const Files files{{"MH000007.ATF", "  -500.000000  \n head 1\n"},
                      {"DV000007.ATF", std::string("bytes\0with a NUL\r\nand lines", 27)},
                      {"empty.ATF", ""}};
    const SimulationOutcome written = unqualifiedTransport();
    // Two entries back to back; the second has no rates, a default outcome and no files.
    const std::string text = journalEntryText(7, rates, written, files) +
                             journalEntryText(8, {}, SimulationOutcome{}, {});

    // at is the read offset, and each successful read moves it past its entry.
    size_t at = 0;
    int n = 0;
    std::vector<double> r;
    SimulationOutcome o;
    Files f;
    ASSERT_TRUE(readJournalEntry(text, at, n, r, o, f));
    EXPECT_EQ(n, 7);
    ASSERT_EQ(r.size(), rates.size());
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i], rates[i]) << i;
        EXPECT_EQ(std::signbit(r[i]), std::signbit(rates[i])) << i;
    }
    EXPECT_EQ(o.result, written.result);
    EXPECT_TRUE(o.flowQualified);
    EXPECT_TRUE(o.transportRan);
    EXPECT_EQ(o.reason, "transport model");
    EXPECT_EQ(o.log.flowDiscrepancies, written.log.flowDiscrepancies);
    EXPECT_EQ(o.log.species, 2);
    EXPECT_EQ(o.log.speciesDiscrepancies, written.log.speciesDiscrepancies);
    // Run times are not kept: a journal does not depend on when its simulations ran.
    EXPECT_EQ(o.log.flowMinutes, 0);
    EXPECT_EQ(o.log.transportMinutes, 0);
    EXPECT_EQ(f, files);

    ASSERT_TRUE(readJournalEntry(text, at, n, r, o, f));
    EXPECT_EQ(n, 8);
    EXPECT_TRUE(r.empty());
    // A default outcome reads back as qualified.
    EXPECT_TRUE(o.qualified());
    EXPECT_TRUE(o.reason.empty());
    EXPECT_TRUE(f.empty());
    // After both entries, at is the text's end and one more read fails.
    EXPECT_EQ(at, text.size());
    EXPECT_FALSE(readJournalEntry(text, at, n, r, o, f));
}

TEST(SimulationJournal, AnEntryCutOffOrDamagedAnywhereIsNotTaken) {
    const std::string entry =
        journalEntryText(3, {1.5, -2.0}, unqualifiedTransport(), {{"MH000003.ATF", "abc\n"}});
    int n = 0;
    std::vector<double> r;
    SimulationOutcome o;
    Files f;
    // Every proper prefix, from empty to one byte short, is refused and leaves at at 0.
    for (size_t length = 0; length < entry.size(); ++length) {
        size_t at = 0;
        EXPECT_FALSE(readJournalEntry(entry.substr(0, length), at, n, r, o, f)) << length;
        EXPECT_EQ(at, 0u);
    }
    // Flipping bit 0x20 of any byte after the first line must make the entry unreadable.
    for (size_t i = entry.find('\n') + 1; i < entry.size(); ++i) {
        std::string damaged = entry;
        damaged[i] ^= 0x20;
        size_t at = 0;
        EXPECT_FALSE(readJournalEntry(damaged, at, n, r, o, f)) << i;
    }
}

TEST(SimulationJournal, AResumedJournalKeepsItsCompleteEntriesAndDropsACutOffOne) {
    test::TempDir work;
    const std::string folder = (work / kCheckpointFolder).string();
    std::filesystem::create_directories(folder);
    Checkpoint base;
    base.operation = 2;
    base.inputs = {{"GA.DAT", "0123456789abcdef"}};
    base.randomState = 2000;
    // A journal file is left from before. A journal opened without resuming empties it and counts
    // no bytes.
    test::writeText(folder + "/" + kJournalFile, "left by an earlier run");
    {
        SimulationJournal fresh(folder, base, false);
        EXPECT_EQ(fresh.bytes(), 0);
    }
    EXPECT_EQ(test::readText(folder + "/" + kJournalFile), "");
    // A new journal starts with a checkpoint naming what the run is made from.
    const std::optional<Checkpoint> saved = loadCheckpoint(work.str());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->operation, 2);
    EXPECT_EQ(saved->inputs, base.inputs);
    EXPECT_EQ(saved->randomState, 2000u);

    const std::string first = journalEntryText(1, {1.0}, SimulationOutcome{}, {});
    const std::string second = journalEntryText(2, {2.0}, unqualifiedTransport(), {});
    const std::string third = journalEntryText(3, {3.0}, SimulationOutcome{}, {{"a", "b"}});
    const std::string path = folder + "/" + kJournalFile;
    // Two complete entries followed by half of a third.
    test::writeText(path, first + second + third.substr(0, third.size() / 2));

    // Resuming counts the two complete entries, sets bytes to their length and cuts the half entry
    // from the file.
    SimulationJournal resumed(folder, base, true);
    EXPECT_EQ(resumed.entriesOnResume(), 2);
    EXPECT_EQ(resumed.bytes(), static_cast<long long>(first.size() + second.size()));
    EXPECT_EQ(test::readText(path), first + second);
    // Reaching generation 4 writes a checkpoint that keeps the base's lines and adds the
    // generation counter and the two journaled entries.
    resumed.reached("generation", 4);
    const std::string checkpoint = test::readText(folder + "/" + kCheckpointFile);
    EXPECT_NE(checkpoint.find("operation 2\ninput 0123456789abcdef GA.DAT\nrandom 2000\n"),
              std::string::npos)
        << checkpoint;
    EXPECT_NE(checkpoint.find("counter generation 4\n"), std::string::npos);
    EXPECT_NE(checkpoint.find("counter simulations-journaled 2\n"), std::string::npos);
}

}  // namespace
}  // namespace valto
