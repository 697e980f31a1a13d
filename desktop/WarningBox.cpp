/*
 * Shows a modal warning whose text is split at its first blank line; text without one stays whole
 * as the message.
 */
#include "desktop/WarningBox.h"

#include <QMessageBox>

void showWarningBox(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Lucebox 4.0"), text, QMessageBox::Ok, parent);
    const qsizetype blank = text.indexOf(QStringLiteral("\n\n"));
    if (blank >= 0) {
        box.setText(text.left(blank));
        box.setInformativeText(text.mid(blank + 2));
    }
    box.exec();
}
