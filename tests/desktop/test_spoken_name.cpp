// The words a screen reader says for a command, a button and a labelled field.
#include "desktop/SpokenName.h"

#include <gtest/gtest.h>

namespace {

TEST(SpokenNameTest, AccessKeysShortcutsEllipsesAndClosingColonsAreNoPartOfTheName)
{
    // An "&" before a letter goes, "&&" becomes one "&", and a bracketed key such as "(&O)" goes
    // whole. The shortcut is what follows the tab.
    const std::pair<const char*, const char*> commands[] = {
        {"&Open...\tCtrl+O", "Open"},      {"打开(&O)...\tCtrl+O", "打开"}, {"Save &As…", "Save As"},
        {"Fish && Chips", "Fish & Chips"}, {"发布项目(&P)", "发布项目"},
    };
    for (const auto& [text, name] : commands)
        EXPECT_EQ(spokenName(QString::fromUtf8(text)), QString::fromUtf8(name)) << text;
    const std::pair<const char*, const char*> fields[] = {
        {"Text:", "Text"},
        {"文字：", "文字"},
        {"Address (mqtt:// or mqtts://):", "Address (mqtt:// or mqtts://)"},
        {"地址（mqtt:// 或 mqtts://）：", "地址（mqtt:// 或 mqtts://）"},
        {"As a notification for (seconds; 0: it stays):", "As a notification for (seconds; 0: it stays)"},
    };
    for (const auto& [label, name] : fields)
        EXPECT_EQ(fieldName(QString::fromUtf8(label)), QString::fromUtf8(name)) << label;
}

}  // namespace
