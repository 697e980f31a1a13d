#include "cli/TransferCommands.h"

#include "cli/CliSupport.h"
#include "cli/ProjectInput.h"
#include "link/DownloadTransfer.h"
#include "link/PortDiscovery.h"

#include <QDateTime>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

// Ctrl+C acts as Stop: the flag is looked at where the transfer dispatches events.
void CatchInterrupt()
{
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// A progress bar on a terminal; nothing when stderr goes elsewhere.
class ProgressBar {
public:
    ProgressBar() : m_enabled(isatty(STDERR_FILENO)) {}
    ~ProgressBar() { finish(); }
    void show(int position)
    {
        if (!m_enabled || position == m_last) return;
        m_last = position;
        const int filled = position * 30 / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", QByteArray(filled, '#').constData(),
                     QByteArray(30 - filled, '-').constData(), position);
        std::fflush(stderr);
        m_shown = true;
    }
    void finish()
    {
        if (m_shown) std::fputc('\n', stderr);
        m_shown = false;
    }

private:
    bool m_enabled;
    bool m_shown = false;
    int m_last = -1;
};

void TraceFrame(bool outgoing, QByteArrayView bytes)
{
    std::fprintf(stderr, "%s %s\n", outgoing ? ">" : "<", bytes.toByteArray().toHex(' ').toUpper().constData());
}

// The port to use: --port, else SERIAL_PORT; its display name as the port list shows it.
LinkTarget TargetFor(const CommandArgs& a, const CMessageTable& table)
{
    const QString path = a.value(QStringLiteral("--port")).value_or(table.m_strSerialPort);
    QString name;
    CComPortList ports;
    ports.Enumerate();
    for (const ComPortEntry& e : ports.entries())
        if (e.path == path) name = e.displayName;
    return LinkTargetFor(table, path, name);
}

int ExitStatusOf(const TransferOutcome& outcome)
{
    if (outcome.kind == TransferOutcome::Refused) {
        PrintMessage(outcome.refusal);
        const QString& key = outcome.refusal.key;
        return key == QLatin1String("NO_PORT_FOUND") || key == QLatin1String("OPEN_PORT_FAILED") ? kExitNoPort
                                                                                                 : kExitInputRefused;
    }
    switch (outcome.result) {
    case LINK_OK: return kExitOk;
    case LINK_STOPPED: return g_interrupted ? kExitStopped : kExitOk;  // else the compatible-mode end
    default: return kExitLinkFailed;
    }
}

// Runs a link operation with the command line's hooks.
template <typename Operation>
int WithHooks(const CommandArgs& a, Operation operation)
{
    CatchInterrupt();
    ProgressBar bar;
    int busyMark = 0;
    LinkHooks hooks;
    hooks.pump = [&busyMark] {
        if (g_interrupted) busyMark = 0;
    };
    hooks.reportFailure = [&bar](const QString& text) {
        bar.finish();
        PrintError(text.isEmpty() ? BuiltinEnglishText(QStringLiteral("COMMUNICATION_FAILED")) : text);
    };
    hooks.progress = [&bar](int position) { bar.show(position); };
    if (a.flag(QStringLiteral("--trace"))) hooks.trace = TraceFrame;
    const TransferOutcome outcome = operation(hooks, busyMark);
    bar.finish();
    return ExitStatusOf(outcome);
}

int RunTransferCommand(const QStringList& args, TransferMode mode, const char* name)
{
    CommandArgs a;
    QString error;
    if (!a.parse(args, {QStringLiteral("--port")}, {QStringLiteral("--trace")}, &error) ||
        a.positionals().size() != 1) {
        PrintError(
            error.isEmpty()
                ? QStringLiteral("usage: lucebox-cli %1 PROJECT.zt4 --port DEVICE [--trace]").arg(QLatin1String(name))
                : error);
        return kExitUsage;
    }
    ProjectInput input;
    if (!LoadProjectInput(a.positionals()[0], input)) return kExitInputRefused;
    const LinkTarget target = TargetFor(a, input.table);
    return WithHooks(a, [&](const LinkHooks& hooks, int& busyMark) {
        return RunTransfer(input.table, input.logoImages, mode, target, hooks, busyMark,
                           [] { return QDateTime::currentDateTime(); });
    });
}

}  // namespace

int RunDownload(const QStringList& args) { return RunTransferCommand(args, TRANSFER_DOWNLOAD, "download"); }

int RunSend(const QStringList& args) { return RunTransferCommand(args, TRANSFER_SEND, "send"); }

int RunTimeSync(const QStringList& args)
{
    CommandArgs a;
    QString error;
    if (!a.parse(args, {QStringLiteral("--port")}, {QStringLiteral("--trace")}, &error) || !a.positionals().isEmpty()) {
        PrintError(error.isEmpty() ? QStringLiteral("usage: lucebox-cli timesync --port DEVICE [--trace]") : error);
        return kExitUsage;
    }
    CMessageTable table;
    table.ReadConfiguration();
    table.m_strLanguage = CurrentLanguageSection();
    const LinkTarget target = TargetFor(a, table);
    return WithHooks(a, [&](const LinkHooks& hooks, int& busyMark) {
        return RunClockSync(target, hooks, busyMark, [] { return QDateTime::currentDateTime(); });
    });
}

int RunPorts(const QStringList& args)
{
    CommandArgs a;
    QString error;
    if (!a.parse(args, {}, {}, &error) || !a.positionals().isEmpty()) {
        PrintError(error.isEmpty() ? QStringLiteral("usage: lucebox-cli ports") : error);
        return kExitUsage;
    }
    CMessageTable table;
    table.ReadConfiguration();
    CComPortList ports;
    ports.Enumerate();
    const int selected = SelectPortIndex(ports.entries(), table.m_strSerialPort);
    for (int i = 0; i < ports.entries().size(); ++i) {
        const ComPortEntry& e = ports.entries()[i];
        std::printf("%s %s\t%s\n", i == selected ? "*" : " ", e.path.toLocal8Bit().constData(),
                    e.displayName.toLocal8Bit().constData());
    }
    return kExitOk;
}
