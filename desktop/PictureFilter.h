#pragma once
// The file choosers' filter for pictures: the language's label and the names of the pictures the program reads (BMP, PNG, JPEG, GIF).
#include <QString>

QString pictureFileFilter(const QString& languageSection);
