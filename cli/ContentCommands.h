#pragma once
// lucebox-cli export and render: the sign's bytes without a port.
#include <QStringList>

int RunExport(const QStringList& args);
int RunRender(const QStringList& args);
