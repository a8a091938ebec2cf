/*
 * Keeps JSON values per node and per path in memory and hands out accessors. A reader copies one
 * node when it is opened, and a writer starts empty and gathers pending values. Each accessor
 * reports its calls and its release to the store through Called and Released, and reads the fault
 * switches through Faults, so every store method takes the one mutex itself. Commit moves a
 * writer's values into the node and then saves all nodes to the backing file. It writes a
 * temporary file first and renames it over the target.
 */
#include "host_simulation/fake_settings_store.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <json/reader.h>
#include <json/writer.h>

#include "sdk/utf8.h"

namespace {

// A null text becomes an empty name, so a null node or path is still looked up, recorded and
// stored under that name.
std::wstring TextOf(const wchar_t* text) { return text != nullptr ? text : L""; }

// One node's values: a snapshot to read from, or the pending values of a writer.
class FakeSettingsAccessor final : public ISettingsAccessor
{
public:
    using Node = std::map<std::wstring, Json::Value>;

    // Whether this is a reader or a writer is fixed here; values is a copy of the node for a
    // reader and an empty map for a writer.
    FakeSettingsAccessor(FakeSettingsStore& store, bool writer, Node values)
        : store_(store), writer_(writer), values_(std::move(values))
    {
    }

    // The call is recorded and the store's live counts are updated before delete this, because
    // store_ cannot be reached afterwards; the answer is always 0.
    uint32_t Release() override
    {
        store_.Called(L"Release");
        store_.Released(writer_);
        delete this;
        return 0;
    }

    // Only failed writes through this accessor are counted; failed reads add nothing.
    uint32_t ErrorCount() override
    {
        store_.Called(L"ErrorCount");
        return errors_;
    }

    // value is overwritten only on success; on a miss or with the reads fault it keeps what the
    // caller passed in.
    bool ReadJson(const wchar_t* path, Json::Value& value, uint32_t) override
    {
        store_.Called(L"ReadJson " + TextOf(path));
        const Json::Value* stored = Find(path);
        if (stored == nullptr)
            return false;
        value = *stored;
        return true;
    }

    // A stored value of another JSON type answers false like a missing one.
    bool ReadBool(const wchar_t* path, bool& value, uint32_t) override
    {
        store_.Called(L"ReadBool " + TextOf(path));
        const Json::Value* stored = Find(path);
        if (stored == nullptr || !stored->isBool())
            return false;
        value = stored->asBool();
        return true;
    }

    bool WriteJson(const wchar_t* path, const Json::Value& value) override
    {
        store_.Called(L"WriteJson " + TextOf(path));
        return Write(path, value);
    }
    bool WriteBool(const wchar_t* path, bool value) override
    {
        store_.Called(L"WriteBool " + TextOf(path));
        return Write(path, Json::Value(value));
    }

    bool IsWriter() const noexcept { return writer_; }
    // A committed writer is spent: its values move into the store instead of being copied, as
    // a store that owns what it was given would do (a status document can hold 10001 items).
    Node TakeValues() { return std::move(values_); }

private:
    // The reads fault is checked on every lookup, so turning it on also affects accessors that are
    // already open.
    const Json::Value* Find(const wchar_t* path) const
    {
        if (store_.Faults().reads)
            return nullptr;
        const auto it = values_.find(TextOf(path));
        return it != values_.end() ? &it->second : nullptr;
    }

    // A reader always fails here, as do the writes fault and any path in failingPaths; each
    // failure adds one to errors_, so two failing writes make ErrorCount answer 2.
    bool Write(const wchar_t* path, const Json::Value& value)
    {
        const SettingsFaults faults = store_.Faults();
        if (!writer_ || faults.writes || faults.failingPaths.count(TextOf(path)) != 0)
        {
            ++errors_;
            return false;
        }
        // A later write to the same path replaces the earlier pending value.
        values_[TextOf(path)] = value;
        return true;
    }

    FakeSettingsStore& store_;
    const bool writer_;
    Node values_;
    uint32_t errors_ = 0;
};

} // namespace

FakeSettingsStore::FakeSettingsStore(std::wstring backingFile) : backingFile_(std::move(backingFile)) { Load(); }

FakeSettingsStore::~FakeSettingsStore() = default;

// The open is counted even when the fault makes it answer null, but only an accessor that is
// actually handed out counts as live.
ISettingsAccessor* FakeSettingsStore::OpenForReading(const wchar_t* node, uint32_t)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Record(L"OpenForReading");
    ++readOpens_;
    if (faults_.openForReading)
        return nullptr;
    ++liveAccessors_;
    const auto it = nodes_.find(TextOf(node));
    // The reader gets a copy, so commits made after it was opened do not show in it; an unknown
    // node gives an empty reader and does not create the node.
    return new FakeSettingsAccessor(*this, false, it != nodes_.end() ? it->second : Node());
}

ISettingsAccessor* FakeSettingsStore::CreateWriter()
{
    std::lock_guard<std::mutex> lock(mutex_);
    Record(L"CreateWriter");
    ++writersCreated_;
    if (faults_.createWriter)
        return nullptr;
    ++liveAccessors_;
    // liveWriters_ rises here and falls in Released; if two writers are open before either is
    // released, the peak stays 2 after both are gone.
    mostLiveWriters_ = std::max(mostLiveWriters_, ++liveWriters_);
    return new FakeSettingsAccessor(*this, true, Node());
}

