// Loaded ahead of every process of the ThreadSanitizer test runs (LD_PRELOAD): turns
// OpenCV's parallel loops off before anything runs, so that OpenCV does all its work on
// the calling thread. OpenCV hands those loops to TBB, which is not built with
// ThreadSanitizer; with them serial, races between our threads and OpenCV's work stay
// visible instead of needing a suppression of the whole of TBB.
#include <opencv2/core/utility.hpp>

namespace {

struct OpenCvSerial {
    OpenCvSerial() { cv::setNumThreads(0); }
};

const OpenCvSerial kOpenCvSerial;

}  // namespace
