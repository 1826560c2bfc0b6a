/*
 * Redraws one stderr line in place and blanks it at the end, with a mutex guarding both steps.
 */
#include "ondrix/command_line/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace ondrix_cli {
namespace {

constexpr size_t kBarWidth = 40;

}  // namespace

// A total of 0 becomes 1, which keeps Update from dividing by zero.
ProgressBar::ProgressBar(size_t total, bool enabled, std::string stage)
    : total_(total == 0 ? 1 : total), enabled_(enabled), stage_(std::move(stage))
{
}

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
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_ || finished_) {
        return;
    }
    // 5 of 20 fills 5 * 40 / 20 = 10 cells. Capping `done` keeps the subtraction below from
    // wrapping around.
    const size_t filled = std::min(done, total_) * kBarWidth / total_;
    std::string bar(filled, '#');
    bar.append(kBarWidth - filled, '.');
    std::fprintf(stderr, "\r%s [%s] %zu/%zu", stage_.c_str(), bar.c_str(), done, total_);
    std::fflush(stderr);
}

// May be called repeatedly; later updates draw nothing.
void ProgressBar::Finish()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (enabled_ && !finished_) {
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(kBarWidth + stage_.size() + 24), "");
        std::fflush(stderr);
    }
    finished_ = true;
}

}  // namespace ondrix_cli
