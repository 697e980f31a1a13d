#pragma once
// The least a host can do to download to many signs over pseudo-terminals: the floor the agent's
// rounds are set beside. Each of a few threads (one a core, as the agent's line threads) serves
// its share of the lines with one epoll set; each line is opened and made raw, then every frame
// is a purge, a write and a wait for the four-byte reply, and the line is closed. No checks, no
// retries, no progress, no records, no broker.
#include <QByteArray>
#include <QStringList>

#include <vector>

// The frames of one download: their bytes as the line carries them (what is in them does not
// matter to a paced peer beyond the command and the length).
using FrameList = std::vector<QByteArray>;

// Frames of the same sizes as the download of an image whose message data has messageBytes and
// whose logo has logoBytes.
FrameList downloadFrames(int messageBytes, int logoBytes);

// Downloads frames to every line of paths at once on threads threads; the seconds it took, or a
// negative value when a line could not be opened or went quiet for a second.
double minimalHostRound(const QStringList& paths, const FrameList& frames, int threads);
