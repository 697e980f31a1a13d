#pragma once
// The program's file choosers: Qt's own file dialog, with the sizes and dates of its list written
// in the language in force (QLocale's default, set when the language is), not the system's.
// Each returns the chosen path, or "" when the user cancelled.
#include <QString>

class QWidget;

// An existing file; folder may name a file to select.
QString chooseFileToOpen(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
// A file to write, existing or not; path may name the file to propose.
QString chooseFileToSave(QWidget* parent, const QString& caption, const QString& path, const QString& filter);
// An existing folder.
QString chooseFolder(QWidget* parent, const QString& caption, const QString& folder);
