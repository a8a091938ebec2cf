/*
 * Answers configuration string questions for tests under one mutex: GetString records every
 * question, and only kind 2 with key "product" gets the folder last set with SetProductFolder.
 */
#include "host_simulation/fake_serv_config.h"

const wchar_t* FakeServConfig::GetString(uint32_t kind, const wchar_t* key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::wstring text = key != nullptr ? key : L"";
    questions_.push_back(Question{kind, text});
    if (kind == 2 && text == L"product" && folder_)
        return folder_->c_str();
    return nullptr;
}

void FakeServConfig::SetProductFolder(std::optional<std::wstring> folder)
{
    std::lock_guard<std::mutex> lock(mutex_);
    folder_ = std::move(folder);
}

void FakeServConfig::ForgetRecords()
{
    std::lock_guard<std::mutex> lock(mutex_);
    questions_.clear();
}

std::vector<FakeServConfig::Question> FakeServConfig::Questions() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return questions_;
}
