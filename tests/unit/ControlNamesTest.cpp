#include "app/ControlNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ResourceFileText()
{
    const char* root = std::getenv("PXW_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/resources/PXWDemo_wdr.xrc");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// A name the resource file does not hold finds no control: the step that
// looks for it is skipped without a word.
TEST(ControlNames, EachNameIsAControlOfTheResourceFile)
{
    const std::string xrc = ResourceFileText();
    ASSERT_FALSE(xrc.empty());
    for (const char* name : control::kAll)
        EXPECT_NE(xrc.find("name=\"" + std::string(name) + "\""), std::string::npos) << name;
    for (const char* name : control::kSequenceControls)
        EXPECT_NE(xrc.find("name=\"" + std::string(name) + "\""), std::string::npos) << name;
}

TEST(ControlNames, NoTwoConstantsNameTheSameControl)
{
    std::set<std::string> seen;
    for (const char* name : control::kAll)
        EXPECT_TRUE(seen.insert(name).second) << name;
    for (const char* name : control::kSequenceControls)
        EXPECT_TRUE(seen.insert(name).second) << name;
}
