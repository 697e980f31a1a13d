#pragma once
// lucebox-cli fleet: every sign the broker knows of, with its site, whether its agent is online,
// the image it holds and the one it should show, its last result and when its clock was set.
#include <QStringList>

int runFleet(const QStringList& args);
