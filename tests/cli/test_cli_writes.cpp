// Every file the programs write is written whole or not at all: on a full disk (here a file size
// limit, which needs no privilege) the old file stays byte for byte and the failure is reported;
// a link another user planted in a shared folder is not followed.
#include "core/project/ProjectFile.h"
#include "core/settings/IniFile.h"
#include "tests/CliRunner.h"
#include "tests/TestSupport.h"
#include "tests/render/BmpWriter.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs lucebox-cli with a limit on the size of the files it may write.
CliResult runCliWithFileLimit(const QStringList& args, rlim_t limit)
{
    // The modifier runs in the child between fork and exec, so the limit binds lucebox-cli and
    // leaves the test process alone. Nothing here ignores SIGXFSZ: a program that left that signal
    // at its default would be ended by it and come back as -1.
    QProcess p;
    p.setChildProcessModifier([limit] {
        // Soft and hard limit are both lowered, so an unprivileged child cannot raise its own
        // again.
        const struct rlimit r = {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
    });
    p.start(cliProgram(), args);
    CliResult r;
    // A run that hangs for a minute is killed and reaped; its result is a default CliResult with
    // no output read into it.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // An exit code means something only after a normal exit; a crash becomes -1, which no program
    // can return itself.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A file size limit in this process for the life of the object (writes beyond it fail with EFBIG).
class FileLimit {
public:
    // Takes effect for the whole process, so whatever else it writes to a regular file while the
    // object lives is limited too.
    explicit FileLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Ignored before the limit drops: at its default the signal would end the test process,
        // while ignored it lets write() return EFBIG.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard one keeps its value, or the destructor could
        // not raise the limit again without privilege.
        const struct rlimit r = {limit, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    // Undone in the reverse order: the limit goes back first, so no write can meet it with the
    // signal's old handling in force.
    ~FileLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    struct rlimit m_old;
    void (*m_oldHandler)(int);
};

// Gives each test a project that can be exported (p.zt4), the same project as JSON (p.json) and a
// settings file, in a folder of its own.
class WritesTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        settings = useSettings("[CONFIGURATION]\n");
        saveFile(path("row.bmp"), makeFilledBmp(64, 16, true));
        // The row must be on and its picture present: an export with nothing to show ends with 3
        // even when there is room, as the last test checks. The picture is named relative to the
        // project's folder.
        Project s;
        s.rows[0].enabled = 1;
        s.rows[0].contentType = kContentImage;
        s.rows[0].content = "row.bmp";
        writeAll(path("p.zt4"), saveProject(s, LogoSettings()));
        // The import cases read what info prints, so their input is in the form the program itself
        // gives out.
        writeAll(path("p.json"), runCli({"info", path("p.zt4")}).out);
    }
    // Handed to the runs after --settings.
    QString settings;
};

// Each command runs twice with the same arguments, first limited and then free, so the limit is
// the one thing that can explain the first failure.
TEST_F(WritesTest, OnAFullDiskTheOldFileStaysAndTheFailureIsReported)
{
    QDir(m_dir.path()).mkpath("out");
    // At 100 bytes the old file is itself larger than the limit of 40. It is written by this
    // process, which has no such limit, and a target truncated or written in place would no longer
    // match it.
    const QByteArray old = QByteArray(100, 'o');
    // For export --out names a folder, and the file is code.bin inside it; for import and render
    // it names the file itself.
    const struct {
        const char* name;
        QStringList args;
        QString target;
    } cases[] = {
        {"export", {"export", path("p.zt4"), "--out", path("out")}, path("out/code.bin")},
        {"import", {"import", path("p.json"), "--out", path("old.zt4")}, path("old.zt4")},
        {"render", {"render", path("p.zt4"), "--out", path("old.png")}, path("old.png")},
    };
    for (const auto& c : cases) {
        writeAll(c.target, old);
        // Room for less than any of the new files (the PNG, two bits a pixel, is the smallest).
        const CliResult r = runCliWithFileLimit(QStringList{"--settings", settings} + c.args, 40);
        EXPECT_EQ(r.exitCode, 3) << c.name << ": " << r.err.toStdString();
        // This is the system's own text for EFBIG, so the reason reported is that of the write
        // that failed.
        EXPECT_TRUE(r.err.contains("File too large")) << c.name << ": " << r.err.toStdString();
        EXPECT_EQ(readAll(c.target), old) << c.name << ": the old file is kept";
        // With room it is written.
        const CliResult ok = runCli(QStringList{"--settings", settings} + c.args);
        EXPECT_EQ(ok.exitCode, 0) << c.name << ": " << ok.err.toStdString();
        EXPECT_NE(readAll(c.target), old) << c.name;
    }
    // No temporary file is left behind.
    for (const QString& folder : {m_dir.path(), path("out")})
        for (const QString& name : QDir(folder).entryList(QDir::Hidden | QDir::Files))
            EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
}

// The same promise checked inside this process, where the fault and its notes can be read as
// values and not just as printed text.
TEST_F(WritesTest, SavingAProjectOrASettingOnAFullDiskKeepsTheOldFile)
{
    const QByteArray oldProject = readAll(path("p.zt4"));
    Project bigger;
    // The row's text alone has as many letters as the limit has bytes, so with the rest of the
    // project the file does not fit.
    bigger.rows[0].content = QString(500, u'x');
    UserMessage error;
    // The padding line makes the file 16 + 25 + 600 + 1 = 642 bytes. The new port name is as long
    // as the old one, so the rewritten file would also pass 500 bytes, though a single character
    // changes.
    const QByteArray settingsBefore = "[CONFIGURATION]\nSERIAL_PORT=/dev/ttyUSB0\n" + QByteArray(600, ';') + "\n";
    writeAll(path("Settings.ini"), settingsBefore);
    {
        // The block ends the limit before the results are compared, so that the rest of the test
        // runs without it.
        FileLimit limit(500);
        EXPECT_FALSE(writeProjectFile(path("p.zt4"), bigger, LogoSettings(), &error));
        FileFault reason;
        EXPECT_FALSE(
            IniFile(path("Settings.ini")).writeString("CONFIGURATION", "SERIAL_PORT", "/dev/ttyUSB1", &reason));
        EXPECT_EQ(reason.kind, FileFault::System);
        // The errno of the failed write must reach the caller unchanged, not be overwritten by the
        // cleaning up after it.
        EXPECT_EQ(reason.error, EFBIG);
    }
    EXPECT_EQ(error.key, MessageKey::ProjectNotSaved);
    // An ASSERT, because the lines below index the first note and would read past the end of an
    // empty list.
    ASSERT_EQ(error.notes.size(), 1u);
    EXPECT_EQ(error.notes[0].key, MessageKey::FileNotWritten);
    EXPECT_EQ(error.notes[0].arguments, QStringList{path("p.zt4")});
    EXPECT_EQ(error.notes[0].detail, "File too large");
    EXPECT_EQ(readAll(path("p.zt4")), oldProject);
    EXPECT_EQ(readAll(path("Settings.ini")), settingsBefore);
    EXPECT_EQ(IniFile(path("Settings.ini")).readString("CONFIGURATION", "SERIAL_PORT"), "/dev/ttyUSB0");
}

// Replacing a file whole needs a new file beside it, which a folder of mode 0555 does not allow.
// The write must then fail with a reason and not fall back to changing the file itself.
TEST_F(WritesTest, ASettingThatCannotBeWrittenBesideTheFileLeavesItAsItWas)
{
    QDir(m_dir.path()).mkpath("ro");
    const QString file = path("ro/Settings.ini");
    writeAll(file, "[CONFIGURATION]\nSERIAL_PORT=0\n");
    // The file itself may be written, its folder not: the old way of writing it in place would.
    ::chmod(QFile::encodeName(file).constData(), 0666);
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(path("ro")).constData(), 0555);
    // True only when the write fails and also fills in a reason; a silent refusal counts as a
    // failure of the test.
    auto refused = [&] {
        FileFault reason;
        return !IniFile(file).writeString("CONFIGURATION", "SERIAL_PORT", "/dev/ttyUSB1", &reason) && reason;
    };
    // Permission bits do not hold root back, so as root the call in this process would succeed and
    // prove nothing.
    if (::geteuid() != 0) {
        EXPECT_TRUE(refused());
    } else {
        // Root writes into any folder: the write is tried by a child that has become nobody.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child answers through its exit code alone. It leaves by _exit so that it neither
        // runs the exit handlers copied from the parent nor goes on with the remaining tests.
        if (child == 0) {
            // The group is changed first: once the user id is given up, the process may no longer
            // change its group. If either step fails the child exits with 1, so a child still
            // running as root cannot pass.
            const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
            ::_exit(dropped && refused() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit status, hence WIFEXITED before the code is looked
        // at.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write is refused with a reason";
    }
    ::chmod(QFile::encodeName(path("ro")).constData(), 0755);
    // The folder has mode 0755 again by now, since without write permission on it an ordinary user
    // could not delete the file in it when the test's folder is removed.
    EXPECT_EQ(readAll(file), "[CONFIGURATION]\nSERIAL_PORT=0\n");
}

// The owner of the link decides: the same folder and the same victim are used with a link of user
// 65534, which is refused, and then with one of the user's own, which is followed.
TEST_F(WritesTest, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";
    // A sticky world-writable folder (as /tmp) with a link of another user's where the output goes.
    QDir(m_dir.path()).mkpath("shared");
    // The leading 1 is the sticky bit: anyone may add names to the folder, but only a name's
    // owner, the folder's owner or root may remove it.
    ASSERT_EQ(::chmod(QFile::encodeName(path("shared")).constData(), 01777), 0);
    writeAll(path("victim"), "precious");
    const struct {
        const char* name;
        QStringList args;
        QString link;
    } cases[] = {
        {"export", {"export", path("p.zt4"), "--out", path("shared")}, path("shared/code.bin")},
        {"import", {"import", path("p.json"), "--out", path("shared/p.zt4")}, path("shared/p.zt4")},
        {"render", {"render", path("p.zt4"), "--out", path("shared/p.png")}, path("shared/p.png")},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(QFile::link(path("victim"), c.link));
        // lchown changes the link itself; chown would follow it and give the victim away instead.
        ASSERT_EQ(::lchown(QFile::encodeName(c.link).constData(), 65534, 65534), 0);
        const CliResult r = runCli(QStringList{"--settings", settings} + c.args);
        EXPECT_EQ(r.exitCode, 3) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("not followed")) << c.name << ": " << r.err.toStdString();
        EXPECT_EQ(readAll(path("victim")), "precious") << c.name;
        // Removes the link, not the victim. The name code.bin must be free again for the user's
        // own link below, as QFile::link does not replace an existing name.
        QFile::remove(c.link);
    }
    // A link of the user's own is followed (the file it names is replaced, the link stays).
    ASSERT_TRUE(QFile::link(path("victim"), path("shared/code.bin")));
    EXPECT_EQ(runCli({"--settings", settings, "export", path("p.zt4"), "--out", path("shared")}).exitCode, 0);
    EXPECT_TRUE(QFileInfo(path("shared/code.bin")).isSymLink());
    EXPECT_NE(readAll(path("victim")), "precious");
}

// Without the sticky bit the folder's owner is what makes the link suspect, and the message
// checked below names that reason.
TEST_F(WritesTest, ALinkPlantedInAnOpenFolderOfAnotherUserIsNotFollowed)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a folder and a link of another user need root to make";
    // Another user's folder, open to all but not sticky: the links in it are theirs to plant.
    QDir(m_dir.path()).mkpath("his");
    ASSERT_EQ(::chown(QFile::encodeName(path("his")).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("his")).constData(), 0777), 0);
    writeAll(path("victim"), "precious");
    // The victim is root's and closed to others, so the planter could reach it only through a
    // program that root runs.
    ASSERT_EQ(::chmod(QFile::encodeName(path("victim")).constData(), 0600), 0);
    const struct {
        const char* name;
        QStringList args;
        QString link;
    } cases[] = {
        {"export", {"export", path("p.zt4"), "--out", path("his")}, path("his/code.bin")},
        {"import", {"import", path("p.json"), "--out", path("his/p.zt4")}, path("his/p.zt4")},
        {"render", {"render", path("p.zt4"), "--out", path("his/p.png")}, path("his/p.png")},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(QFile::link(path("victim"), c.link));
        ASSERT_EQ(::lchown(QFile::encodeName(c.link).constData(), 65534, 65534), 0);
        const CliResult r = runCli(QStringList{"--settings", settings} + c.args);
        EXPECT_EQ(r.exitCode, 3) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("a folder of another user's; it is not followed"))
            << c.name << ": " << r.err.toStdString();
        EXPECT_EQ(readAll(path("victim")), "precious") << c.name;
        QFile::remove(c.link);
    }
    // The simulated sign's dump, written at its start, keeps to the same rule.
    ASSERT_TRUE(QFile::link(path("victim"), path("his/dump.json")));
    ASSERT_EQ(::lchown(QFile::encodeName(path("his/dump.json")).constData(), 65534, 65534), 0);
    QProcess display;
    // The display keeps running after it has refused the dump, so its message is awaited on
    // standard error and not read after an exit.
    display.start(QStringLiteral(LUCEBOX_DISPLAY), {"--headless", "--no-register", "--dump", path("his/dump.json")});
    ASSERT_TRUE(display.waitForStarted(5000));
    QByteArray errors;
    // At most 50 rounds of 100 ms, about five seconds. The text is gathered over the rounds
    // because the message may arrive in pieces.
    for (int i = 0; i < 50 && !errors.contains("not followed"); ++i) {
        display.waitForReadyRead(100);
        errors += display.readAllStandardError();
    }
    // Ended before the victim is read, so that a late write would still be seen.
    display.terminate();
    display.waitForFinished(5000);
    EXPECT_TRUE(errors.contains("not followed")) << errors.toStdString();
    EXPECT_EQ(readAll(path("victim")), "precious");
}

