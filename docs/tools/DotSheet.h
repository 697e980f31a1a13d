#pragma once
// A picture for docs/: labelled panels of dots one under the other on a light sheet.
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

// The panels in order, each under its label.
QImage composeDotSheet(const QList<QPair<QString, QImage>>& panels);
