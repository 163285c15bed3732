// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QSignalSpy>
#include <QVariant>

// Starts job (a SearchJob, TrackJob, ServiceCall or MediaFetch, held by the caller: it does
// not delete itself) and waits, handling events, until its finished; returns what finished
// carried, or nothing when it did not come within timeoutMs.
template <typename Job, typename Finished>
QList<QVariant> runToFinished(Job& job, Finished finished, int timeoutMs = 60'000)
{
    QSignalSpy spy(&job, finished);
    job.setAutoDelete(false);
    job.start();
    if (spy.isEmpty() && !spy.wait(timeoutMs))
        return {};
    return spy.first();
}
