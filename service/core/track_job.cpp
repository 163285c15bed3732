// SPDX-License-Identifier: MIT
#include "core/track_job.h"

#include "core/audio_duration.h"
#include "rules/answers.h"
#include "base/diagnostics.h"
#include "core/media_fetch.h"
#include "client/forms.h"
#include "rules/rules.h"
#include "client/service_call.h"
#include "core/track_file.h"
#include "core/track_partial.h"
#include "core/track_tags.h"
#include "rules/name_template.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPointer>

#include <thread>

namespace service {

namespace {

// A body this small has its tags laid and its length read on the event loop: a few
// milliseconds at most, less than a thread of its own costs to start.
constexpr qint64 kLastStepsInPlaceBytes = 64 * 1024;

// Whether the tagging left a body to keep: tagged, or as served.
bool bodyKept(const TagOutcome& tags)
{
    return tags.result == TagOutcome::Result::Tagged || tags.result == TagOutcome::Result::Untagged;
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
    case TrackResult::WouldSave:
        return "would save";
    }
    return "?";
}

// The body of an answer as JSON, or why there is none: the exchange's failure, else the
// status it came with when that was not a success, else that it is not JSON.
std::optional<QJsonDocument> readJson(const std::optional<QByteArray>& body, Failure& failure)
{
    const auto document = parseJson(body);
    if (!document && !failure.failed())
        failure = {Failure::Kind::NotJson};
    if (document)
        failure = {};
    return document;
}

// Why an answer read as JSON is the service's refusal rather than its result: a status that
// was not a success (or one whose wait for another attempt is too long), with the service's
// own words when the body holds them; or a success whose answer holds an error or msg member
// and not result, the member that carries what was asked for. None when the answer is to be
// read for its result.
Failure refusal(const QJsonDocument& answer, const Failure& status, QLatin1String result)
{
    const auto words = answers::serviceWords(answer);
    Failure refused;
    if (status.kind == Failure::Kind::HttpStatus || status.kind == Failure::Kind::WaitTooLong)
        refused = status;
    else if (words && !answer.object().contains(result))
        refused = {Failure::Kind::ServiceError, 200};
    if (refused.failed() && words)
        refused.message = *words;
    return refused;
}

// Why a song-details answer gave no track: its url object, the format, the song or the singer.
Failure detailsProblem(const QJsonDocument& answer, const QString& label)
{
    const QJsonObject details = answer.object();
    const QJsonValue url = details.value(QLatin1String("url"));
    if (!url.isObject())
        return {Failure::Kind::MemberMissing, 0, {}, QStringLiteral("url")};
    if (!url.toObject().value(label).isString()) {
        QStringList offered;
        const QJsonObject formats = url.toObject();
        for (auto it = formats.begin(); it != formats.end(); ++it) {
            if (it.value().isString())
                offered.append(it.key());
        }
        return {Failure::Kind::FormatMissing, 0, {}, label, offered};
    }
    if (!details.value(QLatin1String("song")).isString())
        return {Failure::Kind::MemberMissing, 0, {}, QStringLiteral("song")};
    return {Failure::Kind::MemberMissing, 0, {}, QStringLiteral("singer")};
}

}  // namespace

struct TrackJob::Private {
    // The track's steps in their order, while the job runs (job.h says when it runs); each
    // exchange is call or fetch. Not the TrackStep an outcome or a retry note names: this says
    // where the job is now, waits included, and decides what comes next; doAbort tells it as one.
    enum class Step {
        Details,  // the song-details exchange
        Naming,   // the name check's answer
        Address,  // the media-address exchange
        Media,    // the media transfer into the file
        Tagging,  // the tags' last steps, on the worker
        Whole,    // fetched ahead of its name's answer: the body is whole, still unnamed, the answer awaited
    };

    Private(TrackJob* owner, const Service& svc, TrackOrder trackOrder, NameCheck nameCheck)
        : job(owner), service(svc), order(std::move(trackOrder)), policy(*order.policy), check(std::move(nameCheck))
    {
    }

