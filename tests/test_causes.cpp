// SPDX-License-Identifier: MIT
// Every fault of the stand-in's catalogue (standin/faults.h) run through the download core as
// both front ends run it, one row a fault: the cause the outcome must carry, with its detail.
#include "finished_spy.h"
#include "base/failure.h"
#include "base/network.h"
#include "core/track_job.h"
#include "standin_process.h"
#include "track_policy.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace {

const QString kToken = QStringLiteral("6b").repeated(128);
// The table's texts spell this limit out ("no answer for 1.5 s", "did not end within 1.5 s"), so a
// change here needs the same change in each of those rows. It serves both as the short no-data
// limit and as the short wait for headers.
constexpr int kNoDataLimitMs = 1500;

// What a fault must give: the cause's keyword ("" for a success: a search answer, a saved
// track), the step for a track, and a part of its text that holds the detail.
// A cause and its detail may name alternatives, "a|b", taken pairwise: where the network
// library tells one close of the connection in either of two ways, depending on timing.
struct Expected {
    // Split at "|" and searched for the keyword the run gave; the place where it is found also
    // picks the part of detail to look for.
    QString cause;
    // Compared whole, never split, so a row with alternative causes must have the same step for
    // each of them. Search rows leave it empty, because a search reports no step.
    QString step;
    QString detail;
};

