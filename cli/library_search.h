// SPDX-License-Identifier: MIT
#pragma once

#include "search_table.h"
#include "base/retry.h"
#include "client/headers.h"
#include "core/search_answer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace service {
class SearchJob;
}

namespace cli {

// What one library's search came to.
struct LibraryFound {
    QString key;
    service::SearchFound found;
};

// The searches of search and get -n (and get's question): one SearchJob a library, all at
// once, each under the service's retry rules; done follows once every one has answered, in
// the libraries' order.
class LibrarySearches {
public:
    LibrarySearches() = default;
    ~LibrarySearches();
    LibrarySearches(const LibrarySearches&) = delete;
    LibrarySearches& operator=(const LibrarySearches&) = delete;

    void start(const service::Service& service, const QStringList& keys, const QString& query, QObject* scope);
    void abort();  // each search still running ends Aborted; done follows
    bool running() const { return pending_ > 0; }

    std::function<void(const QString& key, const service::RetryNote& note)> onRetrying;
    std::function<void(const QList<LibraryFound>& found)> onDone;

private:
    std::vector<std::unique_ptr<service::SearchJob>> jobs_;
    QList<LibraryFound> found_;
    int pending_ = 0;
};

// The rows of one table: each library's songs in the service's order, the libraries in theirs.
QList<SearchRow> searchRows(const QList<LibraryFound>& found);

// Every library's search failed (nothing can be listed or fetched).
bool everySearchFailed(const QList<LibraryFound>& found);

}  // namespace cli
