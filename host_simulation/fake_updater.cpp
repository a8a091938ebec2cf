/*
 * Keeps subscribers in a SinkList and records the filter of each Subscribe and Unsubscribe call
 * under its own mutex before forwarding the call to the list. Deliveries run the sink calls on the
 * EventThread through RunAndWait and pass its boolean back.
 */
#include "host_simulation/fake_updater.h"

#include <memory>

using qv::cvsdk::Update::IUpdate;

uint32_t FakeUpdater::Subscribe(IEvents* sink, uint32_t reserved1, uint32_t reserved2, const std::string& filter)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The filter is recorded before the list is asked, so it is kept whatever the subscription
        // answers.
        filters_.push_back(filter);
    }
    return sinks_.Subscribe(sink, reserved1, reserved2);
}

uint32_t FakeUpdater::Unsubscribe(IEvents* sink, uint32_t reserved1, uint32_t reserved2, const std::string& filter)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        filters_.push_back(filter);
    }
    return sinks_.Unsubscribe(sink, reserved1, reserved2);
}

bool FakeUpdater::DeliverComponentUpdated(const wchar_t* component)
{
    // The record is built on the calling thread and captured by value, so the task does not refer
    // to the caller's stack.
    IUpdate::UpdateRecord record;
    // A null component leaves the record's component as default-constructed.
    if (component != nullptr)
        record.component = component;
    return thread_.RunAndWait([this, record] {
        sinks_.ForEach([&](IEvents* sink) { sink->OnComponentUpdated(record, 0); });
    });
}

bool FakeUpdater::DeliverOtherEvents(std::vector<uint32_t>& answers)
{
    // The task shares ownership of the answers, so its vector stays valid if the task is still
    // running when RunAndWait returns.
    auto collected = std::make_shared<std::vector<uint32_t>>();
    const bool delivered = thread_.RunAndWait([this, collected] {
        std::vector<uint32_t>& answers = *collected;
        sinks_.ForEach([&](IEvents* sink) {
            answers.push_back(sink->OnUpdateEvent0(0, 0));
            answers.push_back(sink->OnUpdateEvent1(0));
            answers.push_back(sink->OnUpdateEvent2(0, 0));
            answers.push_back(sink->OnUpdateEvent3(0, 0));
            answers.push_back(sink->OnUpdateEvent4(0));
            answers.push_back(sink->OnUpdateEvent5(0, 0));
            answers.push_back(sink->OnUpdateEvent6(0, 0, 0));
            answers.push_back(sink->OnUpdateEvent8(0));
            answers.push_back(sink->OnUpdateEvent9(0));
            answers.push_back(sink->OnUpdateEvent10(0));
            answers.push_back(sink->OnUpdateEvent11());
            answers.push_back(sink->OnUpdateEvent12(0));
            answers.push_back(sink->OnUpdateEvent13(0, 0));
            answers.push_back(sink->OnUpdateEvent14(0, 0));
            answers.push_back(sink->OnUpdateEvent15(0));
        });
    });
    // Each sink adds 15 answers in slot order, so two subscribers give 30; after a failed delivery
    // the caller gets an empty vector instead of a partial one.
    answers = delivered ? *collected : std::vector<uint32_t>();
    return delivered;
}

void FakeUpdater::ForgetRecords()
{
    std::lock_guard<std::mutex> lock(mutex_);
    filters_.clear();
    // The sink list's own records are cleared along with the filters.
    sinks_.ForgetRecords();
}

std::vector<std::string> FakeUpdater::Filters() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return filters_;
}