// Looked up by fault name in causes() and walked in key order by everyFaultHasARow(). Rows may be
// written in any order, since the map sorts them by name.
const std::map<QString, Expected>& expectedCauses()
{
    // Built once, on the first call, and shared from then on. causes() compares the iterator of
    // one call with the end() of another, which is valid only because both calls return this same
    // object. Two rows with one name would not be reported: the map keeps the first and drops the
    // other.
    static const std::map<QString, Expected> table{
        // A search fault whose answer is JSON is a success of the search: what the rows make
        // of it is the rules' and the window's business. Likewise each fault the program gets
        // past (a trickle, a resumed body, a name cut or cleaned) saves its track.
        {"search-notjson", {"not-json", "", "the service's answer is not JSON"}},
        {"search-empty", {"not-json", "", "the service's answer is not JSON"}},
        {"search-cut", {"connection-closed", "", "closed the connection before the answer was whole"}},
        {"search-stall", {"no-data", "", "no answer for 1.5 s"}},
        {"search-trickle", {"", "", ""}},
        {"search-redirect-loop", {"redirect-loop", "", "the redirects from"}},
        {"search-redirect-media", {"redirect-refused", "", "a redirect to http://127.0.0.1:"}},
        {"search-over-cap", {"too-large", "", "the answer is over 16 MiB"}},
        {"search-declared-over-cap", {"too-large", "", "the answer is over 16 MiB"}},
        {"search-array", {"", "", ""}},
        {"search-number", {"not-json", "", "the service's answer is not JSON"}},
        {"search-songlist-object", {"", "", ""}},
        {"search-huge", {"", "", ""}},
        {"search-singer-object", {"", "", ""}},
        {"search-singer-empty", {"", "", ""}},
        {"search-singer-text", {"", "", ""}},
        {"search-name-number", {"", "", ""}},
        {"search-albumname-null", {"", "", ""}},
        {"search-songmid-number", {"", "", ""}},
        {"search-songname-bool", {"", "", ""}},
        {"search-songname-missing", {"", "", ""}},
        {"search-songname-number", {"", "", ""}},
        {"search-singer-huge", {"", "", ""}},
        {"search-singer-linebreak", {"", "", ""}},
        {"search-error", {"service-error", "", "the service answered with an error: rate limited"}},
        {"search-msg", {"service-error", "", "the service answered with an error: 服务繁忙，请稍后再试"}},
        {"search-403",
         {"http-status", "",
          "the service answered 403 Forbidden: token expired; check cookie_token (settings file or "
          "SONG_DOWNLOADER_COOKIE_TOKEN)"}},
        {"search-503", {"http-status", "", "the service answered 503 Service Unavailable: down for maintenance"}},
        {"details-notjson", {"not-json", "details", "the service's answer is not JSON"}},
        {"details-empty", {"not-json", "details", "the service's answer is not JSON"}},
        {"details-cut", {"connection-closed", "details", "closed the connection before the answer was whole"}},
        {"details-stall", {"no-data", "details", "no answer for 1.5 s"}},
        {"details-trickle", {"", "", ""}},
        {"details-redirect-loop", {"redirect-loop", "details", "the redirects from"}},
        {"details-redirect-raw", {"redirect-refused", "details", "a redirect to http://127.0.0.1:"}},
        {"details-array", {"member-missing", "pick", "the service's answer has no usable url"}},
        {"details-number", {"not-json", "details", "the service's answer is not JSON"}},
        {"details-url-text", {"member-missing", "pick", "the service's answer has no usable url"}},
        {"details-url-member-number", {"format-missing", "pick", "no 128MP3 format; this song offers none"}},
        {"details-format-missing",
         {"format-missing", "pick", "no 128MP3 format; this song offers 24AAC, 320MP3, APE, MV"}},
        {"details-song-number", {"member-missing", "pick", "the service's answer has no usable song"}},
        {"details-singer-array", {"member-missing", "pick", "the service's answer has no usable singer"}},
        {"details-song-missing", {"member-missing", "pick", "the service's answer has no usable song"}},
        {"details-error", {"service-error", "pick", "the service answered with an error: rate limited"}},
        {"details-msg", {"service-error", "pick", "the service answered with an error: 服务繁忙，请稍后再试"}},
        {"details-403",
         {"http-status", "pick",
          "the service answered 403 Forbidden: token expired; check cookie_token (settings file or "
          "SONG_DOWNLOADER_COOKIE_TOKEN)"}},
        {"details-503", {"http-status", "pick", "the service answered 503 Service Unavailable: down for maintenance"}},
        {"details-status-400", {"http-status", "pick", "the service answered 400 Bad Request: status 400 asked"}},
        // Cut to 200 characters, each control character or direction control a space.
        {"details-error-hostile", {"service-error", "pick", "the service answered with an error:  [2J bad line 长长"}},
        {"name-forbidden", {"", "", ""}},
        {"name-nul", {"name-unusable", "name", "the file name holds a NUL"}},
        {"name-linebreaks", {"", "", ""}},
        {"name-long", {"", "", ""}},
        {"name-empty", {"", "", ""}},
        {"name-surrogate", {"", "", ""}},
        {"name-override", {"", "", ""}},
        {"name-248", {"", "", ""}},
        {"name-249", {"", "", ""}},
        {"name-255", {"", "", ""}},
        {"name-300", {"", "", ""}},
        {"address-notjson", {"not-json", "address", "the service's answer is not JSON"}},
        {"address-empty", {"not-json", "address", "the service's answer is not JSON"}},
        {"address-cut", {"connection-closed", "address", "closed the connection before the answer was whole"}},
        {"address-stall", {"no-data", "address", "no answer for 1.5 s"}},
        {"address-trickle", {"", "", ""}},
        {"address-redirect-loop", {"redirect-loop", "address", "the redirects from"}},
        {"address-redirect-media", {"redirect-refused", "address", "a redirect to http://127.0.0.1:"}},
        {"address-array", {"member-missing", "address", "the service's answer has no usable url"}},
        {"address-number", {"not-json", "address", "the service's answer is not JSON"}},
        {"address-no-url", {"member-missing", "address", "the service's answer has no usable url"}},
        {"address-url-number", {"member-missing", "address", "the service's answer has no usable url"}},
        {"address-file", {"not-web-address", "media", "the media address is a file: address, not http or https"}},
        {"address-ftp", {"not-web-address", "media", "the media address is a ftp: address, not http or https"}},
        {"address-data", {"not-web-address", "media", "the media address is a data: address, not http or https"}},
        {"address-unparsable", {"not-web-address", "media", "the media address is not a usable address"}},
        {"address-error", {"service-error", "address", "the service answered with an error: rate limited"}},
        {"address-msg", {"service-error", "address", "the service answered with an error: 服务繁忙，请稍后再试"}},
        {"address-403",
         {"http-status", "address",
          "the service answered 403 Forbidden: token expired; check cookie_token (settings file or "
          "SONG_DOWNLOADER_COOKIE_TOKEN)"}},
        {"address-503",
         {"http-status", "address", "the service answered 503 Service Unavailable: down for maintenance"}},
        {"media-404", {"http-status", "media", "answered 404 Not Found"}},
        {"media-500", {"http-status", "media", "answered 500 Internal Server Error"}},
        {"media-status-400", {"http-status", "media", "answered 400 Bad Request"}},
        {"media-redirect-loop", {"redirect-loop", "media", "the redirects from"}},
        {"media-redirect-raw", {"", "", ""}},
        {"media-cut", {"connection-closed", "media", "closed the connection before the answer was whole"}},
        {"media-reset", {"connection-closed", "media", "closed the connection before the answer was whole"}},
        {"media-stall", {"no-data", "media", "no answer for 1.5 s"}},
        {"media-trickle", {"", "", ""}},
        {"media-slow", {"no-data", "media", "no answer for 1.5 s"}},
        {"media-empty", {"empty-body", "media", "the media host sent an empty file"}},
        {"media-nolength-close", {"", "", ""}},
        {"media-nolength-reset", {"not-whole", "media", "the media host did not send the whole file"}},
        {"media-resume-honoured", {"", "", ""}},
        {"media-resume-lastmod", {"", "", ""}},
        {"media-resume-ignored", {"", "", ""}},
        {"media-resume-wrong", {"not-whole", "media", "the media host did not send the whole file"}},
        {"media-resume-never",
         {"connection-closed|not-whole", "media",
          "closed the connection before the answer was whole|did not send the whole file"}},
        {"media-resume-other-total", {"not-whole", "media", "the media host did not send the whole file"}},
        {"media-resume-416", {"not-whole", "media", "the media host did not send the whole file"}},
        {"media-resume-etag-changed", {"", "", ""}},
        {"media-resume-weak-etag-rewritten", {"", "", ""}},
        {"media-resume-same-second-rewritten", {"", "", ""}},
        {"media-resume-lastmod-changed", {"", "", ""}},
        {"media-halt-once", {"", "", ""}},
        {"media-halt-changed", {"", "", ""}},
        {"media-halt-audio", {"", "", ""}},
        {"media-nolength-416-short", {"not-whole", "media", "the media host did not send the whole file"}},
        {"media-plain-206", {"not-whole", "media", "the media host did not send the whole file"}},
        {"media-gzip", {"body-encoded", "media", "the media host sent the file encoded (Content-Encoding)"}},
        {"media-endless-headers", {"headers-late", "media", "the answer's headers did not end within 1.5 s"}},
        // Answers that pass only when asked again: the core asks once unless told to retry.
        {"search-429-twice", {"http-status", "", "answered 429 Too Many Requests"}},
        {"search-429-date", {"http-status", "", "answered 429 Too Many Requests"}},
        {"search-503-x2", {"http-status", "", "answered 503 Service Unavailable"}},
        {"search-429-wait-600", {"http-status", "", "answered 429 Too Many Requests"}},
        {"search-429-wait-100", {"http-status", "", "answered 429 Too Many Requests"}},
        {"search-cut-once", {"connection-closed", "", "closed the connection before the answer was whole"}},
        {"details-429-twice", {"http-status", "details", "answered 429 Too Many Requests"}},
        {"details-429-date", {"http-status", "details", "answered 429 Too Many Requests"}},
        {"details-503-x2", {"http-status", "details", "answered 503 Service Unavailable"}},
        {"details-429-wait-600", {"http-status", "details", "answered 429 Too Many Requests"}},
        {"details-503-wait-600", {"http-status", "details", "the service answered 503 Service Unavailable"}},
        {"details-503-json-wait-600",
         {"http-status", "pick", "the service answered 503 Service Unavailable: down for maintenance"}},
        {"details-503-wait-overflow", {"http-status", "details", "the service answered 503 Service Unavailable"}},
        {"media-503-wait-overflow", {"http-status", "media", "answered 503 Service Unavailable"}},
        {"details-429-wait-100", {"http-status", "details", "answered 429 Too Many Requests"}},
        {"details-429-wait-4-twice", {"http-status", "details", "answered 429 Too Many Requests"}},
        {"details-cut-once", {"connection-closed", "details", "closed the connection before the answer was whole"}},
        {"address-429-twice", {"http-status", "address", "answered 429 Too Many Requests"}},
        {"address-429-date", {"http-status", "address", "answered 429 Too Many Requests"}},
        {"address-503-x2", {"http-status", "address", "answered 503 Service Unavailable"}},
        {"address-429-wait-600", {"http-status", "address", "answered 429 Too Many Requests"}},
        {"address-429-wait-100", {"http-status", "address", "answered 429 Too Many Requests"}},
        {"address-429-wait-4-twice", {"http-status", "address", "answered 429 Too Many Requests"}},
        {"address-cut-once", {"connection-closed", "address", "closed the connection before the answer was whole"}},
        {"media-429-twice", {"http-status", "media", "answered 429 Too Many Requests"}},
        {"media-429-date", {"http-status", "media", "answered 429 Too Many Requests"}},
        {"media-503-x2", {"http-status", "media", "answered 503 Service Unavailable"}},
        {"media-429-wait-600", {"http-status", "media", "answered 429 Too Many Requests"}},
        {"media-429-wait-100", {"http-status", "media", "answered 429 Too Many Requests"}},
        {"details-429-x3", {"http-status", "details", "answered 429 Too Many Requests"}},
        {"media-resume-503", {"http-status", "media", "answered 503 Service Unavailable"}},
    };
    return table;
}

