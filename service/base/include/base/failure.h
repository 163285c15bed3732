// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// Why a step failed, as a value: what failed and the detail needed to say it. It travels from
// the exchange (ServiceCall, MediaFetch) and the track file to the outcome; the one place
// that makes a sentence of it is failure_text.cpp. No field ever holds the token, a header
// value, a form body or an address's query.
namespace service {

struct Failure {
    enum class Kind {
        None,                 // no failure
        Aborted,              // abort() was called
        ConnectionRefused,    // where: host:port
        HostNotFound,         // where: host
        ConnectionClosed,     // where: host:port; closed or reset before the answer was whole
        TlsFailure,           // where: host:port
        ProxyRefused,         // where: the proxy's host:port; it refused the connection or was not found
        ProxyAuthentication,  // where: the proxy's host:port; it wants a user name and password
        ProxyStatus,          // where: the proxy's host:port; number: the status it answered itself; text: its phrase
        NetworkError,         // where: host:port; text: Qt's error text, addresses shortened
        NoData,               // number: the no-data limit in ms
        HeadersLate,          // number: the wait in ms; an answer's header block did not end within it
        TotalTimeLimit,       // number: the total limit in ms
        AnswerTooLarge,       // number: the cap in MiB
        RedirectRefused,      // where: the address the redirect led to, without its query
        RedirectLoop,         // where: host:port asked; the redirects did not end (kMaxRedirects)
        ServiceError,         // number: 200; message: the service's words (a 2xx answer with an error and no result)
        HttpStatus,       // number: the status; text: its reason phrase; where: the media host, empty for the service
        NotJson,          // the answer is not JSON
        MemberMissing,    // text: the member ("url", "song", "singer", "url.128MP3" ...)
        FormatMissing,    // text: the format asked; offered: the formats the song offers
        UnknownFormat,    // text: a format label without a file extension
        NotWebAddress,    // where: the media address's scheme ("ftp:"), empty when it cannot be read
        BodyEncoded,      // the media came encoded (Content-Encoding)
        BodyNotWhole,     // the media could not be had whole, of one version
        EmptyBody,        // the media host sent nothing
        NameUnusable,     // number: the byte limit it is over; 0: it holds a NUL
        DiskFull,         // the file system is full (ENOSPC, EDQUOT)
        NoPermission,     // EACCES, EPERM, EROFS
        FileInUse,        // another program holds the file (ETXTBSY, EBUSY, a Windows sharing violation)
        FileTooLarge,     // past a file-size limit (EFBIG)
        FileError,        // number: another errno; text: the system's word for it
        NoSong,           // number: how many songs the search listed (the row asked is not among them)
        ArchiveNotAdded,  // saved, not added to songdl's archive; where: the archive; text: the system's words
        WaitTooLong,      // text: the seconds an answer asked to wait (Retry-After), past what is waited;
                          // number: its HTTP status; where: the media host, empty for the service
        FolderRefused,    // where: a folder of the track's path; number: 1 a link stands there, 0 no folder does
    };

    // Implicit, so a kind alone ({Failure::Kind::DiskFull}) is a failure.
    Failure(Kind withKind = Kind::None, int withNumber = 0, QString withWhere = {}, QString withText = {},
            QStringList withOffered = {})
        : kind(withKind), number(withNumber), where(std::move(withWhere)), text(std::move(withText)),
          offered(std::move(withOffered))
    {
    }

    Kind kind = Kind::None;
    int number = 0;
    QString where;
    QString text;
    QStringList offered;
    // HttpStatus of the service, ServiceError and WaitTooLong: the service's own words for what went
    // wrong, when its answer carried them, as one line of at most kShownCodePoints (rules.h)
    // code points. Set after construction, as only the service's answers carry it.
    QString message;
    int attempts = 0;  // more than 1: the exchange was tried that many times, each failing

    bool failed() const { return kind != Kind::None; }
    bool operator==(const Failure&) const = default;
};

// A failure of the track file from the system's error number.
Failure fileFailure(int error);

// A stable lower-case keyword of a kind, for machine-readable output ("connection-refused").
QString keyword(Failure::Kind kind);

// Every kind a step can fail with (all but None), in the enum's order: what the cause tables of
// the README and the man page must each name by its keyword.
QList<Failure::Kind> failureKinds();

// The failure as one line users understand: in English (the logs, songdl's JSON), or
// translated into the terminal program's language when its translation is loaded (context
// "FailureText").
enum class Wording { English, Translated };
QString describe(const Failure& failure, Wording wording = Wording::English);

}  // namespace service

Q_DECLARE_METATYPE(service::Failure)
