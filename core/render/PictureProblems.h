#pragma once
// Which pictures of a project cannot be used, and why: the rows that show a picture and the logo
// when a row shows it. Such a row is sent empty and such a logo is missing, as before; this is
// what lets the front ends say so.
#include "core/project/LogoSettings.h"
#include "core/project/ProjectRecord.h"
#include "core/settings/Catalogue.h"

#include <QString>
#include <QStringList>

#include <vector>

struct PictureProblem {
    int row = -1;        // 0 to 7, or -1 for the logo
    UserMessage reason;  // loadPictureFile's problem
};

// The problems of the enabled picture rows with a file named, in row order, then the logo's.
std::vector<PictureProblem> findPictureProblems(const ProjectRecord& record, const LogoSettings& logo);

// A problem in the words of a language section: "Row 2: sale.bmp does not exist."
QString pictureProblemText(const QString& section, const PictureProblem& problem,
                           Fallback fallback = Fallback::OwnTextsOnly);
// Every problem's text, one after the other.
QStringList pictureProblemTexts(const QString& section, const std::vector<PictureProblem>& problems,
                                Fallback fallback = Fallback::OwnTextsOnly);
