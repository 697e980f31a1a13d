#pragma once
// Where Settings.ini lives. The file beside the executable is used as long as it exists and
// can be written; otherwise a per-user copy under $XDG_CONFIG_HOME/lucebox/ is made from the
// shipped file at first use and used from then on. A front end's --settings FILE names the
// file outright. The path is worked out once and kept for the rest of the run.
#include "core/settings/Catalogue.h"

#include <QString>
#include <QStringList>

QString settingsPath();

// The settings file the program was shipped with (beside the executable, or the installed
// share/lucebox/Settings.ini) when it is not the file in use; "" otherwise. A user's copy made
// by an older version lacks the texts added since: they are taken from here.
QString shippedSettingsPath();

// Names the settings file outright (the --settings option); an empty path forgets the
// override and the kept path, so the next settingsPath works it out again.
void setSettingsPathOverride(const QString& path);

// Where "--settings FILE" (or "--settings=FILE") first stands in the arguments: its index (-1
// when it is not there), how many arguments it takes, and the file it names ("" when the file
// name is missing).
struct SettingsOption {
    qsizetype index = -1;
    qsizetype length = 0;
    QString file;
};
SettingsOption findSettingsOption(const QStringList& arguments);

// Takes "--settings FILE" (or "--settings=FILE") out of the arguments and applies it.
// Returns false with why when the option lacks its file name, or names something that is there
// but is not a file that can be read (a FIFO would hold every lookup).
bool takeSettingsOption(QStringList& arguments, UserMessage* why);
