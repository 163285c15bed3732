// SPDX-License-Identifier: MIT
// The one place where a failure becomes words. songdl's translation (context "FailureText")
// holds these texts too: lupdate scans this file for it.
#include "base/failure.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

namespace service {

namespace {

// Each text is marked for songdl's translation (context "FailureText") and translated only
// when asked: logs and JSON keep English.
struct Say {
    Wording wording;
    QString operator()(const char* text) const
    {
        return wording == Wording::Translated ? QCoreApplication::translate("FailureText", text)
                                              : QString::fromUtf8(text);
    }
    // A text with a count (%n): the translation picks the noun's form ("1 song", "2 songs");
    // the English kept for logs and JSON takes the number as it is.
    QString operator()(const char* text, int count) const
    {
        return wording == Wording::Translated
            ? QCoreApplication::translate("FailureText", text, nullptr, count)
            : QString::fromUtf8(text).replace(QLatin1String("%n"), QString::number(count));
    }
};

// "60", "1.5": a limit as people write it.
QString seconds(int ms)
{
    return QString::number(ms / 1000.0);
}

// The service turns a missing or wrong token away with 401 or 403: where the token is set.
QString tokenHint(int status, const Say& say)
{
    if (status != 401 && status != 403)
        return {};
    return say(
        QT_TRANSLATE_NOOP("FailureText", "; check cookie_token (settings file or SONG_DOWNLOADER_COOKIE_TOKEN)"));
}

}  // namespace

Failure fileFailure(int error)
{
    using Kind = Failure::Kind;
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT  // not in Windows' C library
    case EDQUOT:
#endif
        return {Kind::DiskFull};
    case EACCES:
    case EPERM:
    case EROFS:
        return {Kind::NoPermission};
    case ETXTBSY:
    case EBUSY:
        return {Kind::FileInUse};
    case EFBIG:
        return {Kind::FileTooLarge};
    default:
        return {Kind::FileError, error, {}, QString::fromLocal8Bit(std::strerror(error))};
    }
}

QString keyword(Failure::Kind kind)
{
    using Kind = Failure::Kind;
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::Aborted:
        return QStringLiteral("stopped");
    case Kind::ConnectionRefused:
        return QStringLiteral("connection-refused");
    case Kind::HostNotFound:
        return QStringLiteral("host-not-found");
    case Kind::ConnectionClosed:
        return QStringLiteral("connection-closed");
    case Kind::ProxyRefused:
        return QStringLiteral("proxy-refused");
    case Kind::ProxyAuthentication:
        return QStringLiteral("proxy-authentication");
    case Kind::ProxyStatus:
        return QStringLiteral("proxy-status");
    case Kind::TlsFailure:
        return QStringLiteral("tls");
    case Kind::NetworkError:
        return QStringLiteral("network-error");
    case Kind::NoData:
        return QStringLiteral("no-data");
    case Kind::HeadersLate:
        return QStringLiteral("headers-late");
    case Kind::TotalTimeLimit:
        return QStringLiteral("time-limit");
    case Kind::AnswerTooLarge:
        return QStringLiteral("too-large");
    case Kind::RedirectRefused:
        return QStringLiteral("redirect-refused");
    case Kind::RedirectLoop:
        return QStringLiteral("redirect-loop");
    case Kind::HttpStatus:
        return QStringLiteral("http-status");
    case Kind::ServiceError:
        return QStringLiteral("service-error");
    case Kind::NotJson:
        return QStringLiteral("not-json");
    case Kind::MemberMissing:
        return QStringLiteral("member-missing");
    case Kind::FormatMissing:
        return QStringLiteral("format-missing");
    case Kind::UnknownFormat:
        return QStringLiteral("unknown-format");
    case Kind::NotWebAddress:
        return QStringLiteral("not-web-address");
    case Kind::BodyEncoded:
        return QStringLiteral("body-encoded");
    case Kind::BodyNotWhole:
        return QStringLiteral("not-whole");
    case Kind::EmptyBody:
        return QStringLiteral("empty-body");
    case Kind::NameUnusable:
        return QStringLiteral("name-unusable");
    case Kind::DiskFull:
        return QStringLiteral("disk-full");
    case Kind::NoPermission:
        return QStringLiteral("no-permission");
    case Kind::FileInUse:
        return QStringLiteral("file-in-use");
    case Kind::FileTooLarge:
        return QStringLiteral("file-too-large");
    case Kind::FileError:
        return QStringLiteral("file-error");
    case Kind::NoSong:
        return QStringLiteral("no-song");
    case Kind::ArchiveNotAdded:
        return QStringLiteral("archive-not-added");
    case Kind::FolderRefused:
        return QStringLiteral("folder-refused");
    case Kind::WaitTooLong:
        return QStringLiteral("wait-too-long");
    }
    return {};
}