    TrackJob* job;
    const Service service;
    const TrackOrder order;
    const TrackPolicy& policy;  // the run's, held by order
    const NameCheck check;
    TrackOutcome outcome;
    QString fileName;
    QString urlid;                        // the taken format's media path
    TrackFile file;                       // the body's way in
    std::unique_ptr<TaggedBody> tagging;  // the tags on the body's way into file, when asked for
    // The raw body kept for a later run, ahead of tagging or file; after them, so it goes first.
    std::unique_ptr<TrackPartial> partial;
    // The running exchange: a child of the job, gone once it has finished.
    QPointer<ServiceCall> call;
    QPointer<MediaFetch> fetch;
    QUrl mediaAddress;
    Step step = Step::Details;
    // The name check's answer so far: Wait until there is one; Ahead while the track fetches
    // before its final answer; then Go, Skip or Duplicate.
    NameDecision nameAnswer = NameDecision::Wait;
    PartialUse partials =
        PartialUse::None;  // what the media transfer does with a part: the policy's, or none ahead of the answer
    // The file's heavy work, off the event loop: a kept part fed into the track before its
    // fetch, the tags laid once the body is whole. The last member, so that it is stopped
    // and joined before what it works on goes.
    std::jthread worker;

    bool templated() const { return policy.nameTemplate && policy.openFolder; }
    QString templatedName(const QString& extension) const;
    void details();
    void pick(const std::optional<QByteArray>& body, Failure failure);
    void decide(NameDecision decision);
    void decideAhead(NameDecision decision);
    void whole();
    void huoqu(const QString& mediaPath);
    void media(const std::optional<QByteArray>& body, Failure failure);
    void takeUpPartial();
    void replayed(bool whole);
    void startFetch(bool continuing);
    void settlePartial(TrackResult result);
    void save(const Failure& failure);
    void tagged(const TagOutcome& tagged, int seconds);
    int durationOf(const std::stop_token& stop);
    void commit();
    void log(const QString& what) const;
    void fail(TrackStep failedStep, const Failure& failure);
    void finish(TrackResult result);
    void startCall(const QUrl& url, std::optional<QByteArray> form,
                   void (Private::*then)(const std::optional<QByteArray>&, Failure));
};

// "track qq/0039MnYb0qxYhV 128MP3 failed at media: ..." under songdl.download.
void TrackJob::Private::log(const QString& what) const
{
    qCDebug(lcDownload).noquote() << QStringLiteral("track %1/%2 %3 %4")
                                         .arg(order.key, order.songId, policy.formatLabels.join(QLatin1Char('/')),
                                              what);
}

// One exchange with the service, then `then` with what it brought. An aborted job has ended
// already and hears nothing more.
void TrackJob::Private::startCall(const QUrl& url, std::optional<QByteArray> form,
                                  void (Private::*then)(const std::optional<QByteArray>&, Failure))
{
    call = new ServiceCall(service, url, std::move(form));
    QObject::connect(call, &ServiceCall::retrying, job, [this](RetryNote note) {
        note.step = step == Step::Details ? TrackStep::Details : TrackStep::Address;
        emit job->retrying(note);
    });
    job->runChild(
        call.data(), &ServiceCall::finished,
        [this, then](const std::optional<QByteArray>& body, const Failure& failure) { (this->*then)(body, failure); });
}

void TrackJob::Private::details()
{
    step = Step::Details;
    log(QStringLiteral("asking for the song details"));
    const QUrl url = asReceived(service.service_root + QStringLiteral("api.php?get_song=") + order.key);
    startCall(url, songDetailsForm(order.songId), &Private::pick);
}

