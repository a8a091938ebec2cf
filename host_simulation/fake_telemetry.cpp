/*
 * Keeps a copy of each telemetry notification under one mutex and answers the status last given to
 * SetResult, which is 0 until then; ForgetRecords drops the copies but keeps that status.
 */
#include "host_simulation/fake_telemetry.h"

uint32_t FakeTelemetry::SendFilteredNotification(const Telemetry::FilteredNotification& notification)
{
    std::lock_guard<std::mutex> lock(mutex_);
    notifications_.push_back(notification);
    return result_;
}

void FakeTelemetry::SetResult(uint32_t result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = result;
}

void FakeTelemetry::ForgetRecords()
{
    std::lock_guard<std::mutex> lock(mutex_);
    notifications_.clear();
}

std::vector<Telemetry::FilteredNotification> FakeTelemetry::Notifications() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return notifications_;
}
