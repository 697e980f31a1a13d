/*
 * Finds unusable pictures by loading each one that would be shown, then words the reasons for the
 * user. The search keeps row numbers from 0 with -1 for the logo, and the wording step relies on
 * that to choose its sentence.
 */
#include "core/render/PictureProblems.h"

#include "core/render/LogoDataBuilder.h"
#include "core/render/PictureFile.h"

std::vector<PictureProblem> findPictureProblems(const ProjectRecord& record, const LogoSettings& logo)
{
    std::vector<PictureProblem> problems;
    auto check = [&problems, &record](int row, const QString& content) {
        UserMessage reason;
        // The picture itself is dropped; only whether it loaded, and the reason if not, is kept.
        if (loadPictureFile(content, record.pictureFolder, &reason).isNull()) problems.push_back({row, reason});
    };
    for (int i = 0; i < kRowCount; ++i) {
        const MessageRow& row = record.rows[i];
        if (row.enabled && row.contentType != kContentText && !row.content.isEmpty()) check(i, row.content);
    }
    if (logo.isImage && !logo.content.isEmpty() && anyRowShowsLogo(record)) check(-1, logo.content);
    return problems;
}

QString pictureProblemText(const QString& section, const PictureProblem& problem, Fallback fallback)
{
    // The reason is worded first and then set into the sentence naming the row or logo. Row 1 is
    // shown as 2.
    const QString reason = messageText(section, problem.reason, fallback);
    if (problem.row < 0) return messageText(section, UserMessage(MessageKey::PictureInLogo, {reason}), fallback);
    return messageText(section, UserMessage(MessageKey::PictureInRow, {QString::number(problem.row + 1), reason}),
                       fallback);
}

QStringList pictureProblemTexts(const QString& section, const std::vector<PictureProblem>& problems, Fallback fallback)
{
    QStringList texts;
    for (const PictureProblem& p : problems) texts << pictureProblemText(section, p, fallback);
    return texts;
}
