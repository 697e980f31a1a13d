// lucebox-display: a simulated sign at the far end of a pseudo-terminal, for users without a
// sign and for the end-to-end tests. It registers itself so the port lists show it, answers
// frames as the sign does, and shows what it was sent, in a window or on the terminal.
#include "core/base/QuietMessages.h"
#include "core/link/DisplayRegistry.h"
#include "core/settings/Configuration.h"
#include "core/settings/SettingsPath.h"
#include "simulator/DisplayPeer.h"
#include "simulator/HeadlessView.h"
#include "simulator/SignWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Index 0 is the end the event loop watches, index 1 the end the handler writes to. It is a global
// because a signal handler is passed nothing but the signal number. Both stay -1 until
// quitOnSignals opens the pair.
int g_signalPipe[2] = {-1, -1};

// A handler may interrupt the program anywhere, even inside malloc, so it calls nothing but
// write(), which is allowed there. The quit itself runs later, from the event loop, when the
// notifier sees the byte.
void onSignal(int)
{
    // The value is irrelevant and is not read back here: its arrival alone triggers the quit.
    const char c = 1;
    // In a signal handler nothing can be done about a full pipe, and a full pipe means the quit
    // is on its way already.
    if (::write(g_signalPipe[1], &c, 1) < 0) {}
}

