#pragma once
// lucebox-cli export and render: the sign's bytes without a port.
#include <QStringList>

int runExport(const QStringList& args);
int runRender(const QStringList& args);
