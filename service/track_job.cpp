// SPDX-License-Identifier: MIT
#include "service/track_job.h"

#include "service/answers.h"
#include "service/blocking_wait.h"
#include "service/diagnostics.h"
#include "service/media_fetch.h"
#include "service/requests.h"
#include "service/rules.h"
#include "service/service_call.h"
#include "service/track_file.h"

#include <QDir>
#include <QPointer>
#include <QTimer>

namespace service {

namespace {

const char* stepName(TrackStep step)
{
    switch (step) {
    case TrackStep::Details:
        return "details";
    case TrackStep::Pick:
        return "pick";
    case TrackStep::Name:
        return "name";
    case TrackStep::Address:
        return "address";
    case TrackStep::Media:
        return "media";
    case TrackStep::Save:
        return "save";
    }
    return "?";
}

const char* resultName(TrackResult result)
{
    switch (result) {
    case TrackResult::Saved:
        return "saved";
    case TrackResult::Skipped:
        return "skipped";
    case TrackResult::Duplicate:
        return "duplicate";
    case TrackResult::Failed:
        return "failed";
    case TrackResult::Aborted:
        return "stopped";
    }
    return "?";
}

}  // namespace

struct TrackJob::Private {
    TrackJob* job;
    const Service service;
    const TrackOrder order;
    const NameCheck check;
    TrackOutcome outcome;
    QString fileName;
    std::unique_ptr<ServiceCall> call;
    std::unique_ptr<MediaFetch> fetch;
    TrackFile file;
    bool started = false;
    bool ended = false;

