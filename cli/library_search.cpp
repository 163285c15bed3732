// SPDX-License-Identifier: MIT
#include "library_search.h"

#include <algorithm>

#include "core/track_job.h"

namespace cli {

// Runs one query against several libraries at once and gathers the answers in the order of the
// keys, whichever comes in first. start connects the jobs, then starts them; a finished job fills
// its own slot of found_ and lowers pending_, and the last one hands the list to onDone.
// searchRows and everySearchFailed read such a list afterwards.
LibrarySearches::~LibrarySearches() = default;

void LibrarySearches::start(const service::Service& service, const QStringList& keys, const QString& query,
                            QObject* scope)
{
    // Set before a job can finish, so the count cannot reach 0 early. With no keys it stays 0 and
    // onDone is not called.
    pending_ = int(keys.size());
    for (const QString& key : keys) {
        found_.append({key, {}});
        auto& job = jobs_.emplace_back(std::make_unique<service::SearchJob>(service, key, query));
        job->setAutoDelete(false);  // held here
        QObject::connect(job.get(), &service::SearchJob::retrying, scope, [this, key](const service::RetryNote& note) {
            if (onRetrying)
                onRetrying(key, note);
        });
        // An index rather than a reference, since later appends may move the elements.
        const qsizetype at = found_.size() - 1;
        QObject::connect(job.get(), &service::SearchJob::finished, scope,
                         [this, at](const std::optional<QJsonDocument>& answer, const service::Failure& why) {
                             found_[at].found = service::searchFound(answer, why);
                             if (--pending_ == 0 && onDone)
                                 onDone(found_);
                         });
    }
    for (const auto& job : jobs_)
        job->start();
}

void LibrarySearches::abort()
{
    for (const auto& job : jobs_)
        job->abort();
}

QList<SearchRow> searchRows(const QList<LibraryFound>& found)
{
    QList<SearchRow> rows;
    for (const LibraryFound& library : found) {
        for (const answers::SearchSong& song : library.found.songs)
            rows.append({library.key, song});
    }
    return rows;
}

bool everySearchFailed(const QList<LibraryFound>& found)
{
    // Also true of an empty list.
    return std::all_of(found.begin(), found.end(),
                       [](const LibraryFound& library) { return library.found.failure.failed(); });
}

}  // namespace cli