void TrackJob::Private::pick(const std::optional<QByteArray>& body, Failure failure)
{
    const Failure status = failure;  // with a body: its HTTP status when not a success
    const auto answer = readJson(body, failure);
    if (!answer)
        return fail(TrackStep::Details, failure);
    // An answer the service gave as JSON is read, so it stops at Pick, whatever it says.
    if (const Failure refused = refusal(*answer, status, QLatin1String("url")); refused.failed())
        return fail(TrackStep::Pick, refused);
    std::optional<answers::TrackPick> chosen;
    for (const QString& label : policy.formatLabels) {
        if ((chosen = answers::readSongDetails(*answer, label))) {
            outcome.formatLabel = label;
            break;
        }
    }
    if (!chosen) {
        // Named by what the details did give, so the failure says which song it was.
        const QJsonObject details = answer->object();
        outcome.title = details.value(QLatin1String("song")).toString();
        outcome.singer = details.value(QLatin1String("singer")).toString();
        // Said of the first format the song offers, when it lacks the title or the singer.
        QString asked = policy.formatLabels.join(QLatin1Char('/'));
        const QJsonObject offered = answer->object().value(QLatin1String("url")).toObject();
        for (const QString& label : policy.formatLabels) {
            if (offered.value(label).isString()) {
                asked = label;
                break;
            }
        }
        return fail(TrackStep::Pick, detailsProblem(*answer, asked));
    }
    outcome.saveName = chosen->saveName;
    outcome.title = chosen->title;
    outcome.singer = chosen->singer;
    auto extension = rules::geshi_dict(outcome.formatLabel);
    if (!extension)
        return fail(TrackStep::Pick, {Failure::Kind::UnknownFormat, 0, {}, outcome.formatLabel});
    if (outcome.formatLabel == QLatin1String("24AAC") && !policy.aacExtension.isEmpty())
        extension = policy.aacExtension;

    // The name is made and checked before the media is asked for.
    fileName = templated() ? templatedName(*extension) : rules::trackFileName(outcome.saveName, *extension);
    for (const QString& part : fileName.split(QLatin1Char('/'))) {
        if (const auto problem = fileNameProblem(part))
            return fail(TrackStep::Name, *problem);
    }
    outcome.fileName = fileName;
    outcome.path = policy.openFolder ? policy.openFolder->filePath(fileName) : pathIn(policy.folder, fileName);
    urlid = chosen->urlid;
    step = Step::Naming;
    emit job->named(outcome.path);
    if (!job->isRunning())
        return;  // aborted from named: it has ended
    // The check may answer here, or through TrackJob::decide, then or later: that answer comes
    // from the event loop, once this step is over.
    decide(check ? check(outcome.path) : NameDecision::Go);
}

// The track's path under its folder as the template makes it; the search row's singers, or
// without them the details' singer text as the one singer.
QString TrackJob::Private::templatedName(const QString& extension) const
{
    const rules::NameFields fields{
        .title = outcome.title,
        .singers = order.singers.isEmpty() ? QStringList{outcome.singer} : order.singers,
        .album = order.album,
        .library = rules::libraryLabel(order.key),
        .format = outcome.formatLabel,
        .ext = extension,
        .id = order.songId,
        .row = order.row >= 0 ? QString::number(order.row) : QString(),
        .query = order.query,
    };
    return rules::templatedPath(*policy.nameTemplate, fields, policy.singerSeparator).join(QLatin1Char('/'));
}

void TrackJob::Private::decide(NameDecision decision)
{
    // Also after an abort from named or the check: the job has ended.
    if (!job->isRunning() || decision == NameDecision::Wait)
        return;
    if (nameAnswer == NameDecision::Ahead)
        return decideAhead(decision);
    if (step != Step::Naming)
        return;
    const bool stops = policy.afterName == AfterName::Stop;
    // Stopping at its name, a track has nothing to fetch ahead: it waits for the final answer.
    if (stops && decision == NameDecision::Ahead)
        return;
    nameAnswer = decision;
    if (decision == NameDecision::Skip)
        return finish(TrackResult::Skipped);
    if (decision == NameDecision::Duplicate)
        return finish(TrackResult::Duplicate);
    if (stops)
        return finish(TrackResult::WouldSave);
    huoqu(urlid);  // Go, or Ahead
}

