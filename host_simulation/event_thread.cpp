/*
 * Runs posted jobs one at a time, in order, on a dedicated thread. The constructor waits until
 * that thread reports its id. Post queues a job, and RunAndWait queues one and waits for it for up
 * to kFakeDeliveryTimeout. On destruction the loop finishes the jobs already queued before it
 * exits. If it has not exited within the timeout, the thread is detached instead of joined.
 */
#include "host_simulation/event_thread.h"

#include <future>
#include <memory>

#include "host_simulation/delivery_timeout.h"

EventThread::EventThread()
{
    std::promise<DWORD> started;
    std::future<DWORD> id = started.get_future();
    thread_ = std::thread([this, &started] {
        started.set_value(GetCurrentThreadId());
        Loop();
    });
    // Blocks until the thread has started, so threadId_ is set when the constructor returns.
    threadId_ = id.get();
}

EventThread::~EventThread()
{
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    if (exited_.wait_for(lock, kFakeDeliveryTimeout, [this] { return exitedLoop_; }))
    {
        lock.unlock();
        thread_.join();
    }
    else
    {
        // The loop did not exit in time, for example because a job hung, so the thread is left
        // running.
        thread_.detach();
    }
}

void EventThread::Post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

bool EventThread::RunAndWait(std::function<void()> job)
{
    struct Completion
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    // The completion is shared, so a job that finishes after a timed-out wait still has valid
    // state to mark.
    auto completion = std::make_shared<Completion>();
    Post([completion, job = std::move(job)] {
        job();
        std::lock_guard<std::mutex> lock(completion->mutex);
        completion->finished = true;
        completion->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(completion->mutex);
    return completion->done.wait_for(lock, kFakeDeliveryTimeout, [&] { return completion->finished; });
}

void EventThread::Loop()
{
    for (;;)
    {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // The loop exits only when the queue is empty, so jobs posted before the stop still
            // run.
            if (jobs_.empty())
            {
                exitedLoop_ = true;
                exited_.notify_all();
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}
