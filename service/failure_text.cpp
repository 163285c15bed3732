// SPDX-License-Identifier: MIT
// The one place where a failure becomes words. songdl's translation (context "FailureText")
// holds these texts too: lupdate scans this file for it.
#include "service/failure.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

namespace service {

namespace {

// The translation context of every failure's text.
struct FailureText {
    // Supplies a static tr() bound to the context name FailureText without making the struct a
    // QObject. The name is part of the lookup key, so renaming it here alone would leave the
    // existing translations unmatched.
    Q_DECLARE_TR_FUNCTIONS(FailureText)
};

// "60", "1.5": a limit as people write it.
QString seconds(int ms)
{
    // Dividing by 1000.0 keeps the fraction: 1500 gives 1.5, where integer division would give 1.
    // QString::number drops trailing zeros, so 60000 gives 60, and it keeps six significant
    // digits.
    return QString::number(ms / 1000.0);
}

}  // namespace

// Sorts an errno value into a kind that describe and keyword can word. The caller must take errno
// before another call can overwrite it. Only the default case keeps the number and the system's
// own message; the named kinds need neither.
Failure fileFailure(int error)
{
    using Kind = Failure::Kind;
    switch (error) {
    // A used-up quota reads the same as a full disk.
    case ENOSPC:
    case EDQUOT:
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
        // The message is copied into a QString at once, because a later strerror call may reuse
        // its buffer. It arrives in the locale's encoding, hence fromLocal8Bit.
        return {Kind::FileError, error, {}, QString::fromLocal8Bit(std::strerror(error))};
    }
}

// Gives a fixed word for the kind alone, ignoring the failure's other fields. The words bypass tr,
// so they stay the same in every language, and no two kinds share one. None gives an empty string.
QString keyword(Failure::Kind kind)
{
    using Kind = Failure::Kind;
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // without a word.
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
    case Kind::TlsFailure:
        return QStringLiteral("tls");
    case Kind::NetworkError:
        return QStringLiteral("network-error");
    case Kind::NoData:
        return QStringLiteral("no-data");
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
    }
    // Reached only by a value outside the cases above.
    return {};
}

// Builds the sentence in the language installed at the time of the call. The kind decides what the
// other fields mean: number is milliseconds for a time limit, MiB for an answer's size, a status
// code, a byte limit or a count of songs.
QString describe(const Failure& failure)
{
    using Kind = Failure::Kind;
    const QString& where = failure.where;
    switch (failure.kind) {
    case Kind::None:
        return {};
    case Kind::Aborted:
        return FailureText::tr("stopped");
    case Kind::ConnectionRefused:
        return FailureText::tr("connection refused by %1").arg(where);
    case Kind::HostNotFound:
        return FailureText::tr("host %1 not found").arg(where);
    case Kind::ConnectionClosed:
        return FailureText::tr("%1 closed the connection before the answer was whole").arg(where);
    case Kind::TlsFailure:
        return FailureText::tr("no secure connection to %1 (certificate or TLS failure)").arg(where);
    case Kind::NetworkError:
        // Both values go in through one arg call, so a percent sequence inside the first is not
        // taken for a place marker of the second.
        return FailureText::tr("the transfer with %1 failed: %2").arg(where, failure.text);
    case Kind::NoData:
        return FailureText::tr("no answer for %1 s").arg(seconds(failure.number));
    case Kind::TotalTimeLimit:
        return FailureText::tr("no whole answer within %1 s").arg(seconds(failure.number));
    case Kind::AnswerTooLarge:
        // The number is already in MiB and is not converted here, unlike the time limits above.
        return FailureText::tr("the answer is over %1 MiB").arg(failure.number);
    case Kind::RedirectRefused:
        return FailureText::tr("a redirect to %1 was refused").arg(where);
    case Kind::RedirectLoop:
        return FailureText::tr("the redirects from %1 do not end").arg(where);
    case Kind::HttpStatus:
        // An empty where means the service itself answered; otherwise it names the media host. A
        // status without a reason phrase leaves a blank at the end, which trimmed removes: 404
        // with empty text ends in "answered 404".
        if (where.isEmpty())
            return FailureText::tr("the service answered %1 %2").arg(failure.number).arg(failure.text).trimmed();
        return FailureText::tr("the media host %1 answered %2 %3")
            .arg(where)
            .arg(failure.number)
            .arg(failure.text)
            .trimmed();
    case Kind::NotJson:
        return FailureText::tr("the service's answer is not JSON");
    case Kind::MemberMissing:
        return FailureText::tr("the service's answer has no usable %1").arg(failure.text);
    case Kind::FormatMissing:
        if (failure.offered.isEmpty())
            return FailureText::tr("no %1 format; this song offers none").arg(failure.text);
        return FailureText::tr("no %1 format; this song offers %2")
            .arg(failure.text, failure.offered.join(QStringLiteral(", ")));
    case Kind::UnknownFormat:
        return FailureText::tr("%1 is not a known format").arg(failure.text);
    case Kind::NotWebAddress:
        // Here where holds the address's scheme, not a host; ftp gives "is a ftp address". It is
        // empty when there is no scheme to name.
        if (where.isEmpty())
            return FailureText::tr("the media address is not a usable address");
        return FailureText::tr("the media address is a %1 address, not http or https").arg(where);
    case Kind::BodyEncoded:
        return FailureText::tr("the media host sent the file encoded (Content-Encoding)");
    case Kind::BodyNotWhole:
        return FailureText::tr("the media host did not send the whole file");
    case Kind::EmptyBody:
        return FailureText::tr("the media host sent an empty file");
    case Kind::NameUnusable:
        // A positive number is the byte limit the name exceeded; zero or less selects the NUL
        // wording.
        if (failure.number > 0)
            return FailureText::tr("the file name is longer than %1 bytes").arg(failure.number);
        return FailureText::tr("the file name holds a NUL");
    case Kind::DiskFull:
        return FailureText::tr("the disk is full");
    case Kind::NoPermission:
        return FailureText::tr("no permission to write the file");
    case Kind::FileInUse:
        return FailureText::tr("the file is in use");
    case Kind::FileTooLarge:
        return FailureText::tr("the file is too large for this system");
    case Kind::FileError:
        return FailureText::tr("the file could not be written: %1").arg(failure.text);
    case Kind::NoSong:
        if (failure.number == 0)
            return FailureText::tr("the search found no song");
        // Rows count from 0, so 5 songs give "rows 0 to 4". Zero is handled before this, as it
        // would give a last row of -1.
        return FailureText::tr("the search listed %1 songs, rows 0 to %2").arg(failure.number).arg(failure.number - 1);
    }
    return {};
}

}  // namespace service
