#pragma once
// lucebox-cli info and import: a project as JSON and back.
#include <QStringList>

int RunInfo(const QStringList& args);
int RunImport(const QStringList& args);
