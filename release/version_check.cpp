// Reads a DLL's version resource through the calls installers and Explorer use, prints it and
// checks it against what the release says:
//   version_check.exe <dll> <major.minor.patch.build> [Name=expected text]...
// Exit code 0 when the resource is readable, describes a DLL, carries the version in both of
// its numbers, has every field a support engineer reads, and each named field holds the text.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The string fields every release carries.
const wchar_t* const kRequiredFields[] = {L"ProductName",  L"ProductVersion",   L"FileDescription", L"FileVersion",
                                          L"InternalName", L"OriginalFilename", L"Comments"};

std::string Utf8(const std::wstring& text)
{
    // Returns early because a zero-length input cannot be sized by the conversion call.
    if (text.empty())
        return std::string();
    // The first pass only measures. Its byte count sizes the string, and the second pass writes
    // into it.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], size, nullptr, nullptr);
    return result;
}

struct FourPartVersion
{
    DWORD high = 0; // major << 16 | minor, as in VS_FIXEDFILEINFO
    DWORD low = 0;  // patch << 16 | build
};

bool ParseVersion(const wchar_t* text, FourPartVersion& version)
{
    unsigned parts[4] = {};
    wchar_t end = 0;
    if (swscanf(text, L"%u.%u.%u.%u%lc", &parts[0], &parts[1], &parts[2], &parts[3], &end) != 4)
        return false;
    // Each part must fit the 16 bits it gets in the packed words.
    for (unsigned part : parts)
        if (part > 0xFFFF)
            return false;
    version.high = (parts[0] << 16) | parts[1];
    version.low = (parts[2] << 16) | parts[3];
    return true;
}

std::string VersionText(DWORD high, DWORD low)
{
    char text[64];
    // Splits the packed words back apart, so 0x00010002 and 0x00030004 print as 1.2.3.4.
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(high)),
                  static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
                  static_cast<unsigned long>(LOWORD(low)));
    return text;
}

class VersionResource
{
public:
    explicit VersionResource(const std::wstring& path)
    {
        DWORD ignored = 0;
        // A size of 0 means no readable resource. The error is kept and block_ stays empty, so
        // Read answers false.
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        if (size == 0)
        {
            error_ = GetLastError();
            return;
        }
        block_.resize(size);
        if (!GetFileVersionInfoW(path.c_str(), 0, size, block_.data()))
        {
            error_ = GetLastError();
            // Emptied so that Read reports the failure. Every query method below assumes Read was
            // true.
            block_.clear();
        }
    }

    bool Read() const { return !block_.empty(); }
    DWORD Error() const { return error_; }

    const VS_FIXEDFILEINFO* Fixed() const
    {
        void* data = nullptr;
        UINT size = 0;
        // The root path answers the fixed block. Too short a block counts as absent, and the
        // pointer stays valid only while block_ is unchanged.
        if (!VerQueryValueW(block_.data(), L"\\", &data, &size) || size < sizeof(VS_FIXEDFILEINFO))
            return nullptr;
        return static_cast<const VS_FIXEDFILEINFO*>(data);
    }

    // The string table of the first language the resource lists.
    bool FirstTranslation(std::wstring& table) const
    {
        void* data = nullptr;
        UINT size = 0;
        // The translation value is a list of language and code page word pairs, and only the first
        // pair is used.
        if (!VerQueryValueW(block_.data(), L"\\VarFileInfo\\Translation", &data, &size) || size < 2 * sizeof(WORD))
            return false;
        const WORD* pair = static_cast<const WORD*>(data);
        wchar_t name[16];
        // Builds eight hex digits, so language 0x0409 with code page 0x04b0 gives the table
        // 040904b0.
        _snwprintf(name, 16, L"%04x%04x", pair[0], pair[1]);
        // _snwprintf leaves no terminator when it truncates, so one is forced into the last slot.
        name[15] = L'\0';
        table = name;
        return true;
    }

    bool Field(const std::wstring& table, const std::wstring& name, std::wstring& value) const
    {
        const std::wstring path = L"\\StringFileInfo\\" + table + L"\\" + name;
        void* data = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block_.data(), path.c_str(), &data, &length) || data == nullptr)
            return false;
        // The length counts characters, with the terminator when the resource stored one.
        value.assign(static_cast<const wchar_t*>(data), length);
        // Trailing terminators are dropped, so a field that holds only a terminator comes back
        // present but empty.
        while (!value.empty() && value.back() == L'\0')
            value.pop_back();
        return true;
    }

private:
    std::vector<BYTE> block_;
    DWORD error_ = 0;
};

