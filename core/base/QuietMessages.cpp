/*
 * Installs a Qt message handler that drops debug, info and warning messages and prints the others
 * to stderr as plain text without their context.
 */
#include "core/base/QuietMessages.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace {

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg || type == QtDebugMsg || type == QtInfoMsg) return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

void installQuietQtMessages()
{
    if (!qEnvironmentVariableIsSet("LUCEBOX_DEBUG")) qInstallMessageHandler(quietHandler);
}
