/*
 * Measures and prints the figures. For each one, it either repeats the setup and times only the
 * callable the setup returns, or takes the samples the figure gathers itself. It then sorts the
 * values into a median, a 99th percentile and the fastest. A literal variant, when present, is
 * measured the same way and printed beside it with the ratio of the medians. The note is printed
 * only after both are measured, so it can report counts the runs collected.
 */
#include "harness.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

Samples Measure(const std::function<TimedPart()>& setup, size_t repetitions)
{
    Samples micros;
    micros.reserve(repetitions);
    for (size_t i = 0; i < repetitions; ++i)
    {
        // Setup runs outside the clock, so building a fresh state before every repetition adds
        // nothing to the figure; the state is destroyed at the end of the iteration, also untimed.
        TimedPart timed = setup();
        const auto start = std::chrono::steady_clock::now();
        timed();
        const auto stop = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    }
    return micros;
}

struct Summary
{
    double median = 0;
    double p99 = 0;
    double fastest = 0;
    size_t runs = 0;
};

Summary Summarise(Samples micros)
{
    Summary summary;
    if (micros.empty())
        return summary;
    std::sort(micros.begin(), micros.end());
    // For an even count this is the upper middle value: 4 samples give index 2.
    summary.median = micros[micros.size() / 2];
    // The index is size*99/100, capped at the last element: 50 runs give 4950/100 = 49, the
    // slowest run; 1000 runs give index 990.
    summary.p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    summary.fastest = micros.front();
    summary.runs = micros.size();
    return summary;
}

} // namespace

void Run(const FigureList& figures)
{
    std::printf("%-62s %11s %11s %11s %12s %12s %9s %5s\n", "figure", "median us", "p99 us", "fastest us",
                "literal us", "literal p99", "ratio", "runs");
    for (const Figure& figure : figures)
    {
        const Summary current =
            Summarise(figure.sampled ? figure.sampled() : Measure(figure.setup, figure.repetitions));
        std::printf("%-62s %11.2f %11.2f %11.2f", figure.name.c_str(), current.median, current.p99, current.fastest);
        if (figure.literal || figure.literalSampled)
        {
            const Summary literal =
                Summarise(figure.literalSampled ? figure.literalSampled() : Measure(figure.literal, figure.repetitions));
            // A ratio above 1 means the literal is slower. A zero current median prints 0.0
            // instead of dividing by zero.
            std::printf(" %12.2f %12.2f %8.1fx", literal.median, literal.p99,
                        current.median > 0 ? literal.median / current.median : 0.0);
        }
        else
        {
            std::printf(" %12s %12s %9s", "-", "-", "-");
        }
        std::printf(" %5zu\n", current.runs);
        if (figure.note)
            std::printf("    %s\n", figure.note().c_str());
        std::fflush(stdout);
    }
}

double MicrosSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

std::string MedianText(std::vector<double> values)
{
    if (values.empty())
        return "-";
    std::sort(values.begin(), values.end());
    // The cast truncates toward zero rather than rounding: 12.9 prints as 12.
    return std::to_string(static_cast<long long>(values[values.size() / 2]));
}

} // namespace bench
