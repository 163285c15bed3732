// SPDX-License-Identifier: MIT
#include "platform/settings_notice.h"

#include "client/settings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QVariantMap>

namespace app {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The program ends right after; a notification service that hangs must not hold it.
constexpr int kTimeoutMs = 2000;

bool sessionBusAnnounced()
{
    // Without an address libdbus would autolaunch a bus only to find nobody listening on it.
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        || QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus"));
}

// A connection of its own, closed before the program returns.
struct SessionBus {
    const QString name = QStringLiteral("song-downloader-notice");
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    ~SessionBus() { QDBusConnection::disconnectFromBus(name); }

    QDBusMessage call(const QString& method, const QVariantList& arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kService, method);
        message.setArguments(arguments);
        return connection.call(message, QDBus::Block, kTimeoutMs);
    }
};

}  // namespace

void notifySettingsProblem(int& argc, char** argv, const QString& error)
{
    if (!sessionBusAnnounced())
        return;
    // The stderr line already said it all. After a call that timed out, Qt's D-Bus thread
    // may still dispatch while the process exits and warn about meta-types already torn
    // down (harmless, Qt 6.4); that must not add lines to it.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const QCoreApplication app(argc, argv);
    const SessionBus bus;
    if (!bus.connection.isConnected())
        return;
    // Asking first also starts a service that is only activatable, and tells whether the
    // body is read as mark-up (then a path's & and < must be escaped).
    const QDBusMessage capabilities = bus.call(QStringLiteral("GetCapabilities"));
    if (capabilities.type() != QDBusMessage::ReplyMessage || capabilities.arguments().isEmpty())
        return;
    const bool markup = capabilities.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    const auto text = [markup](const QString& plain) { return markup ? plain.toHtmlEscaped() : plain; };

    const QString settings = service::settingsFilePath();
    const QString example = exampleSettingsPath();
    const QString body = settingsNoticeText(text(settings), text(example), text(error));
    // Stays until dismissed (expiry 0) so the paths can be read; the program does not wait for that.
    bus.call(QStringLiteral("Notify"),
             {QStringLiteral("MP3歌曲下载"), 0u, QStringLiteral("song-downloader"), settingsNoticeTitle(), body,
              QStringList(), QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("song-downloader")}}, 0});
}

}  // namespace app
