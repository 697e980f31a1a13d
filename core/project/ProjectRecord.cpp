#include "core/project/ProjectRecord.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A check box takes 0, 1 and 2 (its third state); anything else unchecks it.
void ExchangeCheck(int& value)
{
    if (value < 0 || value > 2) value = 0;
}

// A list keeps an index it has an entry for; any other leaves it without a selection (-1).
void ExchangeList(int& value, int entries)
{
    if (value < 0 || value >= entries) value = -1;
}

constexpr int kContentTypeCount = 2;

}  // namespace

void ApplyExchangeRules(ProjectState& s)
{
    for (int i = 0; i < kRowCount; ++i) {
        ExchangeCheck(s.m_bAttrFlag2[i]);
        ExchangeCheck(s.m_bRowEnabled[i]);
        ExchangeCheck(s.m_bAttrFlag1[i]);
        ExchangeList(s.m_nEffect[i], kEffectCount);
        ExchangeList(s.m_nSpeed[i], kSpeedCount);
        ExchangeList(s.m_nContentType[i], kContentTypeCount);
        ExchangeList(s.m_nOverlay[i], kOverlayCount);
    }
}

CMessageTable RecordFromProject(const ProjectState& project, const QString& projectPath,
                                const Configuration& configuration, const QString& languageSection)
{
    CMessageTable record;
    record.ApplyConfiguration(configuration);
    static_cast<ProjectState&>(record) = project;
    ApplyExchangeRules(record);
    NormalizeDisplayOptions(record);
    record.m_strLanguage = languageSection;
    record.m_strPictureFolder = projectPath.isEmpty() ? QString() : QFileInfo(projectPath).absolutePath();
    return record;
}

QString ResolvePicturePath(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty() || !QDir::isRelativePath(path)) return path;
    return QDir::cleanPath(QDir(folder).absoluteFilePath(path));
}
