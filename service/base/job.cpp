// SPDX-License-Identifier: MIT
#include "base/job.h"

#include <QPointer>

namespace service {

Job::Job(QObject* parent) : QObject(parent) { }

Job::~Job() = default;

void Job::start()
{
    if (state_ != State::Ready)
        return;
    state_ = State::Running;
    doStart();
}

void Job::abort()
{
    if (state_ != State::Running)
        return;
    state_ = State::Aborting;
    doAbort();
}

bool Job::end()
{
    if (!mayEnd())
        return false;
    state_ = State::Ended;
    // Delivered from the event loop, whatever called this: a job never ends inside a call
    // made to it, nor inside one of its own steps. A job deleted meanwhile takes it along.
    QMetaObject::invokeMethod(this, &Job::deliver, Qt::QueuedConnection);
    return true;
}

void Job::abortChildren()
{
    for (Job* child : findChildren<Job*>(Qt::FindDirectChildrenOnly))
        child->abort();
}

void Job::deliver()
{
    Q_ASSERT(state_ == State::Ended);  // queued by end(), which a job passes once
    const QPointer<Job> self(this);
    emitResult();  // a handler may delete the job here
    if (self && autoDelete_)
        deleteLater();
}

}  // namespace service