class Checker
{
public:
    // Every failure is printed at once and counted, and the checks go on, so one run reports all
    // failures.
    void Fail(const std::string& what)
    {
        std::printf("FAIL %s\n", what.c_str());
        ++failures_;
    }
    int Failures() const { return failures_; }

private:
    int failures_ = 0;
};

void CheckFixedInfo(const VersionResource& resource, const FourPartVersion& expected, Checker& checker)
{
    const VS_FIXEDFILEINFO* fixed = resource.Fixed();
    // A block with the wrong signature is treated as absent, and no version checks follow.
    if (fixed == nullptr || fixed->dwSignature != VS_FFI_SIGNATURE)
    {
        checker.Fail("no fixed file information (VS_FIXEDFILEINFO)");
        return;
    }
    const std::string file = VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    const std::string product = VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    // Only the bits the mask marks as valid are checked.
    const DWORD flags = fixed->dwFileFlags & fixed->dwFileFlagsMask;
    std::printf("file version %s, product version %s, type %lu, os 0x%lx, flags 0x%lx\n", file.c_str(), product.c_str(),
                static_cast<unsigned long>(fixed->dwFileType), static_cast<unsigned long>(fixed->dwFileOS),
                static_cast<unsigned long>(flags));
    const std::string wanted = VersionText(expected.high, expected.low);
    // File and product versions must both equal the one version given on the command line.
    if (fixed->dwFileVersionMS != expected.high || fixed->dwFileVersionLS != expected.low)
        checker.Fail("file version " + file + ", expected " + wanted);
    if (fixed->dwProductVersionMS != expected.high || fixed->dwProductVersionLS != expected.low)
        checker.Fail("product version " + product + ", expected " + wanted);
    if (fixed->dwFileType != VFT_DLL)
        checker.Fail("file type is not VFT_DLL");
    if ((flags & (VS_FF_DEBUG | VS_FF_PRERELEASE | VS_FF_PATCHED)) != 0)
        checker.Fail("flagged as a debug, prerelease or patched build");
}

void CheckFields(const VersionResource& resource, int count, wchar_t** expectations, Checker& checker)
{
    std::wstring table;
    // Without a translation no string table can be addressed, so the required and named fields are
    // not checked at all.
    if (!resource.FirstTranslation(table))
    {
        checker.Fail("no \\VarFileInfo\\Translation");
        return;
    }
    for (const wchar_t* name : kRequiredFields)
    {
        std::wstring value;
        const bool present = resource.Field(table, name, value);
        std::printf("%-17s %s\n", Utf8(name).c_str(), present ? Utf8(value).c_str() : "(missing)");
        // An empty value fails just as a missing one does.
        if (!present || value.empty())
            checker.Fail(Utf8(name) + " is missing or empty");
    }
    for (int i = 0; i < count; ++i)
    {
        const std::wstring expectation = expectations[i];
        // The split is at the first '=', so the expected text may itself contain '=', and "Name="
        // expects an empty value.
        const size_t equals = expectation.find(L'=');
        if (equals == std::wstring::npos)
        {
            // A malformed expectation counts as a failure, not as a usage error, and the remaining
            // ones are still checked.
            checker.Fail("expectation without '=': " + Utf8(expectation));
            continue;
        }
        const std::wstring name = expectation.substr(0, equals);
        const std::wstring wanted = expectation.substr(equals + 1);
        std::wstring value;
        if (!resource.Field(table, name, value))
            checker.Fail(Utf8(name) + " is missing, expected \"" + Utf8(wanted) + "\"");
        else if (value != wanted)
            checker.Fail(Utf8(name) + " is \"" + Utf8(value) + "\", expected \"" + Utf8(wanted) + "\"");
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    FourPartVersion expected;
    // Exit code 2 marks bad arguments, kept apart from 1 for a failed check.
    if (argc < 3 || !ParseVersion(argv[2], expected))
    {
        std::printf("usage: version_check.exe <dll> <major.minor.patch.build> [Name=expected text]...\n");
        return 2;
    }
    const VersionResource resource(argv[1]);
    // An unreadable resource ends the run before any check, so it reports one failure with the
    // system error code.
    if (!resource.Read())
    {
        std::printf("FAIL %s: no version resource readable (error %lu)\n", Utf8(argv[1]).c_str(),
                    static_cast<unsigned long>(resource.Error()));
        return 1;
    }
    Checker checker;
    CheckFixedInfo(resource, expected, checker);
    // Everything after the version argument is handed over as a Name=text expectation.
    CheckFields(resource, argc - 3, argv + 3, checker);
    return checker.Failures() == 0 ? 0 : 1;
}
