#include "ondrix/report_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ondrix/atomic_file.h"
#include "ondrix/input_error.h"
#include "ondrix/result_printer.h"

namespace ondrix_cli {
namespace {

constexpr int kColumns = 8;
constexpr int kTileWidth = 160;
constexpr int kMargin = 8;
constexpr int kLabelHeight = 18;
constexpr int kPlotHeight = 230;
constexpr int kSharpnessHeight = 150;
constexpr int kTitleHeight = 34;
constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
const cv::Scalar kBackground(245, 245, 245);
const cv::Scalar kInk(40, 40, 40);
const cv::Scalar kGrid(205, 205, 205);
const cv::Scalar kDisplayMark(200, 120, 20);
const cv::Scalar kRankColours[] = {cv::Scalar(30, 30, 220), cv::Scalar(0, 140, 255), cv::Scalar(0, 200, 230)};
const cv::Scalar kChannelColours[] = {cv::Scalar(40, 40, 220), cv::Scalar(40, 160, 40), cv::Scalar(200, 90, 30)};

void Text(cv::Mat& image, const std::string& text, cv::Point origin, double scale, const cv::Scalar& colour,
          int thickness = 1)
{
    cv::putText(image, text, origin, kFont, scale, colour, thickness, cv::LINE_AA);
}

int RankOf(const std::vector<int32_t>& frames, int32_t frame)
{
    auto it = std::find(frames.begin(), frames.end(), frame);
    return it == frames.end() ? -1 : static_cast<int>(it - frames.begin());
}

// Where frame numbers and values land inside a plot area.
struct PlotArea {
    cv::Rect rect;
    double firstFrame;
    double lastFrame;
    double low;
    double high;