// The final answer to a track fetching ahead of it. Go: saved, now when its body is whole,
// else once it is. Skip or Duplicate end the track and discard what it fetched: its file was
// never named, so the earlier track of that name is not touched. While the worker works on the
// file its own end comes first, and ends the track by the answer.
void TrackJob::Private::decideAhead(NameDecision decision)
{
    if (decision == NameDecision::Ahead)
        return;
    nameAnswer = decision;
    if (step == Step::Tagging)
        return;
    if (decision == NameDecision::Go) {
        if (step == Step::Whole)
            commit();
        return;
    }
    if (fetch)
        fetch->abort();
    if (call)
        call->abort();
    finish(decision == NameDecision::Skip ? TrackResult::Skipped : TrackResult::Duplicate);
}

// The body is whole (and tagged when asked). Fetched ahead of its name's answer, it stays
// unnamed until the answer: the name may yet go to an earlier track.
void TrackJob::Private::whole()
{
    switch (nameAnswer) {
    case NameDecision::Ahead:
        step = Step::Whole;
        log(QStringLiteral("whole ahead of its name's answer: ") + outcome.path);
        return;
    case NameDecision::Skip:
        return finish(TrackResult::Skipped);
    case NameDecision::Duplicate:
        return finish(TrackResult::Duplicate);
    case NameDecision::Go:
    case NameDecision::Wait:
        return commit();
    }
}

// huoqu ("fetch"): asks the service for the media address of the chosen format, GET
// service_root + urlid (appended unchanged); media() reads the answer's url member.
void TrackJob::Private::huoqu(const QString& mediaPath)
{
    step = Step::Address;
    log(QStringLiteral("asking for the media address of ") + outcome.path);
    startCall(asReceived(service.service_root + mediaPath), std::nullopt, &Private::media);
}

void TrackJob::Private::media(const std::optional<QByteArray>& body, Failure failure)
{
    const Failure status = failure;  // with a body: its HTTP status when not a success
    const auto answer = readJson(body, failure);
    if (!answer)
        return fail(TrackStep::Address, failure);
    if (const Failure refused = refusal(*answer, status, QLatin1String("url")); refused.failed())
        return fail(TrackStep::Address, refused);
    const auto address = answers::readMediaAddress(*answer);
    if (!address)
        return fail(TrackStep::Address, {Failure::Kind::MemberMissing, 0, {}, QStringLiteral("url")});
    if (templated()) {
        // The track's folders are made now that it goes, each below the one before.
        const TrackSubfolder folder = openTrackSubfolder(*policy.openFolder, fileName);
        if (folder.failure.failed())
            return fail(TrackStep::Save, folder.failure);
        if (!file.openIn(folder.handle, folder.owned))
            return fail(TrackStep::Save, fileFailure(file.error()));
    } else if (!(policy.openFolder ? file.openIn(policy.openFolder->handle()) : file.open(policy.folder))) {
        return fail(TrackStep::Save, fileFailure(file.error()));
    }
    step = Step::Media;
    mediaAddress = asReceived(*address);
    log(QStringLiteral("fetching ") + loggedAddress(mediaAddress));
    if (policy.tags)
        tagging = std::make_unique<TaggedBody>(
            file, outcome.formatLabel,
            TrackTags{rules::tagText(outcome.title), {rules::tagText(outcome.singer)}, rules::tagText(order.album)});
    partial = std::make_unique<TrackPartial>(tagging ? static_cast<BodySink&>(*tagging) : file);
    // Fetching ahead of its name's answer, the track may yet lose the name to an earlier one,
    // which would keep its part under the same name: it keeps none.
    partials = nameAnswer == NameDecision::Ahead ? PartialUse::None : policy.partials;
    if (partials == PartialUse::None)
        return startFetch(false);
    partial->open(file.folder(), fileName.section(QLatin1Char('/'), -1), {order.key, order.songId, outcome.formatLabel},
                  partials == PartialUse::Continue ? TrackPartial::Use::Continue : TrackPartial::Use::StartOver);
    if (partial->kept() == 0)
        return startFetch(false);
    takeUpPartial();
}

