// Answer lines and file names as the engine writes them.
#include "transport/startup.h"

#include <gtest/gtest.h>

#include <sstream>

#include "test_problem.h"

namespace valto::transport::test {
namespace {

TEST(AnswerLinesTest, SkipsEmptyAndYesNoLines) {
    std::istringstream in("\nflow.ftl\n..\\model.btn\r\nN\n  \n..\\model.adv\ny\n\nN");
    auto lines = readAnswerLines(in);
    // The blank, whitespace-only, N and y lines are dropped and the trailing \r is stripped from
    // the BTN name.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "flow.ftl");
    EXPECT_EQ(lines[1].text, "..\\model.btn");
    EXPECT_EQ(lines[2].text, "..\\model.adv");
    // The recorded number is the 1-based line of the input text.
    EXPECT_EQ(lines[2].line, 6);
}

TEST(ResolvePathTest, AcceptsBothSeparatorsAndAnyLetterCase) {
    TempFolder folder;
    std::filesystem::create_directories(folder.path() / "Data" / "work");
    folder.write("Data/Model.BTN", "x");
    const auto work = folder.path() / "Data" / "work";
    const auto expected = std::filesystem::canonical(folder.path() / "Data" / "Model.BTN");
    // Backslashes, .. steps and any letter case all reach Data/Model.BTN; the last name climbs two
    // levels and matches Data as data.
    for (const char* name :
         {"..\\Model.BTN", "../model.btn", "..\\MODEL.btn", "../../data/model.btn"})
        EXPECT_EQ(std::filesystem::canonical(resolveInputPath(name, work)), expected) << name;
    // A name that matches nothing is joined to the working folder as given.
    EXPECT_EQ(resolveInputPath("missing.btn", work), work / "missing.btn");
}

}  // namespace
}  // namespace valto::transport::test