QList<Failure::Kind> failureKinds()
{
    // The kinds run without gaps from None, and keyword() has a case for each (the compiler
    // warns of a missing one) and nothing past the last: so the list never lags the enum.
    QList<Failure::Kind> kinds;
    for (int value = static_cast<int>(Failure::Kind::None) + 1;; ++value) {
        const auto kind = static_cast<Failure::Kind>(value);
        if (keyword(kind).isEmpty())
            return kinds;
        kinds.append(kind);
    }
}

QString describe(const Failure& failure, Wording wording)
{
    const Say say{wording};
    if (failure.attempts > 1) {
        Failure last = failure;
        last.attempts = 0;
        return say(QT_TRANSLATE_N_NOOP("FailureText", "%1 after %n attempts"), failure.attempts)
            .arg(describe(last, wording));
    }
    using Kind = Failure::Kind;
    const QString& where = failure.where;
    switch (failure.kind) {
    case Kind::None:
        return {};
    case Kind::Aborted:
        return say(QT_TRANSLATE_NOOP("FailureText", "stopped"));
    case Kind::ConnectionRefused:
        return say(QT_TRANSLATE_NOOP("FailureText", "connection refused by %1")).arg(where);
    case Kind::HostNotFound:
        return say(QT_TRANSLATE_NOOP("FailureText", "host %1 not found")).arg(where);
    case Kind::ConnectionClosed:
        return say(QT_TRANSLATE_NOOP("FailureText", "%1 closed the connection before the answer was whole")).arg(where);
    case Kind::ProxyRefused:
        return say(QT_TRANSLATE_NOOP("FailureText",
                                     "the proxy %1 could not be reached (check --proxy, the proxy "
                                     "setting or http_proxy, https_proxy, all_proxy)"))
            .arg(where);
    case Kind::ProxyAuthentication:
        return say(QT_TRANSLATE_NOOP("FailureText",
                                     "the proxy %1 wants a user name and password "
                                     "(give them in its address: http://user:password@host:port)"))
            .arg(where);
    case Kind::ProxyStatus: {
        // The proxy's own refusal, not the service's: no word of the service's token.
        const QString status = QStringLiteral("%1 %2").arg(failure.number).arg(failure.text).trimmed();
        return say(QT_TRANSLATE_NOOP("FailureText", "the proxy %1 answered %2 itself")).arg(where, status);
    }
    case Kind::TlsFailure:
        return say(QT_TRANSLATE_NOOP("FailureText", "no secure connection to %1 (certificate or TLS failure)"))
            .arg(where);
    case Kind::NetworkError:
        return say(QT_TRANSLATE_NOOP("FailureText", "the transfer with %1 failed: %2")).arg(where, failure.text);
    case Kind::NoData:
        return say(QT_TRANSLATE_NOOP("FailureText", "no answer for %1 s")).arg(seconds(failure.number));
    case Kind::HeadersLate:
        return say(QT_TRANSLATE_NOOP("FailureText", "the answer's headers did not end within %1 s"))
            .arg(seconds(failure.number));
    case Kind::TotalTimeLimit:
        return say(QT_TRANSLATE_NOOP("FailureText", "no whole answer within %1 s")).arg(seconds(failure.number));
    case Kind::AnswerTooLarge:
        return say(QT_TRANSLATE_NOOP("FailureText", "the answer is over %1 MiB")).arg(failure.number);
    case Kind::RedirectRefused:
        return say(QT_TRANSLATE_NOOP("FailureText", "a redirect to %1 was refused")).arg(where);
    case Kind::RedirectLoop:
        return say(QT_TRANSLATE_NOOP("FailureText", "the redirects from %1 do not end")).arg(where);
    case Kind::HttpStatus: {
        const QString status = QStringLiteral("%1 %2").arg(failure.number).arg(failure.text).trimmed();
        if (!where.isEmpty())
            return say(QT_TRANSLATE_NOOP("FailureText", "the media host %1 answered %2")).arg(where, status);
        const QString answered = failure.message.isEmpty()
            ? say(QT_TRANSLATE_NOOP("FailureText", "the service answered %1")).arg(status)
            : say(QT_TRANSLATE_NOOP("FailureText", "the service answered %1: %2")).arg(status, failure.message);
        return answered + tokenHint(failure.number, say);
    }
    case Kind::ServiceError:
        if (failure.message.isEmpty())
            return say(QT_TRANSLATE_NOOP("FailureText", "the service answered with an error"));
        return say(QT_TRANSLATE_NOOP("FailureText", "the service answered with an error: %1")).arg(failure.message);
    case Kind::NotJson:
        return say(QT_TRANSLATE_NOOP("FailureText", "the service's answer is not JSON"));
    case Kind::MemberMissing:
        return say(QT_TRANSLATE_NOOP("FailureText", "the service's answer has no usable %1")).arg(failure.text);
    case Kind::FormatMissing:
        if (failure.offered.isEmpty())
            return say(QT_TRANSLATE_NOOP("FailureText", "no %1 format; this song offers none")).arg(failure.text);
        return say(QT_TRANSLATE_NOOP("FailureText", "no %1 format; this song offers %2"))
            .arg(failure.text, failure.offered.join(QStringLiteral(", ")));
    case Kind::UnknownFormat:
        return say(QT_TRANSLATE_NOOP("FailureText", "%1 is not a known format")).arg(failure.text);
    case Kind::NotWebAddress:
        if (where.isEmpty())
            return say(QT_TRANSLATE_NOOP("FailureText", "the media address is not a usable address"));
        return say(QT_TRANSLATE_NOOP("FailureText", "the media address is a %1 address, not http or https")).arg(where);
    case Kind::BodyEncoded:
        return say(QT_TRANSLATE_NOOP("FailureText", "the media host sent the file encoded (Content-Encoding)"));
    case Kind::BodyNotWhole:
        return say(QT_TRANSLATE_NOOP("FailureText", "the media host did not send the whole file"));
    case Kind::EmptyBody:
        return say(QT_TRANSLATE_NOOP("FailureText", "the media host sent an empty file"));
    case Kind::NameUnusable:
        if (failure.number > 0)
            return say(QT_TRANSLATE_N_NOOP("FailureText", "the file name is longer than %n bytes"), failure.number);
        return say(QT_TRANSLATE_NOOP("FailureText", "the file name holds a NUL"));
    case Kind::DiskFull:
        return say(QT_TRANSLATE_NOOP("FailureText", "the disk is full"));
    case Kind::NoPermission:
        return say(QT_TRANSLATE_NOOP("FailureText", "no permission to write the file"));
    case Kind::FileInUse:
        return say(QT_TRANSLATE_NOOP("FailureText", "the file is in use"));
    case Kind::FileTooLarge:
        return say(QT_TRANSLATE_NOOP("FailureText", "the file is too large for this system"));
    case Kind::FileError:
        return say(QT_TRANSLATE_NOOP("FailureText", "the file could not be written: %1")).arg(failure.text);
    case Kind::NoSong:
        if (failure.number == 0)
            return say(QT_TRANSLATE_NOOP("FailureText", "the search found no song"));
        return say(QT_TRANSLATE_N_NOOP("FailureText", "the search listed %n songs, rows 0 to %1"), failure.number)
            .arg(failure.number - 1);
    case Kind::ArchiveNotAdded:
        return say(QT_TRANSLATE_NOOP("FailureText", "saved, but not added to the archive %1: %2"))
            .arg(failure.where, failure.text);
    case Kind::FolderRefused:
        if (failure.number == 1)
            return say(QT_TRANSLATE_NOOP("FailureText", "%1 is a link, not a folder: nothing is written through it"))
                .arg(failure.where);
        return say(QT_TRANSLATE_NOOP("FailureText", "%1 is there and is not a folder")).arg(failure.where);
    case Kind::WaitTooLong:
        if (!where.isEmpty())
            return say(QT_TRANSLATE_NOOP("FailureText", "the media host %1 asked to wait %2 s before trying again"))
                .arg(where, failure.text);
        return say(QT_TRANSLATE_NOOP("FailureText", "the service asked to wait %1 s before trying again"))
            .arg(failure.text);
    }
    return {};
}

}  // namespace service