// The bytes an earlier run kept go into the track as if served again, on the worker: a part
// may be large, and the event loop serves the other tracks meanwhile.
void TrackJob::Private::takeUpPartial()
{
    worker = std::jthread([this](std::stop_token stop) {
        const bool whole = partial->replay(stop);
        QMetaObject::invokeMethod(
            job, [this, whole] { replayed(whole); }, Qt::QueuedConnection);
    });
}

void TrackJob::Private::replayed(bool whole)
{
    if (worker.joinable())
        worker.join();
    if (job->state() == Job::State::Aborting)
        return finish(TrackResult::Aborted);
    if (whole)
        return startFetch(true);
    // What was kept could not be taken up: the body comes whole.
    log(QStringLiteral("the kept part could not be read back; starting over"));
    if (!partial->restart())
        return fail(TrackStep::Save, fileFailure(file.error()));
    startFetch(false);
}

void TrackJob::Private::startFetch(bool continuing)
{
    fetch = new MediaFetch(mediaAddress, service.noDataLimitMs, *partial);
    if (continuing) {
        const TrackPartial::Version& kept = partial->version();
        fetch->continueFrom({kept.header, kept.value}, kept.total);
        emit job->progress(partial->kept(), kept.total);
    }
    fetch->setRetryPolicy(service.retry);
    fetch->setRateLimit(service.rateLimit);
    // A body that could never be continued (no strong validator or no length) is not
    // written twice: its part goes at once.
    QObject::connect(fetch, &MediaFetch::versionNamed, job, [this] {
        if (!fetch->validator().exists() || fetch->total() <= 0)
            partial->remove();
    });
    QObject::connect(fetch, &MediaFetch::progress, job, &TrackJob::progress);
    QObject::connect(fetch, &MediaFetch::retrying, job, [this](RetryNote note) {
        note.step = TrackStep::Media;
        emit job->retrying(note);
    });
    job->runChild(fetch.data(), &MediaFetch::finished, [this](const Failure& failure) { save(failure); });
}

void TrackJob::Private::save(const Failure& failure)
{
    if (failure.failed()) {
        const bool fileFailed = file.error() != 0;
        return fail(fileFailed ? TrackStep::Save : TrackStep::Media, failure);
    }
    if (!tagging && !policy.duration && file.size() <= kLastStepsInPlaceBytes) {
        outcome.tagReason = QStringLiteral("tags were not asked for");
        return whole();
    }
    // The body is whole and still has no name, so the track appears tagged or not at all. The
    // last steps (the old tags cut, ours laid, then its playing time read from the result, and
    // the whole flushed to disk) run on a thread of their own, in pieces of bounded size: the
    // event loop stays free for the other tracks, and an abort stops them between pieces.
    step = Step::Tagging;
    if (tagging) {
        emit job->tagging();
        if (!job->isRunning())
            return;  // aborted from tagging: it has ended
    }
    const auto lastSteps = [this](const std::stop_token& stop) {
        const TagOutcome tags = tagging
            ? tagging->finish(stop)
            : TagOutcome{TagOutcome::Result::Untagged, QStringLiteral("tags were not asked for")};
        const bool kept = bodyKept(tags);
        const int seconds = policy.duration && kept ? durationOf(stop) : kUnknownSeconds;
        return std::pair{tags, seconds};
    };
    // Flushing a large file can take a long while; naming it afterwards takes none. A flush
    // that fails here is tried again, and said, when the file is named.
    const auto flushed = [this](const std::stop_token& stop, std::pair<TagOutcome, int> steps) {
        if (bodyKept(steps.first) && !stop.stop_requested())
            file.flush();
        return steps;
    };
    // A small body's last steps take less time than starting a thread: they are done on the
    // event loop, from its next turn, as a worker's answer would come (an abort or a delete
    // from the tagging signal is heard first).
    if (file.size() <= kLastStepsInPlaceBytes) {
        QMetaObject::invokeMethod(
            job,
            [this, lastSteps] {
                if (!job->isRunning())
                    return;  // aborted meanwhile: it has ended
                const auto [tags, seconds] = lastSteps({});
                tagged(tags, seconds);
            },
            Qt::QueuedConnection);
        return;
    }
    worker = std::jthread([this, lastSteps, flushed](std::stop_token stop) {
        // The pair is captured whole: clang before 16 cannot capture a structured binding.
        auto steps = flushed(stop, lastSteps(stop));
        QMetaObject::invokeMethod(
            job, [this, steps] { tagged(steps.first, steps.second); }, Qt::QueuedConnection);
    });
}

