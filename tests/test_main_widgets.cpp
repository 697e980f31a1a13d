// Runs the window tests inside a widget application on the offscreen platform, set up as the
// program sets up its own (its style, its accessible lists).
#include "desktop/NamedComboBox.h"
#include "desktop/ProgramStyle.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The programs the tests start keep their caches (the faces they fitted) in a folder of
    // this run, not in the user's.
    QTemporaryDir cache;
    if (cache.isValid()) qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setStyle(new ProgramStyle);
    installAccessibleComboBoxes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
