#include "bench_photos.h"

#include <cmath>
#include <cstdlib>
#include <dirent.h>

#include <algorithm>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace norvi {
namespace bench {
namespace {

constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;
constexpr size_t kPhotoLimit = 6;

std::string CacheFolder()
{
    const char* configured = std::getenv("ONDRIX_TEST_DATA");
    if (configured != nullptr && *configured != '\0') {
        return std::string(configured) + "/opencv-doc";
    }
    const char* home = std::getenv("HOME");
    return std::string(home == nullptr ? "" : home) + "/.cache/ondrix-test-data/opencv-doc";
}

std::vector<std::string> CachedFiles()
{
    std::vector<std::string> files;
    const std::string folder = CacheFolder();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return files;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && (name.rfind(".jpg") == name.size() - 4 || name.rfind(".png") == name.size() - 4)) {
            files.push_back(folder + "/" + name);
        }
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

// Sky over textured ground with a horizon tilted by 3 degrees.
cv::Mat DrawnLandscape(int width, int height)
{
    cv::Mat photo(height, width, CV_8UC3);
    const double slope = std::tan(3.0 * 3.14159265358979 / 180.0);
    cv::RNG rng(17);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool sky = y < height * 0.43 + slope * (x - width / 2.0);
            const int texture = ((x / 37) * 7 + (y / 29) * 3) % 23;
            const int jitter = rng.uniform(-6, 7);
            const cv::Vec3i colour = sky ? cv::Vec3i(230 - y / 20, 190 - y / 25, 150 - y / 30)
                                         : cv::Vec3i(40 + texture, 90 + texture, 60 + texture);
            for (int c = 0; c < 3; ++c) {
                photo.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uchar>(colour[c] + jitter);
            }
        }
    }
    return photo;
}

}  // namespace

std::vector<cv::Mat> CachedPhotos(int width, int height, size_t limit)
{
    std::vector<cv::Mat> photos;
    for (const std::string& file : CachedFiles()) {
        if (photos.size() >= limit) {
            break;
        }
        const cv::Mat image = cv::imread(file, cv::IMREAD_COLOR);
        if (image.empty()) {
            continue;
        }
        cv::Mat scaled;
        cv::resize(image, scaled, cv::Size(width, height), 0.0, 0.0, cv::INTER_CUBIC);
        photos.push_back(scaled);
    }
    return photos;
}

std::string PhotoSource()
{
    const size_t count = std::min(CachedFiles().size(), kPhotoLimit);
    return count == 0 ? "drawn landscape (run scripts/fetch-test-data.sh for real photos)"
                      : "opencv-doc samples (" + std::to_string(count) + ", 4000x3000)";
}

const std::vector<cv::Mat>& BenchPhotos12MP()
{
    static const std::vector<cv::Mat> photos = [] {
        std::vector<cv::Mat> cached = CachedPhotos(kPhotoWidth, kPhotoHeight, kPhotoLimit);
        if (cached.empty()) {
            cached.push_back(DrawnLandscape(kPhotoWidth, kPhotoHeight));
        }
        return cached;
    }();
    return photos;
}

}  // namespace bench
}  // namespace norvi
