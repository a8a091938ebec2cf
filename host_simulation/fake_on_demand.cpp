/*
 * Keeps tasks in a map keyed by the four words of their id and results in a map keyed by sid and
 * id, all under one mutex. Each plug-in call is recorded before any forced result or store check,
 * so failed calls appear in the records too. The recorded calls copy the sid into a std::wstring.
 * Task state events are built on the event thread and handed to every subscriber while the caller
 * waits.
 */
#include "host_simulation/fake_on_demand.h"

using qv::cvsdk::FileScan::IOnDemand;

namespace {

// Fills the per-object-type summaries through the map interface only, as a scanner in another
// module would: one summary per object type named by the threats, counting threats and statuses.
void Summarise(const std::vector<IOnDemand::Threat>& threats,
               qv::IMap<IOnDemand::Threat::ObjectType, IOnDemand::ScanSummary::ObjectSummary>& summaries)
{
    for (const IOnDemand::Threat& threat : threats)
    {
        for (IOnDemand::Threat::ObjectType type : threat.objectTypes)
        {
            // A type seen for the first time gets a default summary, which is then looked up again
            // to count into it.
            IOnDemand::ScanSummary::ObjectSummary* summary = summaries.Find(type);
            if (summary == nullptr)
            {
                summaries.Insert(type, IOnDemand::ScanSummary::ObjectSummary());
                summary = summaries.Find(type);
            }
            // Example: threats {types A, B; status S} and {types A; status S} give A counter1 2
            // with S at 2, and B counter1 1 with S at 1. A threat naming no type counts nowhere,
            // and one naming a type twice counts twice there.
            ++summary->counter1;
            uint64_t* perStatus = summary->statusCounts.Find(threat.status);
            if (perStatus != nullptr)
                ++*perStatus;
            else
                summary->statusCounts.Insert(threat.status, 1);
        }
    }
}

} // namespace

uint32_t FakeOnDemand::GetTask(qv::WString& sid, const InterfaceId& taskId, TaskRecord& record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lookups_.push_back(TaskCall{sid.c_str(), taskId});
    const auto it = tasks_.find(KeyOf(taskId));
    // On a miss the record argument is left as it was.
    if (it == tasks_.end())
        return kTaskNotFound;
    record = it->second;
    return 0;
}

uint32_t FakeOnDemand::CreateTask(const TaskRecord& record, uint32_t flags)
{
    std::lock_guard<std::mutex> lock(mutex_);
    creates_.push_back(CreateCall{record, flags});
    // A forced result wins before the store is touched.
    if (createResult_ != 0)
        return createResult_;
    // A duplicate id keeps the first record and answers kTaskExists, whereas AddTask overwrites.
    if (!tasks_.emplace(KeyOf(record.id), record).second)
        return kTaskExists;
    return 0;
}

uint32_t FakeOnDemand::DeleteTask(qv::WString& sid, const InterfaceId& taskId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    deletes_.push_back(TaskCall{sid.c_str(), taskId});
    return tasks_.erase(KeyOf(taskId)) != 0 ? 0 : kTaskNotFound;
}

uint32_t FakeOnDemand::GetTaskResults(const qv::WString& sid, const TaskReference& task, ScanSummary& summary)
{
    std::lock_guard<std::mutex> lock(mutex_);
    resultQueries_.push_back(TaskCall{sid.c_str(), task.id});
    if (resultsFailure_ != 0)
        return resultsFailure_;
    // Looked up by both sid and id, so the same task id under another sid has no results.
    const auto it = results_.find(std::make_pair(std::wstring(sid.c_str()), KeyOf(task.id)));
    if (it != results_.end())
    {
        summary.threats = it->second;
        // Summaries are added to whatever the caller's summary already holds. With no results set,
        // the summary is left unchanged and the answer is still 0.
        Summarise(summary.threats, summary.objectSummaries);
    }
    return 0;
}

