/*
 * Each round rebuilds the product's Logs\ARK\ETL tree, starts a shell loop on the Linux side that
 * swaps parts of it for links into a victim tree outside, waits for the first swap, runs the
 * assistant's CleanUp, then stops the loop with a stop/stopped file handshake in the control
 * folder. After each round it counts real folders left in the tree and compares a snapshot of the
 * victim tree with the one before. Figures add up over all rounds. available turns true only once
 * the module is loaded, the victim tree is built and the ETL folder has a Unix path.
 */
#include "cleanup_race.h"

#include <windows.h>

#include <string>

#include "host_simulation/fake_host.h"
#include "logging/testing/log_recorder.h"
#include "module/testing/qv_module_library.h"
#include "sdk/unique_handle.h"
#include "trace_logging/testing/hosted_assistant.h"
#include "trace_logging/testing/sample_tree.h"
#include "trace_logging/testing/test_folder.h"
#include "trace_logging/testing/unix_side.h"

namespace {

// Used with 5 ms steps, so WaitUntil polls at most 6000 times.
constexpr DWORD kSignalWaitMs = 30000;

// What the loop swaps: folders and files whose parents it never swaps, so that it moves nothing
// outside the tree itself. Phase one puts every link in place, phase two takes them back out.
std::string SwapScript(const std::string& etl, const std::string& victim, const std::string& control)
{
    // Each swap appends one "x" to $C/swaps, so that file's size counts swaps. A link goes in only
    // after mv has moved the original aside, and phase two removes only what is still a link (-L)
    // before moving the original back. The loop checks for the stop file once per full pass, then
    // touches stopped.
    return "E='" + etl + "'; V='" + victim + "'; C='" + control + "'\n"
           "P='sub a.etl stay/inner stay/s.etl'\n"
           "while [ ! -e \"$C/stop\" ]; do\n"
           "  for p in $P; do\n"
           "    mv \"$E/$p\" \"$E/$p.moved\" 2>/dev/null &&\n"
           "      ln -s \"$V/$p\" \"$E/$p\" 2>/dev/null && printf x >> \"$C/swaps\"\n"
           "  done\n"
           "  for p in $P; do\n"
           "    [ -L \"$E/$p\" ] && rm -f \"$E/$p\" && mv \"$E/$p.moved\" \"$E/$p\" 2>/dev/null\n"
           "  done\n"
           "done\n"
           "touch \"$C/stopped\"\n";
}

// Counts sleeps rather than wall time, so a slow done() stretches the wait past kSignalWaitMs.
template <typename Done>
bool WaitUntil(Done done)
{
    for (DWORD waited = 0; waited < kSignalWaitMs; waited += 5)
    {
        if (done())
            return true;
        ::Sleep(5);
    }
    return false;
}

// Reads only the low 32 bits of the size. A missing file reads as 0, which matches "no swaps yet".
long FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ? static_cast<long>(data.nFileSizeLow)
                                                                               : 0;
}

// Real folders from top down, top included; links are not counted or walked into.
int CountFolders(const std::wstring& top)
{
    // Reparse points are skipped here, so a swapped-in link is neither counted nor followed out of
    // the tree.
    const DWORD attributes = ::GetFileAttributesW(top.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return 0;
    int folders = 1;
    WIN32_FIND_DATAW entry{};
    // If enumeration fails, the top folder is still counted as one.
    UniqueFindHandle find(::FindFirstFileW((top + L"\\*").c_str(), &entry));
    if (!find)
        return folders;
    do
    {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            folders += CountFolders(top + L"\\" + name);
    } while (::FindNextFileW(find.Get(), &entry));
    return folders;
}

} // namespace

CleanUpRaceFigures RunCleanUpRace(int cleanUps)
{
    CleanUpRaceFigures figures;
    LogRecorder recorder;
    QvModuleLibrary module;
    TestFolder root(L"cleanup_race_reliability");
    const std::wstring product = root / L"product";
    const std::wstring etl = product + L"\\Logs\\ARK\\ETL";
    const std::wstring victim = root / L"victim";
    const std::wstring control = root / L"control";
    const std::wstring script = control + L"\\swap.sh";
    // Parents are made before the loop; the ETL folder itself is rebuilt by BuildSampleTree in
    // every round.
    for (const std::wstring& folder : {product, product + L"\\Logs", product + L"\\Logs\\ARK", control})
        ::CreateDirectoryW(folder.c_str(), nullptr);
    // Returning here leaves available false, so callers skip instead of failing.
    if (!module.Loaded() || !BuildSampleTree(victim) || UnixPathOf(etl).empty())
        return figures;
    WriteFile(script, SwapScript(UnixPathOf(etl), UnixPathOf(victim), UnixPathOf(control)).c_str());
    figures.available = true;

    FakeHost host;
    host.config.SetProductFolder(product);
    HostedAssistant assistant(module, host);
    // Renewed after every round, so a change outside is counted only in the round it appears.
    TreeSnapshot outside = TakeSnapshot(victim);
    for (int round = 0; round < cleanUps && assistant.Ready(); ++round)
    {
        BuildSampleTree(etl);
        // A read-only file outside, reached through a second name inside.
        ::CreateHardLinkW((etl + L"\\shared.etl").c_str(), (victim + L"\\sub\\precious.txt").c_str(), nullptr);
        // Old signals are removed so the new loop does not stop at once and the later wait sees a
        // fresh stopped.
        for (const wchar_t* signal : {L"\\stop", L"\\stopped"})
            ::DeleteFileW((control + signal).c_str());
        // The clean-up starts once the loop has put a link in place, and races it from there.
        const long swapsBefore = FileSize(control + L"\\swaps");
        if (!StartUnixScript(script) || !WaitUntil([&] { return FileSize(control + L"\\swaps") > swapsBefore; }))
            break;

        assistant->CleanUp(0, 0, true);
        ++figures.cleanUps;

        WriteFile(control + L"\\stop");
        if (!WaitUntil([&] { return PathExists(control + L"\\stopped"); }))
            break;
        // Counted only after the loop has stopped and put the originals back.
        const int left = CountFolders(etl);
        figures.foldersLeft += left;
        figures.cleanUpsLeavingFolders += left > 0 ? 1 : 0;
        const TreeSnapshot now = TakeSnapshot(victim);
        figures.outsideTouched += CountDifferences(outside, now);
        outside = now;
        RemoveTree(etl);
        // Keeps recorded log lines from piling up over many rounds.
        recorder.Clear();
    }
    figures.swaps = FileSize(control + L"\\swaps");
    return figures;
}