    void details();
    void pick(const std::optional<QByteArray>& body);
    void address(const QString& urlid);
    void media(const std::optional<QByteArray>& body);
    void save(bool whole, const QString& reason);
    void log(const QString& what) const;
    void fail(TrackStep step, const QString& reason);
    void finish(TrackResult result);
    void stopChildren();
};

// "track qq/0039MnYb0qxYhV 128MP3 failed at media: ..." under songdl.download.
void TrackJob::Private::log(const QString& what) const
{
    qCDebug(lcDownload).noquote()
        << QStringLiteral("track %1/%2 %3 %4").arg(order.key, order.songId, order.formatLabel, what);
}

void TrackJob::Private::details()
{
    log(QStringLiteral("asking for the song details"));
    const QUrl url = asReceived(service.service_root + QStringLiteral("api.php?get_song=") + order.key);
    call = std::make_unique<ServiceCall>(service, url, songDetailsForm(order.songId));
    QObject::connect(call.get(), &ServiceCall::finished, job, [this](const auto& body) { pick(body); });
    call->start();
}

void TrackJob::Private::pick(const std::optional<QByteArray>& body)
{
    const auto answer = parseJson(body);
    if (body && !answer)
        log(QStringLiteral("the details answer is not JSON"));
    if (!answer)
        return fail(TrackStep::Details, QStringLiteral("the song details could not be fetched"));
    const auto chosen = answers::readSongDetails(*answer, order.formatLabel);
    if (!chosen)
        return fail(TrackStep::Pick,
                    QStringLiteral("the song has no %1 format, title or singer").arg(order.formatLabel));
    outcome.saveName = chosen->saveName;
    const auto extension = rules::geshi_dict(order.formatLabel);
    if (!extension)
        return fail(TrackStep::Pick, QStringLiteral("%1 is not a known format").arg(order.formatLabel));

    // The name is made and checked before the media is asked for.
    fileName = rules::trackFileName(outcome.saveName, *extension);
    if (const auto problem = fileNameProblem(fileName))
        return fail(TrackStep::Name, *problem);
    outcome.path = QDir(order.folder.isEmpty() ? QStringLiteral(".") : order.folder).filePath(fileName);
    emit job->named(outcome.path);
    const NameDecision decision = check ? check(outcome.path) : NameDecision::Go;
    if (decision == NameDecision::Skip)
        return finish(TrackResult::Skipped);
    if (decision == NameDecision::Duplicate)
        return finish(TrackResult::Duplicate);
    address(chosen->urlid);
}

void TrackJob::Private::address(const QString& urlid)
{
    log(QStringLiteral("asking for the media address of ") + outcome.path);
    call = std::make_unique<ServiceCall>(service, asReceived(service.service_root + urlid), std::nullopt);
    QObject::connect(call.get(), &ServiceCall::finished, job, [this](const auto& body) { media(body); });
    call->start();
}

void TrackJob::Private::media(const std::optional<QByteArray>& body)
{
    const auto answer = parseJson(body);
    const auto address = answer ? readMediaAddress(*answer) : std::nullopt;
    if (body && !address)
        log(answer ? QStringLiteral("the address answer has no text url")
                   : QStringLiteral("the address answer is not JSON"));
    if (!address)
        return fail(TrackStep::Address, QStringLiteral("the media address could not be fetched"));
    if (!file.open(order.folder))
        return fail(TrackStep::Save, QStringLiteral("no track file can be made in the folder"));
    log(QStringLiteral("fetching ") + loggedAddress(asReceived(*address)));
    fetch = std::make_unique<MediaFetch>(asReceived(*address), service.noDataLimitMs, file);
    QObject::connect(fetch.get(), &MediaFetch::progress, job, &TrackJob::progress);
    QObject::connect(fetch.get(), &MediaFetch::finished, job,
                     [this](bool whole, const QString& reason) { save(whole, reason); });
    fetch->start();
}

void TrackJob::Private::save(bool whole, const QString& reason)
{
    if (!whole)
        return fail(TrackStep::Media, reason);
    const qint64 bytes = file.size();
    if (!file.commit(fileName))
        return fail(TrackStep::Save,
                    file.inUse() ? QStringLiteral("the file %1 is in use by another program").arg(fileName)
                                 : QStringLiteral("the track file could not be saved"));
    outcome.bytes = bytes;
    finish(TrackResult::Saved);
}

void TrackJob::Private::fail(TrackStep step, const QString& reason)
{
    outcome.step = step;
    outcome.reason = reason;
    log(QStringLiteral("failed at %1: %2").arg(QLatin1String(stepName(step)), reason));
    finish(TrackResult::Failed);
}

void TrackJob::Private::finish(TrackResult result)
{
    if (ended)
        return;
    ended = true;
    outcome.result = result;
    if (result != TrackResult::Failed)
        log(QStringLiteral("%1: %2 (%3 bytes)")
                .arg(QLatin1String(resultName(result)), outcome.path)
                .arg(outcome.bytes));
    file.discard();
    // The exchange whose signal brought us here is still on the stack: it goes later.
    if (call)
        call.release()->deleteLater();
    if (fetch)
        fetch.release()->deleteLater();
    emit job->finished(outcome);
}

void TrackJob::Private::stopChildren()
{
    if (call)
        call->abort();
    if (fetch)
        fetch->abort();
}

TrackJob::TrackJob(const Service& service, TrackOrder order, NameCheck check, QObject* parent)
    : QObject(parent), d(new Private{this, service, std::move(order), std::move(check), {}, {}, {}, {}, {}})
{
}

TrackJob::~TrackJob()
{
    d->stopChildren();
}

void TrackJob::start()
{
    if (d->started)
        return;
    d->started = true;
    d->details();
}

void TrackJob::abort()
{
    if (d->ended)
        return;
    d->stopChildren();
    d->file.discard();
    d->outcome.reason = QStringLiteral("stopped");
    d->ended = true;  // nothing else may finish it now
    QTimer::singleShot(0, this, [this] {
        d->ended = false;
        d->finish(TrackResult::Aborted);
    });
}

struct SearchJob::Private {
    const Service service;
    const QString key;
    const QString query;
    std::unique_ptr<ServiceCall> call;
    bool ended = false;
};

SearchJob::SearchJob(const Service& service, QString key, QString query, QObject* parent)
    : QObject(parent), d(new Private{service, std::move(key), std::move(query), {}})
{
}

SearchJob::~SearchJob()
{
    if (d->call)
        d->call->abort();
}

void SearchJob::start()
{
    if (d->call)
        return;
    const QUrl url = asReceived(d->service.service_root + QStringLiteral("api.php?search=") + d->key);
    d->call = std::make_unique<ServiceCall>(d->service, url, searchForm(d->query));
    connect(d->call.get(), &ServiceCall::finished, this, [this](const std::optional<QByteArray>& body) {
        if (d->ended)
            return;
        d->ended = true;
        d->call.release()->deleteLater();
        const auto answer = parseJson(body);
        if (body && !answer)
            qCDebug(lcExchange) << "the search answer is not JSON";
        emit finished(answer);
    });
    d->call->start();
}

void SearchJob::abort()
{
    if (d->ended)
        return;
    d->ended = true;
    if (d->call)
        d->call->abort();
    QTimer::singleShot(0, this, [this] { emit finished(std::nullopt); });
}

TrackOutcome runTrack(const Service& service, const TrackOrder& order)
{
    TrackJob job(service, order);
    TrackOutcome outcome;
    BlockingWait wait([&job] { job.abort(); });
    QObject::connect(&job, &TrackJob::finished, &job, [&](const TrackOutcome& result) {
        outcome = result;
        wait.quit();
    });
    job.start();
    wait.exec();
    return outcome;
}

std::optional<QJsonDocument> runSearch(const Service& service, const QString& key, const QString& query)
{
    SearchJob job(service, key, query);
    std::optional<QJsonDocument> answer;
    BlockingWait wait([&job] { job.abort(); });
    QObject::connect(&job, &SearchJob::finished, &job, [&](const std::optional<QJsonDocument>& result) {
        answer = result;
        wait.quit();
    });
    job.start();
    wait.exec();
    return answer;
}

}  // namespace service
