#pragma once
// The simulated sign without a screen: when a download has settled, the rows it delivered are
// printed on the terminal, one character per dot, and (with a folder) written as PNG files,
// a picture per row and, on request, a picture per step of each row's entry effect.
#include "core/settings/Configuration.h"
#include "simulator/DisplayPeer.h"
#include "simulator/SignAnimator.h"

#include <QObject>
#include <QTimer>

class HeadlessView : public QObject {
    Q_OBJECT
public:
    // The pictures take the sign's colours of the configuration.
    HeadlessView(DisplayPeer& peer, SignAnimator animator, const Configuration& configuration, QString pngFolder,
                 int effectFrames, QObject* parent = nullptr);

    // The text the terminal gets for the memory as it is: each row at most widthDots wide.
    static QString describe(const SignMemory& memory, int widthDots = 96);

    // Writes row-N.png for every shown row and, when frames > 0, row-N-frame-KKK.png for the
    // first frames steps of each row's entry. Returns the files written.
    static QStringList writePictures(const SignMemory& memory, const SignAnimator& animator,
                                     const Configuration& configuration, const QString& folder, int frames);

private:
    void settled();

    DisplayPeer& m_peer;
    SignAnimator m_animator;
    Configuration m_configuration;
    QString m_pngFolder;
    int m_effectFrames;
    QTimer m_quiet;
};