// Ctrl+C and termination end the event loop, so the registration is removed on the way out.
void quitOnSignals(QCoreApplication& app)
{
    // The pair must be open before a handler is installed, or onSignal would write to descriptor
    // -1. If it cannot be opened, the signals keep the behaviour they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
    // Owned by the application object, so it lives as long as the event loop it serves.
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // Zeroed flags mean no SA_RESTART: a blocking system call that one of these signals interrupts
    // may fail with EINTR instead of resuming.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// Scans the raw arguments because the answer is needed before QApplication exists, while the
// option parser runs only after it. Only the exact spelling --headless counts.
bool wantsHeadless(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--headless") == 0) return true;
    // A variable that is set but empty counts as missing. With DISPLAY=:0 and no WAYLAND_DISPLAY
    // the result is false, so a window opens; with both empty it is true.
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

// Returns 2 for a bad --log-limit, 1 when the line cannot be opened, otherwise the event loop's
// result. The order of the locals matters: they are destroyed in reverse, so the view goes first,
// then the peer it refers to, and the application last.
int main(int argc, char** argv)
{
    installQuietQtMessages();
    const bool headless = wantsHeadless(argc, argv);
    // Qt picks its platform plugin in the QApplication constructor, so this has to come before it.
    // It replaces a value already in the environment.
    if (headless) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A dump or picture that outgrows a size limit is a failed write, not a reason to die; so is
    // a reply to a network host that has gone.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    // Name and version are set before the parser runs, since --version prints them.
    QApplication::setApplicationName(QStringLiteral("lucebox-display"));
    QApplication::setApplicationVersion(QStringLiteral(LUCEBOX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated LED sign on a pseudo-terminal (or, with --listen, on the network). It registers\n"
                       "itself as a port that lucebox and lucebox-cli list, answers every frame as the sign does,\n"
                       "and shows what it was sent."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption name(QStringLiteral("display-name"),
                                  "Display name the port lists show (default: Lucebox Display).", "NAME",
                                  "Lucebox Display");
    // Declared so that the parser accepts it and the help lists it. Its value is not queried
    // below, because wantsHeadless has already decided.
    const QCommandLineOption headlessOpt(QStringLiteral("headless"),
                                         "No window: print the rows on the terminal (also without a display).");
    const QCommandLineOption width(QStringLiteral("width"), "Width of the sign in dots (default 96).", "DOTS", "96");
    const QCommandLineOption png(QStringLiteral("png"), "Headless: write a PNG per row into DIR after each download.",
                                 "DIR");
    const QCommandLineOption frames(QStringLiteral("frames"),
                                    "With --png: also N pictures of each row's entry effect, a step apart.", "N", "0");
    const QCommandLineOption log(QStringLiteral("log"), "Write every frame and reply as one JSON line to FILE.",
                                 "FILE");
    const QCommandLineOption dump(QStringLiteral("dump"),
                                  "Keep what the sign holds as JSON in FILE (rewritten when the line goes quiet).",
                                  "FILE");
    const QCommandLineOption settings(QStringLiteral("settings"), "The settings file (for the colours).", "FILE");
    const QCommandLineOption noRegister(QStringLiteral("no-register"), "Do not list this display among the ports.");
    const QCommandLineOption dropEvery(QStringLiteral("drop-every"), "Misbehave: no reply to every N-th frame.", "N",
                                       "0");
    const QCommandLineOption dropRate(QStringLiteral("drop-rate"),
                                      "Misbehave: no reply to a frame with probability P (0 to 1).", "P", "0");
    const QCommandLineOption seed(QStringLiteral("seed"), "Seed for --drop-rate (default 1).", "N", "1");
    const QCommandLineOption corruptEvery(QStringLiteral("corrupt-every"),
                                          "Misbehave: a wrong checksum byte in every N-th reply.", "N", "0");
    const QCommandLineOption delay(QStringLiteral("delay"), "Misbehave: delay every reply by MS milliseconds.", "MS",
                                   "0");
    const QCommandLineOption status(QStringLiteral("status"),
                                    "Misbehave: answer with status N (non-zero) instead of accepting.", "N", "0");
    const QCommandLineOption statusOn(QStringLiteral("status-on"), "With --status: only for command C.", "C", "0");
    const QCommandLineOption silentOn(QStringLiteral("silent-on"),
                                      "Misbehave: never answer command C (6 shows the compatible mode).", "C", "0");
    const QCommandLineOption hangUp(QStringLiteral("hang-up-after"),
                                    "Misbehave: leave the N-th frame unanswered, close the line and end.", "N", "0");
    const QCommandLineOption pace(QStringLiteral("pace"),
                                  "Model a line of BAUD exactly: each byte takes 10/BAUD s both ways.", "BAUD", "0");
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    "A network sign: serve raw TCP on HOST:PORT instead of a pseudo-terminal (port 0: "
                                    "any free one; without HOST this machine alone, 0.0.0.0 or [::] every interface). "
                                    "One client at a time: the next waits until it leaves or is idle.",
                                    "HOST:PORT");
    const QCommandLineOption logLimit(QStringLiteral("log-limit"),
                                      "With --log: when the log reaches MIB mebibytes (default 64) it is kept as "
                                      "FILE.1 and a new one begins.",
                                      "MIB", "64");
    const QCommandLineOption idle(QStringLiteral("idle-timeout"),
                                  "With --listen: let a client go after SECONDS without a byte (default 30).",
                                  "SECONDS", "30");
    parser.addOptions({name,       headlessOpt, width,    png,    frames,       log,     dump,   settings,
                       noRegister, dropEvery,   dropRate, seed,   corruptEvery, delay,   status, statusOn,
                       silentOn,   hangUp,      pace,     listen, idle,         logLimit});
    // Ends the process itself on --help, --version or an unknown option, so this stands before
    // anything is opened or registered.
    parser.process(app);
    // Must precede Configuration::read(), or the override would come too late for the colours.
    if (parser.isSet(settings)) setSettingsPathOverride(parser.value(settings));
    const Configuration configuration = Configuration::read();  // the colours, read once

    DisplayPeer::Options options;
    options.name = parser.value(name);
    options.logPath = parser.value(log);
    bool limitOk = false;
    const qint64 limitMiB = parser.value(logLimit).toLongLong(&limitOk);
    // Text that is no number clears limitOk. The upper bound of 1024 * 1024 MiB is 2^40 bytes, so
    // the multiplication below cannot overflow; the default 64 becomes 67108864 bytes. The check
    // applies even without --log.
    if (!limitOk || limitMiB < 1 || limitMiB > 1024 * 1024) {
        std::fprintf(stderr, "lucebox-display: --log-limit is a number of MiB from 1\n");
        return 2;
    }
    options.logLimitBytes = limitMiB * 1024 * 1024;
    options.dumpPath = parser.value(dump);
    options.registerPort = !parser.isSet(noRegister);
    // A reference into options, so the assignments below fill the very struct handed to the peer;
    // they must all come before the peer is constructed.
    Misbehaviour& bad = options.misbehaviour;
    // toInt() yields 0 for text that is no number, and 0 means well-behaved, so an unreadable
    // value leaves that misbehaviour off.
    bad.dropEvery = parser.value(dropEvery).toInt();
    bad.dropRate = parser.value(dropRate).toDouble();
    bad.seed = parser.value(seed).toUInt();
    bad.corruptEvery = parser.value(corruptEvery).toInt();
    bad.delayMs = parser.value(delay).toInt();
    bad.status = parser.value(status).toInt();
    bad.statusCommand = parser.value(statusOn).toInt();
    bad.silentCommand = parser.value(silentOn).toInt();
    bad.hangUpAfter = parser.value(hangUp).toInt();
    options.paceBaud = parser.value(pace).toInt();
    options.listen = parser.value(listen);
    // At least one second: 0, a negative number or unreadable text all become 1.
    options.idleTimeoutS = std::max(1, parser.value(idle).toInt());

    DisplayPeer peer(options);
    QString error;
    if (!peer.start(&error)) {
        std::fprintf(stderr, "lucebox-display: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    quitOnSignals(app);
    // quit() makes exec() return 0, so a deliberate hang-up ends with the same exit code as a
    // normal quit.
    QObject::connect(&peer, &DisplayPeer::hungUp, &app, [] {
        std::fputs("lucebox-display: the line was closed on purpose (--hang-up-after)\n", stderr);
        QCoreApplication::quit();
    });
    // The temporaries behind qPrintable live until the end of the whole statement, so the pointers
    // stay valid throughout the printf.
    std::printf("%s listening on %s\n", qPrintable(peer.displayName().isEmpty() ? options.name : peer.displayName()),
                qPrintable(peer.devicePath()));
    if (!peer.linkPath().isEmpty()) {
        if (const std::optional<UserMessage> note = registrationFolderNote())
            std::fprintf(stderr, "lucebox-display: %s\n", messageLine(QString(), *note).toLocal8Bit().constData());
        std::printf("registered as %s\n", qPrintable(peer.linkPath()));
    }
    // Standard output is fully buffered when it is a pipe; without the flush a script waiting for
    // the device path might see nothing until the program ends.
    std::fflush(stdout);

    // Out-of-range widths are pulled in rather than refused: 5000 becomes 1024, and unreadable
    // text, read as 0, becomes 8.
    const SignAnimator animator(std::clamp(parser.value(width).toInt(), 8, 1024));
    // Only one of the two is created. Both are declared out here so that the view outlives the if
    // block and lasts through exec().
    std::unique_ptr<HeadlessView> text;
    std::unique_ptr<SignWindow> window;
    if (headless) {
        text = std::make_unique<HeadlessView>(peer, animator, configuration, parser.value(png),
                                              parser.value(frames).toInt());
    } else {
        window = std::make_unique<SignWindow>(peer, animator, configuration);
        window->show();
    }
    return app.exec();
}