    cv::Point At(double frame, double value) const
    {
        const double fx = lastFrame > firstFrame ? (frame - firstFrame) / (lastFrame - firstFrame) : 0.5;
        const double fy = high > low ? (value - low) / (high - low) : 0.5;
        return cv::Point(rect.x + static_cast<int>(std::lround(fx * rect.width)),
                         rect.y + rect.height - static_cast<int>(std::lround(fy * rect.height)));
    }
};

void DrawAxes(cv::Mat& panel, const PlotArea& area, const std::string& title, const std::vector<int32_t>& marks)
{
    cv::rectangle(panel, area.rect, kGrid, 1);
    const int step = std::max(1, static_cast<int>((area.lastFrame - area.firstFrame) / 15.0));
    for (int f = static_cast<int>(area.firstFrame); f <= static_cast<int>(area.lastFrame); f += step) {
        const cv::Point bottom = area.At(f, area.low);
        cv::line(panel, bottom, cv::Point(bottom.x, bottom.y + 4), kInk, 1);
        Text(panel, std::to_string(f), cv::Point(bottom.x - 6, bottom.y + 16), 0.35, kInk);
    }
    for (size_t rank = 0; rank < marks.size() && rank < 3; ++rank) {
        cv::line(panel, area.At(marks[rank], area.high), area.At(marks[rank], area.low), kRankColours[rank], 1,
                 cv::LINE_AA);
    }
    char range[96];
    std::snprintf(range, sizeof(range), "%.3g .. %.3g", area.low, area.high);
    Text(panel, title, cv::Point(area.rect.x, area.rect.y - 8), 0.45, kInk);
    Text(panel, range, cv::Point(area.rect.x + area.rect.width - 110, area.rect.y - 8), 0.4, kInk);
}

void DrawSeries(cv::Mat& panel, const PlotArea& area, const std::vector<std::pair<double, double>>& points,
                const cv::Scalar& colour)
{
    for (size_t i = 0; i < points.size(); ++i) {
        const cv::Point p = area.At(points[i].first, points[i].second);
        cv::circle(panel, p, 2, colour, cv::FILLED, cv::LINE_AA);
        if (i > 0) {
            cv::line(panel, area.At(points[i - 1].first, points[i - 1].second), p, colour, 1, cv::LINE_AA);
        }
    }
}

double FirstFrame(const CaptureResult& result)
{
    return result.frameNumbers.empty() ? 0.0 : result.frameNumbers.front();
}

double LastFrame(const CaptureResult& result)
{
    return result.frameNumbers.empty() ? 1.0 : std::max(1, result.frameNumbers.back());
}

}  // namespace

cv::Mat ReportRenderer::ContactSheet(const CaptureResult& result, const std::vector<FrameImage>& frames, int width)
{
    const int count = static_cast<int>(frames.size());
    const int tileHeight = frames.empty() ? 90 : kTileWidth * frames[0].Height() / std::max(1, frames[0].Width());
    const int rows = (count + kColumns - 1) / kColumns;
    const int cellHeight = tileHeight + kLabelHeight + kMargin;
    cv::Mat sheet(std::max(1, rows * cellHeight + kMargin), width, CV_8UC3, kBackground);
    for (int i = 0; i < count; ++i) {
        const int x = kMargin + (i % kColumns) * (kTileWidth + kMargin);
        const int y = kMargin + (i / kColumns) * cellHeight;
        cv::Mat tile;
        cv::resize(frames[static_cast<size_t>(i)].Bgr(), tile, cv::Size(kTileWidth, tileHeight), 0, 0,
                   cv::INTER_AREA);
        tile.copyTo(sheet(cv::Rect(x, y, kTileWidth, tileHeight)));
        const int32_t number =
            i < static_cast<int>(result.frameNumbers.size()) ? result.frameNumbers[static_cast<size_t>(i)] : i;
        const int rank = RankOf(result.bestFrames, number);
        std::string label = "#" + std::to_string(number);
        if (rank >= 0) {
            const cv::Scalar colour = kRankColours[std::min(rank, 2)];
            cv::rectangle(sheet, cv::Rect(x - 3, y - 3, kTileWidth + 6, tileHeight + 6), colour, 4);
            cv::rectangle(sheet, cv::Rect(x, y, 26, 20), colour, cv::FILLED);
            Text(sheet, std::to_string(rank + 1), cv::Point(x + 7, y + 15), 0.5, cv::Scalar(255, 255, 255), 2);
            label += "  rank " + std::to_string(rank + 1);
        }
        if (RankOf(result.displayFrames, number) >= 0) {
            cv::rectangle(sheet, cv::Rect(x, y + tileHeight - 6, kTileWidth, 6), kDisplayMark, cv::FILLED);
            label += "  display";
        }
        Text(sheet, label, cv::Point(x, y + tileHeight + 14), 0.4, kInk);
    }
    return sheet;
}

cv::Mat ReportRenderer::ChannelPlot(const CaptureResult& result, int width, const GroundTruth& truth)
{
    cv::Mat panel(kPlotHeight, width, CV_8UC3, kBackground);
    const RatingTrace& trace = result.trace;
    double low = 0.0;
    double high = 1.0;
    bool first = true;
    for (const auto& entry : trace.channels) {
        for (float v : entry.second) {
            low = first ? v : std::min<double>(low, v);
            high = first ? v : std::max<double>(high, v);
            first = false;
        }
    }
    if (high <= low) {
        high = low + 1.0;
    }
    const PlotArea area{cv::Rect(50, 30, width - 70, kPlotHeight - 65), FirstFrame(result), LastFrame(result), low,
                        high};
    DrawAxes(panel, area, "rating channels, as the library logged them (" + ResultPrinter::DescribeMode(result.mode) + ")",
             result.bestFrames);
    if (trace.channels.empty()) {
        Text(panel, "the library logged no rating values", cv::Point(area.rect.x + 10, area.rect.y + 30), 0.5, kInk);
    }
    for (size_t c = 0; c < 3; ++c) {
        std::vector<std::pair<double, double>> points;
        for (const auto& entry : trace.channels) {
            points.emplace_back(entry.first, entry.second[c]);
        }
        DrawSeries(panel, area, points, kChannelColours[c]);
        Text(panel, trace.channelNames[c], cv::Point(area.rect.x + 10 + 220 * static_cast<int>(c), kPlotHeight - 10),
             0.45, kChannelColours[c]);
    }
    if (truth.present && truth.frame >= 0) {
        const cv::Point top = area.At(truth.frame, high);
        cv::drawMarker(panel, cv::Point(top.x, top.y - 2), kInk, cv::MARKER_TRIANGLE_DOWN, 10, 2);
        Text(panel, "ground truth", cv::Point(top.x + 6, top.y + 10), 0.35, kInk);
    }
    return panel;
}

cv::Mat ReportRenderer::SharpnessPlot(const CaptureResult& result, int width)
{
    cv::Mat panel(kSharpnessHeight, width, CV_8UC3, kBackground);
    std::vector<std::pair<double, double>> points;
    double low = result.sharpness.empty() ? 0.0 : result.sharpness.front();
    double high = low;
    for (size_t i = 0; i < result.sharpness.size() && i < result.frameNumbers.size(); ++i) {
        points.emplace_back(result.frameNumbers[i], result.sharpness[i]);
        low = std::min<double>(low, result.sharpness[i]);
        high = std::max<double>(high, result.sharpness[i]);
    }
    if (high - low < 1e-3) {
        high = low + 1.0;
    }
    const PlotArea area{cv::Rect(50, 30, width - 70, kSharpnessHeight - 55), FirstFrame(result), LastFrame(result),
                        low, high};
    DrawAxes(panel, area, "global sharpness (mean Scharr response of the luma plane)", result.bestFrames);
    DrawSeries(panel, area, points, kInk);
    return panel;
}

cv::Mat ReportRenderer::RenderCapture(const CaptureResult& result, const std::vector<FrameImage>& frames,
                                      const GroundTruth& truth)
{
    const int columns = std::max(1, std::min(kColumns, static_cast<int>(frames.size())));
    const int width = std::max(720, kMargin + columns * (kTileWidth + kMargin));
    cv::Mat title(kTitleHeight, width, CV_8UC3, kBackground);
    std::string frameList;
    for (int32_t frame : result.bestFrames) {
        frameList += (frameList.empty() ? "" : ", ") + std::to_string(frame);
    }
    const std::string heading =
        (result.delivered ? "rated by " + ResultPrinter::DescribeMode(result.mode) : std::string("no result")) +
        "   recommended: " + (frameList.empty() ? std::string("none") : frameList);
    Text(title, heading, cv::Point(kMargin, 22), 0.55, kInk);
    std::vector<cv::Mat> parts{title, ContactSheet(result, frames, width), ChannelPlot(result, width, truth),
                               SharpnessPlot(result, width)};
    cv::Mat report;
    cv::vconcat(parts, report);
    return report;
}

cv::Mat ReportRenderer::RenderPhoto(const PhotoResult& result, const FrameImage& photo)
{
    cv::Mat image;
    const double scale = photo.Width() > 1280 ? 1280.0 / photo.Width() : 1.0;
    cv::resize(photo.Bgr(), image, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::Mat canvas(image.rows + kTitleHeight, image.cols, CV_8UC3, kBackground);
    image.copyTo(canvas(cv::Rect(0, kTitleHeight, image.cols, image.rows)));
    auto angle = result.keys.find("HorizonAdjustResult");
    std::string caption;
    if (angle != result.keys.end()) {
        // The library reports the correction; the horizon it found leans the other way.
        const double tilt = -std::strtod(angle->second.c_str(), nullptr);
        const double slope = std::tan(tilt * CV_PI / 180.0);
        const double cx = image.cols / 2.0;
        const double cy = kTitleHeight + image.rows / 2.0;
        const cv::Point a(0, static_cast<int>(std::lround(cy - slope * cx)));
        const cv::Point b(image.cols - 1, static_cast<int>(std::lround(cy + slope * (image.cols - 1 - cx))));
        cv::line(canvas, a, b, cv::Scalar(0, 0, 255), 2, cv::LINE_AA);
        char text[160];
        std::snprintf(text, sizeof(text), "detected horizon tilt %.2f deg (line through the centre); "
                                          "HorizonAdjustResult %s", tilt, angle->second.c_str());
        caption = text;
    } else {
        auto task = result.keys.find("PHOTO_SMART_PROCESS_TASK");
        caption = result.delivered ? "no horizon found; PHOTO_SMART_PROCESS_TASK " +
                                         (task == result.keys.end() ? std::string("none") : task->second)
                                   : std::string("no result");
    }
    Text(canvas, caption, cv::Point(kMargin, 22), 0.55, kInk);
    return canvas;
}

void ReportRenderer::WritePng(const std::string& path, const cv::Mat& image)
{
    std::vector<uint8_t> png;
    if (!cv::imencode(".png", image, png)) {
        throw InputError(path, "", "the report could not be encoded");
    }
    AtomicFile::Write(path, png);
}

}  // namespace ondrix_cli
