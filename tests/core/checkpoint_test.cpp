// Progress records of a checkpoint: what a resumed run takes from a file that an interruption
// (a kill, a power cut) left with a last record cut off or damaged.
#include "core/checkpoint.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace valto {
namespace {

Checkpoint state(uint32_t random, long long next) {
    Checkpoint c;
    c.randomState = random;
    c.counters["next-simulation"] = next;
    return c;
}

struct Damage {
    const char* name;
    // The third record's bytes as the interruption left them.
    std::string (*left)(const std::string& record);
};

TEST(CheckpointProgress, AResumeTakesTheCompleteRecordsAndDropsADamagedTail) {
    const Damage cases[] = {
        {"intact", [](const std::string& r) { return r; }},
        {"header cut off", [](const std::string& r) { return r.substr(0, 5); }},
        {"payload cut off", [](const std::string& r) { return r.substr(0, r.size() - 3); }},
        {"byte changed",
         [](const std::string& r) {
             std::string d = r;
             d[d.size() - 2] ^= 1;
             return d;
         }},
        {"zeros", [](const std::string& r) { return std::string(r.size(), '\0'); }},
    };
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.name);
        test::TempDir work;
        const std::string folder = (work / kCheckpointFolder).string();
        std::filesystem::create_directories(folder);
        Checkpoint start = state(7, 1);
        start.operation = 1;
        start.inputs = {{"STIMULI.DAT", "0123456789abcdef"}};
        test::writeText(folder + "/" + kCheckpointFile, checkpointText(start));
        const std::string second = progressRecord(progressText(state(9, 3), "row 2\n"));
        const std::string third = progressRecord(progressText(state(11, 4), "row 3\n"));
        {
            DurableLog log(folder + "/" + kProgressFile, 0);
            log.append(progressRecord(progressText(state(8, 2), "row 1\n")));
            log.append(second);
            log.append(damage.left(third));
        }
        const std::optional<Checkpoint> c = loadCheckpoint(work.str());
        ASSERT_TRUE(c);
        const bool intact = std::string(damage.name) == "intact";
        EXPECT_EQ(c->operation, 1);
        EXPECT_EQ(c->inputs, start.inputs);
        EXPECT_EQ(c->randomState, intact ? 11u : 9u);
        EXPECT_EQ(c->counters.at("next-simulation"), intact ? 4 : 3);
        EXPECT_EQ(c->rows, intact ? "row 1\nrow 2\nrow 3\n" : "row 1\nrow 2\n");
        EXPECT_EQ(c->rowBytes, static_cast<long long>(c->rows.size()));

        // The resumed run appends after the complete records: the damaged tail is gone.
        {
            DurableLog log(folder + "/" + kProgressFile, c->progressBytes);
            log.append(progressRecord(progressText(state(12, 5), "row 4\n")));
        }
        const std::optional<Checkpoint> again = loadCheckpoint(work.str());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->randomState, 12u);
        EXPECT_EQ(again->rows, c->rows + "row 4\n");
    }
}

}  // namespace
}  // namespace valto