// Commit neither releases nor deletes the writer; the caller still owns it and releases it
// afterwards.
bool FakeSettingsStore::Commit(ISettingsAccessor* writer, const wchar_t* node, uint32_t flags, uint32_t mode)
{
    std::unique_lock<std::mutex> lock(mutex_);
    Record(L"Commit");
    ++commitsWaiting_;
    // wait drops the mutex while commits are held, so other store calls and HoldCommits(false) can
    // run; commitsWaiting_ shows how many commits are parked.
    commitsReleased_.wait(lock, [this] { return !holdCommits_; });
    --commitsWaiting_;
    // A null writer, a reader, or an accessor of another type fails the commit, and so does the
    // commit fault.
    auto* accessor = dynamic_cast<FakeSettingsAccessor*>(writer);
    const bool succeeded = accessor != nullptr && accessor->IsWriter() && !faults_.commit;
    // Failed commits are recorded as well, with succeeded false, and they change no stored value.
    commits_.push_back(CommitCall{TextOf(node), flags, mode, succeeded});
    if (!succeeded)
        return false;
    // A successful commit creates the node if it is new, even when the writer holds no values.
    Node& stored = nodes_[TextOf(node)];
    if (replaceOnCommit_)
        stored.clear();
    // When merging, paths the writer did not write keep their stored values; written paths take
    // the writer's values.
    for (auto& value : accessor->TakeValues())
        stored[value.first] = std::move(value.second);
    // Saving happens with the lock held, so two commits cannot interleave their file writes.
    Save();
    return true;
}

void FakeSettingsStore::SetReplaceOnCommit(bool replace)
{
    std::lock_guard<std::mutex> lock(mutex_);
    replaceOnCommit_ = replace;
}

void FakeSettingsStore::HoldCommits(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        holdCommits_ = hold;
    }
    // Waiters are woken after the lock is dropped; every parked commit wakes, and they then finish
    // one at a time.
    commitsReleased_.notify_all();
}

int FakeSettingsStore::CommitsWaiting() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return commitsWaiting_;
}

std::vector<std::wstring> FakeSettingsStore::Calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

int FakeSettingsStore::MostLiveWriters() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return mostLiveWriters_;
}

void FakeSettingsStore::RecordCalls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    recordCalls_ = true;
}

void FakeSettingsStore::Called(const std::wstring& call)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Record(call);
}

void FakeSettingsStore::Record(const std::wstring& call)
{
    if (recordCalls_)
        calls_.push_back(call);
}

void FakeSettingsStore::SetFaults(const SettingsFaults& faults)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = faults;
}

SettingsFaults FakeSettingsStore::Faults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

void FakeSettingsStore::Seed(const std::wstring& node, const std::wstring& path, const Json::Value& value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    nodes_[node][path] = value;
    Save();
}

std::optional<Json::Value> FakeSettingsStore::Stored(const std::wstring& node, const std::wstring& path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = nodes_.find(node);
    if (found == nodes_.end())
        return std::nullopt;
    const auto value = found->second.find(path);
    if (value == found->second.end())
        return std::nullopt;
    return value->second;
}

// Calls, counters and stored values are not touched.
void FakeSettingsStore::ForgetRecords()
{
    std::lock_guard<std::mutex> lock(mutex_);
    commits_.clear();
}

std::vector<FakeSettingsStore::CommitCall> FakeSettingsStore::Commits() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return commits_;
}

int FakeSettingsStore::ReadOpens() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return readOpens_;
}

int FakeSettingsStore::WritersCreated() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writersCreated_;
}

int FakeSettingsStore::LiveAccessors() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return liveAccessors_;
}

void FakeSettingsStore::Released(bool writer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    --liveAccessors_;
    if (writer)
        --liveWriters_;
}

// File format: { "<node>": { "<path>": <value>, ... }, ... } with UTF-8 names.
void FakeSettingsStore::Load()
{
    // A missing file, one that does not parse, or one whose root is not an object leaves the store
    // empty without any report; a node whose value is not an object is skipped.
    if (backingFile_.empty())
        return;
    std::ifstream file{std::filesystem::path(backingFile_)};
    if (!file)
        return;
    Json::Value root;
    Json::CharReaderBuilder reader;
    std::string errors;
    if (!Json::parseFromStream(reader, file, &root, &errors) || !root.isObject())
        return;
    for (const std::string& node : root.getMemberNames())
    {
        const Json::Value& values = root[node];
        if (!values.isObject())
            continue;
        Node& stored = nodes_[qv::FromUtf8(node.c_str()).c_str()];
        for (const std::string& path : values.getMemberNames())
            stored[qv::FromUtf8(path.c_str()).c_str()] = values[path];
    }
}

// Every node is written, not just the committed one, so the file always mirrors the whole store.
void FakeSettingsStore::Save() const
{
    if (backingFile_.empty())
        return;
    Json::Value root(Json::objectValue);
    for (const auto& node : nodes_)
    {
        Json::Value& values = root[qv::ToUtf8String(node.first.c_str())];
        values = Json::Value(Json::objectValue);
        for (const auto& value : node.second)
            values[qv::ToUtf8String(value.first.c_str())] = value.second;
    }
    const std::filesystem::path target(backingFile_);
    std::filesystem::path temporary = target;
    temporary += L".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << Json::writeString(Json::StreamWriterBuilder(), root);
        // A failed write returns before the rename, so the target keeps its last complete
        // contents.
        if (!file)
            return;
    }
    std::error_code ignored;
    // A failing rename is ignored too; the values in memory are the same either way.
    std::filesystem::rename(temporary, target, ignored);
}