// The playing time of the track as it will be kept, read back from its file; a stop makes
// every read fail, so the walk ends at once.
int TrackJob::Private::durationOf(const std::stop_token& stop)
{
    return audioSeconds(
        [this, &stop](qint64 offset, char* data, qint64 length) {
            return !stop.stop_requested() && file.readAt(offset, data, length);
        },
        file.size());
}

void TrackJob::Private::tagged(const TagOutcome& tags, int seconds)
{
    if (worker.joinable())
        worker.join();
    if (job->state() == Job::State::Aborting || tags.result == TagOutcome::Result::Stopped)
        return finish(TrackResult::Aborted);
    if (tags.result == TagOutcome::Result::Failed)
        return fail(TrackStep::Save, fileFailure(file.error()));
    outcome.tagged = tags.result == TagOutcome::Result::Tagged;
    outcome.tagReason = tags.reason;
    outcome.durationSeconds = seconds;
    if (!outcome.tagged && tagging)
        log(QStringLiteral("saving untagged: ") + tags.reason);
    whole();
}

void TrackJob::Private::commit()
{
    // A track fetched ahead of its name kept no part of its own; one an earlier run left at
    // the name is stale once the track is saved.
    if (partials == PartialUse::None && policy.partials != PartialUse::None)
        partial->open(file.folder(), fileName.section(QLatin1Char('/'), -1),
                      {order.key, order.songId, outcome.formatLabel}, TrackPartial::Use::StartOver);
    // The part goes first: naming the file closes a folder of the track's own, which the
    // part's name is removed from.
    settlePartial(TrackResult::Saved);
    const qint64 bytes = file.size();
    if (!file.commit(fileName.section(QLatin1Char('/'), -1)))
        return fail(TrackStep::Save, file.inUse() ? Failure{Failure::Kind::FileInUse} : fileFailure(file.error()));
    outcome.bytes = bytes;
    finish(TrackResult::Saved);
}

void TrackJob::Private::fail(TrackStep failedStep, const Failure& failure)
{
    outcome.step = failedStep;
    outcome.failure = failure;
    log(QStringLiteral("failed at %1: %2").arg(QLatin1String(stepKeyword(failedStep)), describe(failure)));
    finish(TrackResult::Failed);
}

void TrackJob::Private::finish(TrackResult result)
{
    if (!job->mayEnd())
        return;
    outcome.result = result;
    if (result == TrackResult::Aborted)
        outcome.failure = {Failure::Kind::Aborted};
    settlePartial(result);
    if (result != TrackResult::Failed)
        log(QStringLiteral("%1: %2 (%3 bytes)")
                .arg(QLatin1String(resultName(result)), outcome.path)
                .arg(outcome.bytes));
    file.discard();
    job->finish(outcome);
}

// A track stopped, or whose transfer failed after bytes arrived, keeps its raw body for the
// next run, with the version the fetch was taking; a saved one, or one that failed at another
// step, leaves none.
void TrackJob::Private::settlePartial(TrackResult result)
{
    if (!partial)
        return;
    const bool resumable =
        result == TrackResult::Aborted || (result == TrackResult::Failed && outcome.step == TrackStep::Media);
    if (!resumable) {
        partial->remove();
    } else if (fetch) {
        partial->keep({fetch->validator().header, fetch->validator().value, fetch->total()});
    } else {
        partial->keep(partial->version());  // stopped while it was being taken up
    }
    partial.reset();
}

