#pragma once
// The program's warning box: a message's text in bold words of its own, and what follows its
// first blank line (the system's reason, the row of a picture, a hint) as the informative text
// beneath, so a screen reader reads the message first and the details after it.
#include <QString>

class QWidget;

void showWarningBox(QWidget* parent, const QString& text);
