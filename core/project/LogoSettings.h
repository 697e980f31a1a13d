#pragma once
// The logo of a project: a text in a font, or the path of a BMP picture. The project file stores
// it; the logo editor changes it; the logo builder reads it.
#include <QString>

struct LogoSettings {
    int isImage = 0;   // 0: a text logo; non-zero: content is a BMP path
    QString content;   // the logo text or the BMP path; empty means no logo
    QString faceName;  // font of a text logo
    int bold = 0;
    int italic = 0;

    bool operator==(const LogoSettings&) const = default;
};
