#pragma once
// The file choosers' filter for pictures: the language's label and the BMP file names.
#include <QString>

QString pictureFileFilter(const QString& languageSection);