TrackJob::TrackJob(const Service& service, TrackOrder order, NameCheck check, QObject* parent)
    : JobWith(parent), d(new Private(this, service, std::move(order), std::move(check)))
{
}

// The running exchange goes first: a media fetch writes into d's file, which must outlive
// it. The worker is joined with d.
TrackJob::~TrackJob()
{
    delete d->call.data();
    delete d->fetch.data();
}

QString TrackJob::fileName() const
{
    return d->outcome.fileName;
}

void TrackJob::doStart()
{
    d->details();
}

void TrackJob::decide(NameDecision decision)
{
    QMetaObject::invokeMethod(
        this, [this, decision] { d->decide(decision); }, Qt::QueuedConnection);
}

void TrackJob::doAbort()
{
    using Step = Private::Step;
    switch (d->step) {
    case Step::Details:
    case Step::Naming:
        d->outcome.step = TrackStep::Details;
        break;
    case Step::Address:
        d->outcome.step = TrackStep::Address;
        break;
    case Step::Media:
        // A kept part being taken up stops at its next piece, and its answer ends the job.
        d->outcome.step = TrackStep::Media;
        if (d->worker.joinable()) {
            d->worker.request_stop();
            return;
        }
        break;
    case Step::Whole:
        // Whole and still unnamed: its file is discarded like any unfinished one.
        d->outcome.step = TrackStep::Save;
        return d->finish(TrackResult::Aborted);
    case Step::Tagging:
        // The worker stops at its next piece and its answer ends the job, which discards the
        // file; aborted from tagging, before the worker started, the job ends here.
        d->outcome.step = TrackStep::Save;
        if (d->worker.joinable()) {
            d->worker.request_stop();
            return;
        }
        break;
    }
    // The running exchange stops; its own finished(Aborted) is not waited for. Ending
    // discards the file: nothing is left behind.
    abortChildren();
    d->finish(TrackResult::Aborted);
}

void TrackJob::emitResult()
{
    emit finished(outcome());
}

struct SearchJob::Private {
    const Service service;
    const QString key;
    const QString query;
    QPointer<ServiceCall> call;  // a child of the job, gone once it has finished
};

SearchJob::SearchJob(const Service& service, QString key, QString query, QObject* parent)
    : JobWith(parent), d(new Private{service, std::move(key), std::move(query), {}})
{
}

SearchJob::~SearchJob() = default;

void SearchJob::doStart()
{
    const QUrl url = asReceived(d->service.service_root + QStringLiteral("api.php?search=") + d->key);
    d->call = new ServiceCall(d->service, url, searchForm(d->query));
    connect(d->call, &ServiceCall::retrying, this, [this](RetryNote note) {
        note.step = TrackStep::Search;
        emit retrying(note);
    });
    runChild(d->call.data(), &ServiceCall::finished, [this](const std::optional<QByteArray>& body, Failure failure) {
        const Failure status = failure;  // with a body: its HTTP status when not a success
        std::optional<QJsonDocument> answer = readJson(body, failure);
        if (answer)
            answer = answers::searchAnswerKept(*answer);  // the whole document goes here
        // And the body with the call that holds it, now rather than from the event loop: the
        // answers of other searches may be read before that.
        delete d->call;
        if (!answer)
            qCDebug(lcExchange).noquote() << "the search failed:" << describe(failure);
        finish({answer, answer ? refusal(*answer, status, QLatin1String("song_list")) : failure});
    });
}

void SearchJob::doAbort()
{
    abortChildren();
    finish({std::nullopt, {Failure::Kind::Aborted}});
}

void SearchJob::emitResult()
{
    emit finished(outcome().answer, outcome().failure);
}

}  // namespace service
