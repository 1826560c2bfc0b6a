// The real photos that scripts/fetch-test-data.sh caches from a Debian package: where they are
// and the list of them. Shared by the tests and the benchmarks, which skip or fall back when
// the cache is empty.
#ifndef ONDRIX_TESTS_HORIZON_DETECTION_CACHED_PHOTOS_H
#define ONDRIX_TESTS_HORIZON_DETECTION_CACHED_PHOTOS_H

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace norvi {
namespace photos {

// $ONDRIX_TEST_DATA/opencv-doc, by default ~/.cache/ondrix-test-data/opencv-doc.
inline std::string CacheFolder()
{
    const char* configured = std::getenv("ONDRIX_TEST_DATA");
    if (configured != nullptr && *configured != '\0') {
        return std::string(configured) + "/opencv-doc";
    }
    const char* home = std::getenv("HOME");
    return std::string(home == nullptr ? "" : home) + "/.cache/ondrix-test-data/opencv-doc";
}

// The .jpg and .png files of the cache, sorted by name.
inline std::vector<std::string> CachedFiles()
{
    std::vector<std::string> files;
    const std::string folder = CacheFolder();
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && (name.rfind(".jpg") == name.size() - 4 || name.rfind(".png") == name.size() - 4)) {
                files.push_back(folder + "/" + name);
            }
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// At most `limit` of the cached photos (blue, green, red), each scaled to width x height.
inline std::vector<cv::Mat> CachedPhotos(int width, int height, size_t limit)
{
    std::vector<cv::Mat> photos;
    for (const std::string& file : CachedFiles()) {
        if (photos.size() >= limit) {
            break;
        }
        const cv::Mat image = cv::imread(file, cv::IMREAD_COLOR);
        if (!image.empty()) {
            cv::Mat scaled;
            cv::resize(image, scaled, cv::Size(width, height), 0.0, 0.0, cv::INTER_CUBIC);
            photos.push_back(scaled);
        }
    }
    return photos;
}

}  // namespace photos
}  // namespace norvi

#endif