uint32_t FakeOnDemand::StartTask(qv::WString& sid, const InterfaceId& taskId, uint32_t processId,
                                 uint32_t reserved1, uint32_t startFlags, uint32_t reserved2)
{
    std::lock_guard<std::mutex> lock(mutex_);
    starts_.push_back(StartCall{sid.c_str(), taskId, processId, reserved1, startFlags, reserved2});
    if (startResult_ != 0)
        return startResult_;
    // Only the id is checked against the store; the sid is recorded but not compared.
    return tasks_.count(KeyOf(taskId)) != 0 ? 0 : kTaskNotFound;
}

void FakeOnDemand::AddTask(const TaskRecord& record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.insert_or_assign(KeyOf(record.id), record);
}

bool FakeOnDemand::HasTask(const InterfaceId& id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.count(KeyOf(id)) != 0;
}

std::optional<IOnDemand::TaskRecord> FakeOnDemand::Task(const InterfaceId& id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = tasks_.find(KeyOf(id));
    if (it == tasks_.end())
        return std::nullopt;
    return it->second;
}

void FakeOnDemand::SetResults(const TaskReference& task, std::vector<Threat> threats)
{
    std::lock_guard<std::mutex> lock(mutex_);
    results_[std::make_pair(std::wstring(task.sid.c_str()), KeyOf(task.id))] = std::move(threats);
}

void FakeOnDemand::SetResultsFailure(uint32_t result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    resultsFailure_ = result;
}

void FakeOnDemand::SetCreateResult(uint32_t result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    createResult_ = result;
}

void FakeOnDemand::SetStartResult(uint32_t result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    startResult_ = result;
}

bool FakeOnDemand::DeliverState(const TaskReference& task, uint32_t running, std::optional<TaskCompletion> completion)
{
    // The lambda is mutable and owns its copy of the completion, so the pointer given to the sinks
    // stays valid for the whole ForEach but not after it.
    return thread_.RunAndWait([this, task, running, completion]() mutable {
        TaskState state;
        state.running = running;
        state.completion = completion ? &*completion : nullptr;
        sinks_.ForEach([&](ITaskEvents* sink) { sink->OnTaskStateChanged(task, state); });
    });
}

bool FakeOnDemand::ReportTaskRunning(const TaskReference& task) { return DeliverState(task, 1, std::nullopt); }

bool FakeOnDemand::FinishTask(const TaskReference& task, const TaskEnd& end)
{
    // Results are set before the event, so a sink that queries them while handling it already sees
    // the new threats.
    SetResults(task, end.threats);
    // Removal also comes first, so a look-up during the event misses the task.
    if (end.removeTask)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.erase(KeyOf(task.id));
    }
    std::optional<TaskCompletion> completion;
    if (end.withCompletion)
    {
        completion.emplace();
        completion->runStatus = end.runStatus;
        completion->scanLogPath = end.scanLogPath.c_str();
    }
    return DeliverState(task, 0, std::move(completion));
}

void FakeOnDemand::ForgetRecords()
{
    // Tasks, results and forced results stay; only the call lists and the sink list's records go.
    std::lock_guard<std::mutex> lock(mutex_);
    lookups_.clear();
    creates_.clear();
    deletes_.clear();
    starts_.clear();
    resultQueries_.clear();
    sinks_.ForgetRecords();
}

std::vector<FakeOnDemand::TaskCall> FakeOnDemand::Lookups() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lookups_;
}

std::vector<FakeOnDemand::CreateCall> FakeOnDemand::Creates() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return creates_;
}

std::vector<FakeOnDemand::TaskCall> FakeOnDemand::Deletes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return deletes_;
}

std::vector<FakeOnDemand::StartCall> FakeOnDemand::Starts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return starts_;
}

std::vector<FakeOnDemand::TaskCall> FakeOnDemand::ResultQueries() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return resultQueries_;
}
