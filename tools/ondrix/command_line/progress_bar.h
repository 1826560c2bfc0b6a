// A one-line progress bar on stderr, shown only on a terminal, named by the stage it
// measures ("feeding frames", "detecting", "writing", "inputs"). Update may be called from
// several threads.
#ifndef ONDRIX_TOOLS_PROGRESS_BAR_H
#define ONDRIX_TOOLS_PROGRESS_BAR_H

#include <cstddef>
#include <mutex>
#include <string>

namespace ondrix_cli {

class ProgressBar {
public:
    ProgressBar(size_t total, bool enabled, std::string stage = "feeding frames");
    ~ProgressBar();
    void Update(size_t done);
    void Finish();

    static bool StderrIsTerminal();

private:
    size_t total_;
    bool enabled_;
    std::string stage_;
    bool finished_ = false;
    std::mutex mutex_;
};

}  // namespace ondrix_cli

#endif
