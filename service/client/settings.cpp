// SPDX-License-Identifier: MIT
#include "client/settings.h"

#include "platform/settings_place.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>

namespace service {

namespace {

struct Value {
    std::optional<QString> text;
    QString origin;  // where the value was found, for the error line
};

// A key of the settings file, when the file has it.
std::optional<QString> fileValue(const QString& iniPath, const char* key)
{
    if (!QFileInfo::exists(iniPath))
        return std::nullopt;
    const QSettings file(iniPath, QSettings::IniFormat);
    if (!file.contains(QLatin1String(key)))
        return std::nullopt;
    // QSettings reads a value with commas as a list; keep it as the text written.
    return file.value(QLatin1String(key)).toStringList().join(QLatin1Char(','));
}

Value readValue(const QProcessEnvironment& env, const char* variable, const QString& iniPath, const char* key)
{
    if (env.contains(QLatin1String(variable)))
        return {env.value(QLatin1String(variable)),
                QStringLiteral("the environment variable %1").arg(QLatin1String(variable))};
    if (auto text = fileValue(iniPath, key))
        return {std::move(text), iniPath};
    return {std::nullopt, {}};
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
    if (fileValue(iniPath, "cookie_token").value_or(QString()).isEmpty())
        return std::nullopt;
    if (!platform::othersMayRead(iniPath))
        return std::nullopt;
    return QStringLiteral("warning: %1 holds the cookie token and other users may read it: %2")
        .arg(iniPath, platform::keepPrivateAdvice(iniPath));
}

SettingsResult loadSettings(const QProcessEnvironment& env, const QString& iniPath)
{
    const QString whereToSet =
        QStringLiteral("set %1 or service_host in %2").arg(QLatin1String(kHostVariable), iniPath);
    const Value host = readValue(env, kHostVariable, iniPath, "service_host");
    if (!host.text || host.text->isEmpty())
        return {std::nullopt, QStringLiteral("service_host is not set: %1").arg(whereToSet)};
    if (!isValidServiceHost(*host.text))
        return {std::nullopt,
                QStringLiteral("service_host from %1 is not a host name, IPv4 address or [IPv6] address "
                               "with an optional :port: %2")
                    .arg(host.origin, whereToSet)};

    // An empty token counts as none configured.
    const Value token = readValue(env, kTokenVariable, iniPath, "cookie_token");
    const QString tokenText = token.text.value_or(QString());
    if (!tokenText.isEmpty() && !isValidCookieToken(tokenText))
        return {std::nullopt,
                QStringLiteral("cookie_token from %1 is not 256 lowercase hexadecimal characters: "
                               "set %2 or cookie_token in %3")
                    .arg(token.origin, QLatin1String(kTokenVariable), iniPath)};

    // Optional; only the settings file sets it.
    bool writeTags = false;
    if (const auto tags = fileValue(iniPath, "write_tags")) {
        if (*tags != QLatin1String("true") && *tags != QLatin1String("false"))
            return {std::nullopt, QStringLiteral("write_tags in %1 is \"%2\", not true or false").arg(iniPath, *tags)};
        writeTags = *tags == QLatin1String("true");
    }

    return {.settings = Settings{.service_host = *host.text, .cookie_token = tokenText, .write_tags = writeTags},
            .error = {}};
}

}  // namespace service
