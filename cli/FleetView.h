#pragma once
// lucebox-cli fleet: every sign the broker knows of, with its site, whether its agent is online,
// the image it holds and the one it must show (by the agents' own order of contents, a schedule's
// entry in force included), how it stands, its last result and when its clock was set; a summary
// line; only the signs with a problem (--problems); live, a line for each change (--watch).
#include <QStringList>

int runFleet(const QStringList& args);