// Turns the step into the word used in the table's step column. The words are set here and in the
// rows, so both must change together. The switch has no default, which lets a compiler that checks
// enum switches point out a step added later.
QString stepName(service::TrackStep step)
{
    switch (step) {
    case service::TrackStep::Search:
        return QStringLiteral("search");
    case service::TrackStep::Details:
        return QStringLiteral("details");
    case service::TrackStep::Pick:
        return QStringLiteral("pick");
    case service::TrackStep::Name:
        return QStringLiteral("name");
    case service::TrackStep::Address:
        return QStringLiteral("address");
    case service::TrackStep::Media:
        return QStringLiteral("media");
    case service::TrackStep::Save:
        return QStringLiteral("save");
    }
    // Reached only for a value that no case names. The empty string then fails the comparison with
    // a row that expects a failed step, so such a value does not pass unnoticed.
    return {};
}

}  // namespace

class CausesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Filled by initTestCase() and ended by cleanupTestCase(). An empty serviceHost is taken as
    // the sign that the process did not start.
    StandinProcess standin_;
    service::Service service_;

private slots:
    // If a check fails in here, Qt Test does not run the test functions, so the rows never meet a
    // missing folder or a service without a host.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        standin_ = startStandin(QStringLiteral(SONGDL_BIN_DIR), kToken);
        QVERIFY2(!standin_.serviceHost.isEmpty(), "standin-service did not start");
        service_ = service::makeService({.service_host = standin_.serviceHost, .cookie_token = kToken});
    }

    void cleanupTestCase() { QVERIFY(stopStandin(standin_)); }

    // The table names every fault the stand-in has, and only those.
    void everyFaultHasARow()
    {
        const QStringList known = standinFaultNames(QStringLiteral(SONGDL_BIN_DIR));
        // An empty list would also yield no rows in causes_data(), so it is reported here by
        // itself rather than as a difference between two lists.
        QVERIFY(!known.isEmpty());
        QStringList covered;
        for (const auto& [name, expected] : expectedCauses())
            covered.append(name);
        QCOMPARE(covered, known);
    }

    void causes_data()
    {
        QTest::addColumn<QString>("fault");
        // The temporary UTF-8 bytes live until the end of this statement, which is enough because
        // newRow() copies the tag.
        for (const QString& name : standinFaultNames(QStringLiteral(SONGDL_BIN_DIR)))
            QTest::newRow(name.toUtf8().constData()) << name;
    }

    void causes()
    {
        QFETCH(QString, fault);
        // Only the rows that must run into the no-data limit get the short one: the large
        // answers take longer than that to build in a sanitizer build of the stand-in.
        const auto expected = expectedCauses().find(fault);
        // The media-halt- rows end in a saved track, so their cause does not show that they need
        // the short limit, and they are picked by name. Thus "details-stall" and "media-halt-once"
        // get 1500 ms, while "search-huge" keeps the core's own limit. A fault without a row gets
        // past the end() test here and is reported further down.
        const bool timed = (expected != expectedCauses().end() && expected->second.cause == QLatin1String("no-data"))
            || fault.startsWith(QLatin1String("media-halt-"));
        // Assigned in both cases, since service_ outlives the row: a short limit left behind would
        // also cut off the slow but sound answers of later rows.
        service_.noDataLimitMs = timed ? kNoDataLimitMs : service::kNoDataLimitMs;
        const bool late = expected != expectedCauses().end() && expected->second.cause == QLatin1String("headers-late");
        // This is a setting of the core and not of service_, so it too is put back to its default
        // for each row that does not ask for the short wait. The headers-late row keeps the
        // default no-data limit, which leaves the header wait as the only one shortened.
        service::setHeaderWaitMs(late ? kNoDataLimitMs : service::kHeaderWaitMs);
        QString cause;
        // Stays empty for a search, which matches the empty step of the search rows.
        QString step;
        QString text;
        QString folder;
        // The prefix of the name decides what is run. "search-503" needs only a search; the
        // details-, name-, address- and media- faults need the steps of a whole track.
        if (fault.startsWith(QLatin1String("search-"))) {
            service::SearchJob search(service_, QStringLiteral("qq"), QStringLiteral("fault:") + fault);
            const QList<QVariant> finished = runToFinished(search, &service::SearchJob::finished);
            // Checked before at(1) is used, because reading past the end of the list would stop
            // the program instead of failing the row. The signal carries the answer first and the
            // failure second.
            QCOMPARE(finished.size(), 2);
            const auto failure = finished.at(1).value<service::Failure>();
            // The service's refusal comes with its JSON body, when it has one, which the window
            // reads as any other; any other failure comes without an answer.
            const bool refused = failure.kind == service::Failure::Kind::HttpStatus
                || failure.kind == service::Failure::Kind::ServiceError;
            const bool answered = finished.at(0).value<std::optional<QJsonDocument>>().has_value();
            // Three cases: "search-array" is a success and must bring an answer, "search-cut"
            // fails and must bring none, and "search-403" is a refusal, for which either is
            // accepted.
            if (!failure.failed())
                QVERIFY(answered);
            else if (!refused)
                QVERIFY(!answered);
            cause = service::keyword(failure.kind);
            text = service::describe(failure);
        } else {
            // Each fault gets a folder of its own, so the count of files below sees only what this
            // row left.
            folder = dir_.filePath(fault);
            QVERIFY(QDir().mkpath(folder));
            // The song id becomes, for example, "fault.media-cut". The same job runs for each
            // fault outside the search, so an early fault such as "details-cut" ends it before any
            // media is asked for.
            service::TrackJob track(service_,
                                    {.policy = plainPolicy(folder),
                                     .key = QStringLiteral("qq"),
                                     .songId = QStringLiteral("fault.") + fault,
                                     .album = {}});
            const QList<QVariant> finished = runToFinished(track, &service::TrackJob::finished);
            QCOMPARE(finished.size(), 1);
            const auto outcome = finished.first().value<service::TrackOutcome>();
            // The two ways of telling a failure must agree: a result of Failed needs a failure
            // set, and any other result must come without one.
            QCOMPARE(outcome.result == service::TrackResult::Failed, outcome.failure.failed());
            cause = service::keyword(outcome.failure.kind);
            // The step counts only for a failure. On success it is left empty, as in the rows,
            // whatever outcome.step holds.
            step = outcome.failure.failed() ? stepName(outcome.step) : QString();
            text = service::describe(outcome.failure);
            // A failed track leaves nothing; a saved one its file alone.
            const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            // Hidden files are listed too, so a leftover under a name that starts with a dot also
            // counts. "media-cut" must leave 0 files, "name-long" exactly 1.
            QCOMPARE(files.size(), outcome.failure.failed() ? 0 : 1);
        }
        // Has to stand before the lines below, which read through the iterator and must not do so
        // at end().
        QVERIFY2(expected != expectedCauses().end(), "no row for this fault");
        const QStringList causes = expected->second.cause.split(QLatin1Char('|'));
        // For "media-resume-never" the causes are "connection-closed" and "not-whole". If the run
        // gave "not-whole", this is 1, and the second detail, "did not send the whole file", is
        // the one looked for. A keyword that is not in the list gives -1 and fails on the next
        // line.
        const qsizetype which = causes.indexOf(cause);
        QVERIFY2(which >= 0, qPrintable(cause + QStringLiteral(" is not ") + expected->second.cause));
        QCOMPARE(step, expected->second.step);
        // A row needs as many details as causes: value() gives an empty string for a place past
        // the end, and each text contains that. A detail cannot hold a "|" of its own either, as
        // it would be split there.
        const QString detail = expected->second.detail.split(QLatin1Char('|')).value(which);
        QVERIFY2(text.contains(detail), qPrintable(text));
        // Applies to each row, successes included. The 403 rows name the setting to look at,
        // cookie_token, but must not show its value.
        QVERIFY(!text.contains(kToken));
    }
};

// Runs the tests under a QCoreApplication, which gives the jobs an event loop without needing a
// display.
QTEST_GUILESS_MAIN(CausesTest)
#include "test_causes.moc"
