/*
 * Redraws one line on stderr by returning to its start, and wipes it when finished or destroyed.
 */
#include "ondrix/progress_bar.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace ondrix_cli {
namespace {

constexpr size_t kBarWidth = 40;

}  // namespace

// A total of 0 becomes 1 because Update divides by it.
ProgressBar::ProgressBar(size_t total, bool enabled) : total_(total == 0 ? 1 : total), enabled_(enabled) {}

ProgressBar::~ProgressBar()
{
    Finish();
}

bool ProgressBar::StderrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

void ProgressBar::Update(size_t done)
{
    if (!enabled_ || finished_) {
        return;
    }
    // For 3 of 12 frames, 3 * 40 / 12 = 10 marks and 30 dots. The count must not exceed the total,
    // as the number of dots is an unsigned difference.
    const size_t filled = done * kBarWidth / total_;
    std::string bar(filled, '#');
    bar.append(kBarWidth - filled, '.');
    std::fprintf(stderr, "\rfeeding frames [%s] %zu/%zu", bar.c_str(), done, total_);
    std::fflush(stderr);
}

void ProgressBar::Finish()
{
    if (enabled_ && !finished_) {
        // Overwrites 80 columns with spaces, enough for the 58 fixed characters and a counter of
        // up to 22.
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(kBarWidth + 40), "");
        std::fflush(stderr);
    }
    finished_ = true;
}

}  // namespace ondrix_cli
