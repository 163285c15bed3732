// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <utility>

namespace service {

// The contract every asynchronous piece of the core keeps (ServiceCall, MediaFetch, TrackJob,
// SearchJob), held here once:
// - start() begins the work, once; it never ends the job by itself: an end the job reaches
//   there, or anywhere else, is delivered from the event loop.
// - The job ends exactly once, also after abort(): its finished signal (each piece has its
//   own, typed by what it brings) is emitted once, always from the event loop, never from
//   inside start(), abort(), an answer the job was given, or one of its own steps.
// - abort() stops the work at once; finished with the piece's Aborted outcome follows from the
//   event loop. Before start(), while aborting, or once the job has ended it does nothing
//   (also from the job's own finished).
// - After finished the job deletes itself (deleteLater): a caller never deletes a job. A
//   handler of finished may still delete it there, and a parent job may delete its children
//   (runChild) at any time, which stops them without finished. setAutoDelete(false), before the job
//   ends, keeps it for an owner that holds it (a test, a unique_ptr). Deleting a job that has
//   not ended stops it without finished.
class Job : public QObject {
    Q_OBJECT
public:
    enum class State {
        Ready,     // not started
        Running,   // started; its work goes on
        Aborting,  // abort() was called; the work stops and the end follows
        Ended,     // its outcome is kept; finished is emitted, or on its way
    };

    explicit Job(QObject* parent = nullptr);
    ~Job() override;

    void start();
    void abort();

    State state() const { return state_; }
    bool isRunning() const { return state_ == State::Running; }
    void setAutoDelete(bool autoDelete) { autoDelete_ = autoDelete; }
    bool autoDelete() const { return autoDelete_; }

protected:
    // The job's first step; any end it reaches goes through end().
    virtual void doStart() = 0;
    // Stops the work; the job then ends with its Aborted outcome through end(), at once or
    // once its work has stopped.
    virtual void doAbort() = 0;
    // Emits the piece's finished with its kept outcome; called once, from the event loop.
    virtual void emitResult() = 0;

    // Runs child as one step of this job: it becomes this job's QObject child (deleted with
    // it, or by itself once it has ended), and its end reaches onEnd only while this job still
    // runs: an aborted job has ended already and hears nothing more.
    template <typename Child, typename... Args, typename Handler>
    Child* runChild(Child* child, void (Child::*finished)(Args...), Handler onEnd)
    {
        child->setParent(this);
        connect(child, finished, this, [this, onEnd = std::move(onEnd)](Args... args) {
            if (isRunning())
                onEnd(args...);
        });
        child->start();
        return child;
    }
    // Aborts every child job still running; their ends are not waited for.
    void abortChildren();

    // True while the job may still end: started and not ended yet.
    bool mayEnd() const { return state_ == State::Running || state_ == State::Aborting; }
    // Marks the job ended and queues its finished. The subclass keeps its outcome first, and
    // only while mayEnd(). Returns false when the job may not end (not started, or ended).
    bool end();

private:
    void deliver();

    State state_ = State::Ready;
    bool autoDelete_ = true;
};

// A job whose finished brings one Outcome: finish() keeps it and ends the job, once.
template <typename Outcome>
class JobWith : public Job {
public:
    using Job::Job;

protected:
    // Ends the job with outcome; when it has ended already, the first outcome stays.
    bool finish(Outcome outcome)
    {
        if (!mayEnd())
            return false;
        outcome_ = std::move(outcome);
        return end();
    }
    const Outcome& outcome() const { return outcome_; }

private:
    Outcome outcome_{};
};

}  // namespace service
