// SPDX-License-Identifier: MIT
#include "client/settings.h"

#include "base/terminal_text.h"
#include "client/settings_file.h"
#include "platform/settings_place.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>

namespace service {

namespace {

struct Value {
    std::optional<QString> text;
    QString origin;        // where the value was found, for the error line
    bool notUtf8 = false;  // the file holds bytes that are not UTF-8 text for it
};

// A key before any section of the settings file, when the file has it.
Value fileValue(const SettingsFile& file, const QString& iniPath, const char* key)
{
    const std::optional<QByteArray> bytes = file.value(QString(), QLatin1String(key));
    if (!bytes)
        return {std::nullopt, {}, false};
    const std::optional<QString> text = utf8Text(*bytes);
    return {text, iniPath, !text};
}

Value readValue(const QProcessEnvironment& env, const char* variable, const SettingsFile& file, const QString& iniPath,
                const char* key, SettingsReader reader)
{
    // For songdl an empty variable (`SONG_DOWNLOADER_SERVICE_HOST= songdl ...`, or one a
    // script exports empty) counts as unset, as most command-line programs have it: it never
    // hides the file's value. The window keeps its rule: a variable set, even empty, wins.
    const bool given = reader == SettingsReader::Songdl ? !env.value(QLatin1String(variable)).isEmpty()
                                                        : env.contains(QLatin1String(variable));
    if (given)
        return {
            env.value(QLatin1String(variable)),
            QCoreApplication::translate("SettingsText", "the environment variable %1").arg(QLatin1String(variable))};
    return fileValue(file, iniPath, key);
}

SettingsResult refused(const QString& error)
{
    return {std::nullopt, error, {}};
}

QString notUtf8(const char* key, const QString& iniPath)
{
    return QCoreApplication::translate("SettingsText", "%1 in %2 is not UTF-8 text").arg(QLatin1String(key), iniPath);
}

// The pattern must match the whole text: "$" would also match before a final line feed.
QString wholeText(const QString& pattern)
{
    return QRegularExpression::anchoredPattern(pattern);
}

bool isValidHostName(const QString& name)
{
    static const QRegularExpression label(wholeText(QStringLiteral("[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?")));
    static const QRegularExpression numeric(wholeText(QStringLiteral("[0-9.]+")));
    if (name.isEmpty() || name.size() > 253)
        return false;
    // All-digit names are IPv4 addresses and must be valid ones.
    if (numeric.match(name).hasMatch()) {
        QHostAddress address;
        return address.setAddress(name) && address.protocol() == QAbstractSocket::IPv4Protocol
            && name.count(QLatin1Char('.')) == 3;
    }
    const QStringList labels = name.split(QLatin1Char('.'));
    for (const QString& part : labels) {
        if (!label.match(part).hasMatch())
            return false;
    }
    return true;
}

// The host:port of an address given where a host is wanted (http://host:port/), when the
// rest of it is a valid host; nothing for anything else.
std::optional<QString> hostOfAddress(const QString& value)
{
    static const QRegularExpression address(wholeText(QStringLiteral("(?:[A-Za-z][A-Za-z0-9+.-]*://)?([^/]*)/*")));
    const QRegularExpressionMatch match = address.match(value);
    if (!match.hasMatch() || match.capturedLength(1) == value.size())
        return std::nullopt;
    const QString host = match.captured(1);
    if (!isValidServiceHost(host))
        return std::nullopt;
    return host;
}

}  // namespace

QString settingsFilePath()
{
    return platform::userConfigFolder() + QStringLiteral("/song-downloader/settings.ini");
}

bool isValidServiceHost(const QString& host)
{
    static const QRegularExpression form(
        wholeText(QStringLiteral(R"((\[[0-9A-Fa-f:.]+\]|[^\[\]:]+)(:([0-9]{1,5}))?)")));
    const QRegularExpressionMatch match = form.match(host);
    if (!match.hasMatch())
        return false;
    if (match.hasCaptured(3)) {
        const int port = match.captured(3).toInt();
        if (port < 1 || port > 65535)
            return false;
    }
    const QString name = match.captured(1);
    if (name.startsWith(QLatin1Char('['))) {
        QHostAddress address;
        return address.setAddress(name.mid(1, name.size() - 2)) && address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    return isValidHostName(name);
}

bool isValidCookieToken(const QString& token)
{
    static const QRegularExpression form(wholeText(QStringLiteral("[0-9a-f]{256}")));
    return form.match(token).hasMatch();
}

std::optional<QString> settingsFileWarning(const QString& iniPath)
{
    const SettingsFile file = SettingsFile::read(iniPath);
    const std::optional<QByteArray> token = file.value(QString(), QStringLiteral("cookie_token"));
    if (!token || token->isEmpty())
        return std::nullopt;
    if (!platform::othersMayRead(iniPath))
        return std::nullopt;
    return QCoreApplication::translate("SettingsText",
                                       "warning: %1 holds the cookie token and other users may read it: %2")
        .arg(iniPath, platform::keepPrivateAdvice(iniPath));
}

SettingsResult loadSettings(const QProcessEnvironment& env, const QString& iniPath, SettingsReader reader,
                            const QStringList& songdlKeys)
{
    const SettingsFile file = SettingsFile::read(iniPath);
    // A file that is there but cannot be used stops the program as a bad value in it does:
    // going on without it would run with settings other than the ones written.
    if (!file.problem().isEmpty())
        return refused(file.problem());
    const QString whereToSet = QCoreApplication::translate("SettingsText", "set %1 or service_host in %2")
                                   .arg(QLatin1String(kHostVariable), iniPath);
    const Value host = readValue(env, kHostVariable, file, iniPath, "service_host", reader);
    if (host.notUtf8)
        return refused(notUtf8("service_host", iniPath));
    if (!host.text || host.text->isEmpty()) {
        // A near miss (service-host=) is what was meant: said in the line that stops.
        if (const auto near = nearMissKey(file, QStringLiteral("service_host")))
            return refused(
                QCoreApplication::translate("SettingsText",
                                            "service_host is not set: %1 (%2 in it is no setting; service_host "
                                            "is meant?)")
                    .arg(whereToSet, escapedForTerminal(*near)));
        return refused(QCoreApplication::translate("SettingsText", "service_host is not set: %1").arg(whereToSet));
    }
    // An address (http://host:port/) where a host is wanted is refused with what to drop
    // rather than read: the window reads the same value, and taking "https://" as plain
    // HTTP would quietly send the cookie token unencrypted.
    if (const auto bare = hostOfAddress(*host.text))
        return refused(
            QCoreApplication::translate("SettingsText",
                                        "service_host from %1 is an address, not a host: drop the scheme and the "
                                        "final \"/\", as in service_host=%2")
                .arg(host.origin, *bare));
    if (!isValidServiceHost(*host.text))
        return refused(
            QCoreApplication::translate("SettingsText",
                                        "service_host from %1 is not a host name, IPv4 address or [IPv6] address "
                                        "with an optional :port: %2")
                .arg(host.origin, whereToSet));

    // An empty token counts as none configured.
    const Value token = readValue(env, kTokenVariable, file, iniPath, "cookie_token", reader);
    if (token.notUtf8)
        return refused(notUtf8("cookie_token", iniPath));
    const QString tokenText = token.text.value_or(QString());
    if (!tokenText.isEmpty() && !isValidCookieToken(tokenText))
        return refused(QCoreApplication::translate("SettingsText",
                                                   "cookie_token from %1 is not 256 lowercase hexadecimal characters: "
                                                   "set %2 or cookie_token in %3")
                           .arg(token.origin, QLatin1String(kTokenVariable), iniPath));

    // Optional; only the settings file sets it, and only the window reads it: songdl has its
    // own (tags in [songdl]), and a mistake here must not stop it.
    bool writeTags = false;
    if (reader == SettingsReader::Window) {
        const Value tags = fileValue(file, iniPath, "write_tags");
        if (tags.notUtf8)
            return refused(notUtf8("write_tags", iniPath));
        if (tags.text) {
            const std::optional<bool> given = parseSwitch(*tags.text);
            if (!given)
                return refused(QStringLiteral("write_tags in %1 is \"%2\", not %3")
                                   .arg(iniPath, escapedForTerminal(*tags.text), switchSpellings()));
            writeTags = *given;
        }
    }

    return {.settings = Settings{.service_host = *host.text, .cookie_token = tokenText, .write_tags = writeTags},
            .error = {},
            .warnings = nearMissWarnings(file, iniPath, songdlKeys)};
}

}  // namespace service