// Here the link is a folder on the way to the output and not the output's own name, so a check of
// the last part of the path alone would miss it.
TEST_F(WritesTest, AFolderLinkAnotherUserPlantedIsNotWrittenInto)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";
    QDir(m_dir.path()).mkpath("shared");
    QDir(m_dir.path()).mkpath("his");
    ASSERT_EQ(::chmod(QFile::encodeName(path("shared")).constData(), 01777), 0);
    // The folder behind the link belongs to the user running the test and can be written, so
    // nothing but the refusal keeps it empty.
    ASSERT_TRUE(QFile::link(path("his"), path("shared/out")));
    ASSERT_EQ(::lchown(QFile::encodeName(path("shared/out")).constData(), 65534, 65534), 0);
    const struct {
        const char* name;
        QStringList args;
    } cases[] = {
        {"export", {"export", path("p.zt4"), "--out", path("shared/out")}},
        {"render", {"render", path("p.zt4"), "--out", path("shared/out/p.png")}},
    };
    for (const auto& c : cases) {
        const CliResult r = runCli(QStringList{"--settings", settings} + c.args);
        EXPECT_EQ(r.exitCode, 3) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("not followed")) << c.name << ": " << r.err.toStdString();
    }
    // Hidden entries are asked for by name, since temporary files begin with a dot and would
    // otherwise go unnoticed.
    EXPECT_TRUE(QDir(path("his")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// A leftover goes only if it is named for this target, has the six-character ending and is old
// enough; three of the four files each miss one of these conditions.
TEST_F(WritesTest, TemporariesLeftByKilledWritesAreRemovedByTheNextWrite)
{
    QDir(m_dir.path()).mkpath("out");
    const QDateTime old = QDateTime::currentDateTime().addSecs(-120);
    const struct {
        const char* name;
        bool old;
        bool removed;
    } leftovers[] = {
        {".code.bin.a1B2c3", true, true},    // ours, from a killed export
        {".code.bin.Z9y8X7", false, false},  // ours but young: a write may still be running
        {".code.bin.keep", true, false},     // not our pattern
        {".other.bin.a1B2c3", true, false},  // another target's
    };
    for (const auto& l : leftovers) {
        QFile f(path("out/") + l.name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("partial");
        // Flushed before the time is set: data still in the buffer would be written at close and
        // make the file young again.
        f.flush();
        if (l.old) f.setFileTime(old, QFileDevice::FileModificationTime);
    }
    ASSERT_EQ(runCli({"--settings", settings, "export", path("p.zt4"), "--out", path("out")}).exitCode, 0);
    // Exactly one of the two must hold: the file exists, or it was to be removed.
    for (const auto& l : leftovers) EXPECT_NE(QFileInfo::exists(path("out/") + l.name), l.removed) << l.name;
    EXPECT_TRUE(QFileInfo::exists(path("out/code.bin")));
}

// Both projects load, yet neither gives anything to show: one is left at its defaults, the other
// has a row switched on whose picture is not there.
TEST_F(WritesTest, ExportRefusesAnImageWithNothingToShowAndKeepsTheOldFile)
{
    Project empty;
    writeAll(path("empty.zt4"), saveProject(empty, LogoSettings()));
    Project missing;
    missing.rows[0].enabled = 1;
    missing.rows[0].contentType = kContentImage;
    missing.rows[0].content = "nothere.bmp";
    writeAll(path("missing.zt4"), saveProject(missing, LogoSettings()));
    QDir(m_dir.path()).mkpath("out");
    writeAll(path("out/code.bin"), "the old image");
    for (const char* project : {"empty.zt4", "missing.zt4"}) {
        const CliResult r = runCli({"--settings", settings, "export", path(project), "--out", path("out")});
        EXPECT_EQ(r.exitCode, 3) << project << ": " << r.err.toStdString();
        // The wording is left open; what counts is that the user is told something.
        EXPECT_FALSE(r.err.isEmpty()) << project;
        EXPECT_EQ(readAll(path("out/code.bin")), "the old image") << project;
    }
}

}  // namespace
