// A one-line progress bar on stderr while frames are fed, shown only on a terminal.
#ifndef ONDRIX_TOOLS_PROGRESS_BAR_H
#define ONDRIX_TOOLS_PROGRESS_BAR_H

#include <cstddef>

namespace ondrix_cli {

class ProgressBar {
public:
    ProgressBar(size_t total, bool enabled);
    ~ProgressBar();
    void Update(size_t done);
    void Finish();

    static bool StderrIsTerminal();

private:
    size_t total_;
    bool enabled_;
    bool finished_ = false;
};

}  // namespace ondrix_cli

#endif
