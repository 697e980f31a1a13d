#pragma once
// The program's style: the desktop's own, but for the arrows of a menu bar's or tool bar's
// extension button, which are drawn here. The style would read them from picture files, and the
// first picture file read loads every image plugin: several milliseconds of each start, before
// the window is on the screen.
#include <QProxyStyle>

class ProgramStyle : public QProxyStyle {
public:
    ProgramStyle() = default;

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
