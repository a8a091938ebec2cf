#pragma once
// A figure is one measured operation. Its setup runs untimed before every repetition and hands
// the timed part back as a callable; the harness prints the median, the 99th percentile and the
// fastest repetition. A figure whose values are seen inside a run (the wait of one call among
// many, while other threads work) measures them itself and hands them over as samples.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using TimedPart = std::function<void()>;
// Values in microseconds, in any order.
using Samples = std::vector<double>;

struct Figure
{
    std::string name;
    std::function<TimedPart()> setup;
    size_t repetitions = 50;
    // The same operation done by the plain algorithm, or by the design it replaces, measured in
    // the same run for the ratio.
    std::function<TimedPart()> literal;
    // Instead of setup and literal: runs that report their own samples.
    std::function<Samples()> sampled;
    std::function<Samples()> literalSampled;
    // Printed under the row once it is measured, for counts beside the times.
    std::function<std::string()> note;
};

// The figures of one subject, appended to the list the program runs.
using FigureList = std::vector<Figure>;

void Run(const FigureList& figures);

// For figures that take their own samples and counts.
double MicrosSince(std::chrono::steady_clock::time_point start);
// The median as a whole number, for notes; "-" when there is none.
std::string MedianText(std::vector<double> values);

} // namespace bench
