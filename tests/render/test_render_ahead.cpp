/*
 * Checks that a project drawn in advance on another thread gives exactly what drawing it on the
 * calling thread gives. The fixture's project mixes faces, a picture and a logo without a face,
 * and each field of the RenderedAhead result is compared with a direct call of the function that
 * should yield it. The second test goes through FontFitting, which reads the project from its
 * file, and covers the inputs for which there is no result.
 */
#include "core/project/ProjectFile.h"
#include "core/render/FontFitting.h"
#include "core/render/MessageDataBuilder.h"
#include "tests/TestSupport.h"
#include "tests/render/BmpWriter.h"

#include <QFile>

#include <sys/stat.h>

#include <thread>

namespace {

class RenderAheadTest : public TempDirTest {
protected:
    // Rows in a Chinese face, a Latin one bold, the default one, a picture named relative to the
    // project's folder, and a text logo.
    void makeProject(int height)
    {
        project.pixelHeight = height;
        const char* faces[] = {"WenQuanYi Zen Hei Sharp", "DejaVu Sans", ""};
        const std::uint16_t weights[] = {400, 700, 0};
        for (int row = 0; row < 3; ++row) {
            project.rows[row].enabled = 1;
            project.rows[row].content = QString::fromUtf8("光营时间 Open 9:00 gjpq");
            project.rows[row].fontFace = faces[row];
            project.rows[row].fontWeight = weights[row];
        }
        saveFile(path("bar.bmp"), makeFilledBmp(24, height, true));
        project.rows[3].enabled = 1;
        project.rows[3].contentType = kContentImage;
        project.rows[3].content = QStringLiteral("bar.bmp");
        // Has text but is not switched on, so the preview must stop at row 3.
        project.rows[4].content = QStringLiteral("off");
        logo.content = QString::fromUtf8("营业 Logo");
        logo.bold = 1;  // and no face: the default one
    }

    Project project;
    LogoSettings logo;
    Configuration configuration;
};

TEST_F(RenderAheadTest, WhatAnotherThreadDrawsIsWhatThisThreadDraws)
{
    for (const int height : {12, 16}) {
        SCOPED_TRACE(height);
        makeProject(height);
        const QString file = path("p.zt4");
        RenderedAhead ahead;
        // Joined at once, so the result and the project, both captured by reference, are not used
        // by two threads at a time.
        std::thread([&] { ahead = renderAhead(project, logo, file, configuration); }).join();

        EXPECT_EQ(ahead.record, recordFromProject(project, file, configuration));
        // The project's logo names no face. The result carries the default one filled in, so the
        // comparison needs a copy treated the same way.
        LogoSettings filled = logo;
        fillDefaultLogoFace(filled);
        EXPECT_FALSE(filled.faceName.isEmpty());
        EXPECT_EQ(ahead.logo, filled);
        EXPECT_EQ(ahead.usedColumns, countUsedColumns(ahead.record));
        // A floor of 144 columns: 40 for each of three text rows and 24 for the picture. Two
        // results that both lacked the text would agree with each other but fail here.
        EXPECT_GT(ahead.usedColumns, 3 * 40 + 24);
        EXPECT_EQ(ahead.previewRow, 3) << "the last row that is on";
        EXPECT_EQ(ahead.rowAsSent, drawRowAsSent(ahead.record, 3));
        EXPECT_FALSE(ahead.rowAsSent.isNull());
        const LogoImages logoImages = rebuildLogoImages(filled, m_dir.path());
        ASSERT_TRUE(logoImages.exists());
        EXPECT_EQ(ahead.logoImages.image12, logoImages.image12);
        EXPECT_EQ(ahead.logoImages.image16, logoImages.image16);
    }
}

TEST_F(RenderAheadTest, TheFittingThreadDrawsTheProjectItReadsAndNothingForADamagedOne)
{
    makeProject(16);
    const QString file = path("p.zt4");
    writeAll(file, saveProject(project, logo));
    {
        FontFitting fitting(file, configuration);
        const std::optional<RenderedAhead>& ahead = fitting.renderedAhead().get();
        ASSERT_TRUE(ahead.has_value());
        EXPECT_EQ(ahead->record, recordFromProject(project, file, configuration));
        EXPECT_EQ(ahead->usedColumns, countUsedColumns(ahead->record));
    }
    {
        // An empty path stands for a new project: there is a result, made from a default Project,
        // but no row is on, hence preview row -1 and a null image.
        FontFitting fitting(QString(), configuration);
        const std::optional<RenderedAhead>& ahead = fitting.renderedAhead().get();
        ASSERT_TRUE(ahead.has_value()) << "a new project";
        EXPECT_EQ(ahead->record, recordFromProject(Project(), QString(), configuration));
        EXPECT_EQ(ahead->previewRow, -1);
        EXPECT_TRUE(ahead->rowAsSent.isNull());
    }
    // Cut after 40 bytes, the file still exists but is no project, so there must be no value
    // rather than an empty project's.
    writeAll(file, saveProject(project, logo).left(40));
    FontFitting damaged(file, configuration);
    EXPECT_FALSE(damaged.renderedAhead().get().has_value());

    // A pipe nobody writes to is not waited for (the window would wait with it).
    const QString pipe = path("pipe.zt4");
    // A plain open of a pipe for reading blocks until a writer comes, so if that happened the test
    // would hang at get() and not fail a check.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    FontFitting piped(pipe, configuration);
    EXPECT_FALSE(piped.renderedAhead().get().has_value());
}

}  // namespace
