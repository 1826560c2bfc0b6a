/*
 * Decodes images one at a time with the process's stderr pointed at /dev/null, and turns OpenCV's
 * exceptions into an empty matrix.
 */
#include "ondrix/images/quiet_opencv.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include <opencv2/core/utils/logger.hpp>

#include "ondrix/images/media_module_loader.h"

namespace ondrix_cli {
namespace {

// Points stderr at /dev/null for its lifetime; codecs write to the file descriptor itself.
class StderrMuted {
public:
    StderrMuted()
    {
        // Text already buffered is written out first, or it would be lost to /dev/null.
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) {
            dup2(null, STDERR_FILENO);
        }
        if (null >= 0) {
            close(null);
        }
    }
    ~StderrMuted()
    {
        // Flushes while still muted, so that text buffered during decoding does not reach the
        // terminal.
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    StderrMuted(const StderrMuted&) = delete;
    StderrMuted& operator=(const StderrMuted&) = delete;

private:
    int saved_ = -1;
};

std::mutex& DecodeMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

void QuietOpenCv::Silence()
{
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
}

cv::Mat QuietOpenCv::Decode(const std::vector<uint8_t>& bytes)
{
    Silence();
    // The descriptor belongs to the whole process: an overlapping second mute could save /dev/null
    // as the original and restore that. The lock is declared first, so it is released after stderr
    // is back.
    std::lock_guard<std::mutex> lock(DecodeMutex());
    StderrMuted muted;
    try {
        return MediaModuleLoader::Get().Decode(bytes);
    } catch (const cv::Exception&) {
        return cv::Mat();
    }
}

}  // namespace ondrix_cli
