/*
 * Every report goes through Line, which under one lock appends to a transcript and prints to
 * stdout unless quiet. TakeTranscript hands those lines over and empties the store, so each caller
 * gets only the lines since its last take. Error bypasses the transcript and writes to stderr
 * under the same lock.
 */
#include "console_report.h"

#include <cstdio>
#include <mutex>

#include "slim_lock.h"

#include "sdk/utf8.h"

namespace console_report {
namespace {

SlimLock g_lock;
bool g_quiet = false;
std::vector<std::string> g_transcript;

// The transcript keeps the line even while quiet, so a quiet run still yields its outcome.
void Line(const std::string& text)
{
    std::lock_guard<SlimLock> guard(g_lock);
    g_transcript.push_back(text);
    if (g_quiet)
        return;
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout); // log.dll writes to stderr: keep the order readable
}

} // namespace

std::string Narrow(const std::wstring& text)
{
    return qv::ToUtf8String(text.c_str());
}

void Heading(const std::string& text)
{
    Line("");
    Line("== " + text);
}

// Example: step 3 answering 5 where 0 was wanted prints "[ 3] RegisterListener -> 5  (UNEXPECTED,
// wanted 0)".
void Step(int number, const std::string& what, uint32_t result, uint32_t expected)
{
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "[%2d] ", number);
    std::string text = prefix + what + " -> " + std::to_string(result);
    if (result != expected)
        text += "  (UNEXPECTED, wanted " + std::to_string(expected) + ")";
    Line(text);
}

void Note(int number, const std::string& what)
{
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "[%2d] ", number);
    Line(prefix + what);
}

void Detail(const std::string& text)
{
    Line("       " + text);
}

void DetailList(const std::string& title, const std::vector<std::wstring>& items)
{
    Detail(title + " (" + std::to_string(items.size()) + "):");
    for (const std::wstring& item : items)
        Detail("  " + Narrow(item));
}

bool SetQuiet(bool quiet)
{
    std::lock_guard<SlimLock> guard(g_lock);
    const bool was = g_quiet;
    g_quiet = quiet;
    return was;
}

std::vector<std::string> TakeTranscript()
{
    std::lock_guard<SlimLock> guard(g_lock);
    std::vector<std::string> lines;
    // The swap leaves the transcript empty, so the next take starts fresh.
    lines.swap(g_transcript);
    return lines;
}

void Error(const std::string& text)
{
    std::lock_guard<SlimLock> guard(g_lock);
    // stdout is flushed first so the error shows after every line printed before it.
    std::fflush(stdout);
    std::fprintf(stderr, "demo_host: %s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace console_report
