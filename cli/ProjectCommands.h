#pragma once
// lucebox-cli info and import: a project as JSON and back.
#include <QStringList>

int runInfo(const QStringList& args);
int runImport(const QStringList& args);
