/*
 * Draws a capture or photo result as one picture and writes it as an image file. RenderCapture
 * stacks a title band, the contact sheet and two plots, all made with the same width because
 * cv::vconcat requires it. Both plots take their vertical range from ValueRange, map frames and
 * values to pixels with PlotArea, and share the axis and curve helpers. RenderPhoto draws a single
 * photo with its horizon line and captions. Write encodes in memory before it passes the bytes on,
 * and WriteOrNote wraps rendering and writing so that an exception ends as a note.
 */
#include "ondrix/report_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ondrix/atomic_file.h"
#include "ondrix/input_error.h"
#include "ondrix/photo_keys.h"
#include "ondrix/report_path.h"
#include "ondrix/result_printer.h"

namespace ondrix_cli {
namespace {

// Eight tiles of 160 pixels with 8 pixel gaps need 8 + 8 * 168 = 1352 pixels, the widest a capture
// report becomes.
constexpr int kColumns = 8;
constexpr int kTileWidth = 160;
constexpr int kMargin = 8;
constexpr int kLabelHeight = 18;
constexpr int kPlotHeight = 270;
constexpr int kSharpnessHeight = 200;
constexpr int kPlotLeft = 56;
constexpr int kTitleHeight = 34;
constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
// Colours are in OpenCV's blue, green, red order, so (30, 30, 220) is a red.
const cv::Scalar kBackground(245, 245, 245);
const cv::Scalar kInk(40, 40, 40);
const cv::Scalar kGrid(205, 205, 205);
const cv::Scalar kDisplayMark(200, 120, 20);
// Indexed by rank from 0 to 2; code that uses a rank here has to cap it first.
const cv::Scalar kRankColours[] = {cv::Scalar(30, 30, 220), cv::Scalar(0, 140, 255), cv::Scalar(0, 200, 230)};
const cv::Scalar kChannelColours[] = {cv::Scalar(40, 40, 220), cv::Scalar(40, 160, 40), cv::Scalar(200, 90, 30)};

// The origin is the lower left corner of the text, so its y is the baseline and not the top.
void Text(cv::Mat& image, const std::string& text, cv::Point origin, double scale, const cv::Scalar& colour,
          int thickness = 1)
{
    cv::putText(image, text, origin, kFont, scale, colour, thickness, cv::LINE_AA);
}

// Gives the position in the list counted from 0, or -1 when the frame is not in it. For display
// frames only the sign of the result is used.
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

    // Maps linearly and flips the vertical axis, because image rows grow downwards. With a rect at
    // (56, 44) of 644 x 170, frames 0 to 20 and values 0 to 2, frame 5 with value 1.5 lands at x =
    // 56 + 161 = 217 and y = 44 + 170 - 128 = 86. Nothing is clamped: a value outside the range
    // lands outside the rect.
    cv::Point At(double frame, double value) const
    {
        // A capture of one frame would divide by zero here, so its points go to the middle of the
        // plot.
        const double fx = lastFrame > firstFrame ? (frame - firstFrame) / (lastFrame - firstFrame) : 0.5;
        const double fy = high > low ? (value - low) / (high - low) : 0.5;
        return cv::Point(rect.x + static_cast<int>(std::lround(fx * rect.width)),
                         rect.y + rect.height - static_cast<int>(std::lround(fy * rect.height)));
    }
};

// Frame ticks under the plot, value ticks on its left, the axis titles, and the
// recommended frames as vertical lines in their rank colours.
void DrawAxes(cv::Mat& panel, const PlotArea& area, const std::string& title, const std::string& valueTitle,
              const std::vector<int32_t>& marks)
{
    cv::rectangle(panel, area.rect, kGrid, 1);
    // Widens the tick distance with the length of the capture: frames 0 to 40 give ceil(40 / 15) =
    // 3, so ticks at 0, 3, up to 39. The lower bound of 1 keeps the loop advancing when first and
    // last frame are equal.
    const int step = std::max(1, static_cast<int>(std::ceil((area.lastFrame - area.firstFrame) / 15.0)));
    for (int f = static_cast<int>(area.firstFrame); f <= static_cast<int>(area.lastFrame); f += step) {
        const cv::Point bottom = area.At(f, area.low);
        cv::line(panel, bottom, cv::Point(bottom.x, bottom.y + 4), kInk, 1);
        Text(panel, std::to_string(f), cv::Point(bottom.x - 6, bottom.y + 16), 0.35, kInk);
    }
    const cv::Point axisEnd = area.At(area.lastFrame, area.low);
    Text(panel, "frame", cv::Point(axisEnd.x - 40, axisEnd.y + 30), 0.38, kInk);
    // Five ticks at the quarters of the range: 0 to 2.1 gives 0, 0.525, 1.05, 1.575 and 2.1, then
    // shortened to three significant digits.
    for (int k = 0; k <= 4; ++k) {
        const double value = area.low + (area.high - area.low) * k / 4.0;
        const cv::Point left = area.At(area.firstFrame, value);
        char label[32];
        std::snprintf(label, sizeof(label), "%.3g", value);
        cv::line(panel, cv::Point(left.x - 4, left.y), left, kInk, 1);
        Text(panel, label, cv::Point(2, left.y + 4), 0.33, kInk);
    }
    // Stops after three marks because there are three rank colours; later recommended frames get
    // no line.
    for (size_t rank = 0; rank < marks.size() && rank < 3; ++rank) {
        cv::line(panel, area.At(marks[rank], area.high), area.At(marks[rank], area.low), kRankColours[rank], 1,
                 cv::LINE_AA);
    }
    Text(panel, title, cv::Point(area.rect.x, area.rect.y - 20), 0.45, kInk);
    Text(panel, valueTitle, cv::Point(area.rect.x, area.rect.y - 5), 0.36, kInk);
}

// A range that starts at 0 for values that are never negative, so that small differences
// do not look like large ones.
void ValueRange(const std::vector<double>& values, double& low, double& high)
{
    low = 0.0;
    high = 1.0;
    // An empty list keeps the range 0 to 1, and minmax_element would return iterators that must
    // not be dereferenced.
    if (values.empty()) {
        return;
    }
    const auto range = std::minmax_element(values.begin(), values.end());
    low = std::min(0.0, *range.first);
    // The values 0.4 and 2.0 give a range of 0 to 2.1, which leaves the highest point just below
    // the top edge. Values that are all 0 give 0 to 1, so the plot never gets a range of no height
    // from them.
    high = *range.second > low ? *range.second * 1.05 : low + 1.0;
}

// Joins the points in the order given. The callers fill them from maps keyed by frame number, so
// the curve runs left to right, and a frame without a value is bridged by a straight line.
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

// Takes the first and last entries as the ends of the axis, which relies on the frame numbers
// being in ascending order.
double FirstFrame(const CaptureResult& result)
{
    return result.frameNumbers.empty() ? 0.0 : result.frameNumbers.front();
}

// At least 1, so a capture that holds only frame 0 still gets an axis from 0 to 1.
double LastFrame(const CaptureResult& result)
{
    return result.frameNumbers.empty() ? 1.0 : std::max(1, result.frameNumbers.back());
}

}  // namespace

// Lays the frames out row by row. Entry i of frames belongs to entry i of result.frameNumbers, and
// that number, not the index, is looked up among the recommended and display frames.
cv::Mat ReportRenderer::ContactSheet(const CaptureResult& result, const std::vector<cv::Mat>& frames, int width)
{
    const int count = static_cast<int>(frames.size());
    // The first frame sets the height for all tiles: 1920 x 1080 gives 160 * 1080 / 1920 = 90. A
    // frame of another shape is stretched to fit.
    const int tileHeight = frames.empty() ? 90 : kTileWidth * frames[0].rows / std::max(1, frames[0].cols);
    // Rounds up, so 17 frames take (17 + 7) / 8 = 3 rows. Without frames the sheet is a blank
    // strip one margin high.
    const int rows = (count + kColumns - 1) / kColumns;
    const int cellHeight = tileHeight + kLabelHeight + kMargin;
    cv::Mat sheet(std::max(1, rows * cellHeight + kMargin), width, CV_8UC3, kBackground);
    for (int i = 0; i < count; ++i) {
        const int x = kMargin + (i % kColumns) * (kTileWidth + kMargin);
        const int y = kMargin + (i / kColumns) * cellHeight;
        cv::Mat tile;
        cv::resize(frames[static_cast<size_t>(i)], tile, cv::Size(kTileWidth, tileHeight), 0, 0,
                   cv::INTER_AREA);
        // Copies into a view of the sheet, which needs the same size and type on both sides, so
        // the frames have to be 8-bit pictures with three channels.
        tile.copyTo(sheet(cv::Rect(x, y, kTileWidth, tileHeight)));
        // Falls back to the position in the list when there are fewer numbers than frames.
        const int32_t number =
            i < static_cast<int>(result.frameNumbers.size()) ? result.frameNumbers[static_cast<size_t>(i)] : i;
        const int rank = RankOf(result.bestFrames, number);
        std::string label = "#" + std::to_string(number);
        if (rank >= 0) {
            // A fourth or later recommended frame shares the third colour, though its badge still
            // shows its own rank.
            const cv::Scalar colour = kRankColours[std::min(rank, 2)];
            cv::rectangle(sheet, cv::Rect(x - 3, y - 3, kTileWidth + 6, tileHeight + 6), colour, 4);
            cv::rectangle(sheet, cv::Rect(x, y, 26, 20), colour, cv::FILLED);
            Text(sheet, std::to_string(rank + 1), cv::Point(x + 7, y + 15), 0.5, cv::Scalar(255, 255, 255), 2);
            label += "  rank " + std::to_string(rank + 1);
        }
        // The bar covers the bottom six pixel rows of the tile, away from the rank badge, so a
        // frame can carry both marks.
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
    std::vector<double> values;
    // The values of all three channels go into one range, so the curves share a scale and their
    // heights can be compared.
    for (const auto& entry : trace.channels) {
        values.insert(values.end(), entry.second.begin(), entry.second.end());
    }
    double low = 0.0;
    double high = 1.0;
    ValueRange(values, low, high);
    // The 44 pixels above the rect hold the two titles. The rect is 170 high and ends at 214,
    // which leaves 56 pixels for tick labels and the legend at 260.
    const PlotArea area{cv::Rect(kPlotLeft, 44, width - kPlotLeft - 20, kPlotHeight - 100), FirstFrame(result),
                        LastFrame(result), low, high};
    DrawAxes(panel, area, "rating channels: " + ResultPrinter::DescribeMode(result.mode),
             "rating (each channel picks one recommended frame)", result.bestFrames);
    // Empty axes have two causes, and the message tells them apart: diagnostics were available but
    // gave no channel values, or there were none at all.
    if (trace.channels.empty()) {
        Text(panel, trace.available ? "this path rates no channels" : "the library offers no diagnostics",
             cv::Point(area.rect.x + 10, area.rect.y + 30), 0.5, kInk);
    }
    const int legendY = area.rect.y + area.rect.height + 46;
    int legendX = area.rect.x;
    for (size_t c = 0; c < 3; ++c) {
        std::vector<std::pair<double, double>> points;
        for (const auto& entry : trace.channels) {
            points.emplace_back(entry.first, entry.second[c]);
        }
        DrawSeries(panel, area, points, kChannelColours[c]);
        const std::string label = std::to_string(c + 1) + ": " + trace.channelNames[c];
        int baseline = 0;
        const cv::Size size = cv::getTextSize(label, kFont, 0.42, 1, &baseline);
        cv::line(panel, cv::Point(legendX, legendY - 4), cv::Point(legendX + 14, legendY - 4), kChannelColours[c], 2);
        Text(panel, label, cv::Point(legendX + 18, legendY), 0.42, kChannelColours[c]);
        // Moves on by the measured text width, with 18 pixels for the colour sample and 24 before
        // the next entry, so long channel names push the later ones along.
        legendX += 18 + size.width + 24;
    }
    if (truth.present && truth.frame >= 0) {
        const cv::Point top = area.At(truth.frame, high);
        cv::drawMarker(panel, cv::Point(top.x, top.y - 2), kInk, cv::MARKER_TRIANGLE_DOWN, 10, 2);
        Text(panel, "ground truth", cv::Point(top.x + 6, top.y + 12), 0.35, kInk);
    }
    return panel;
}

cv::Mat ReportRenderer::SharpnessPlot(const CaptureResult& result, int width)
{
    cv::Mat panel(kSharpnessHeight, width, CV_8UC3, kBackground);
    std::vector<std::pair<double, double>> points;
    std::vector<double> values;
    for (const auto& entry : result.trace.sharpness) {
        points.emplace_back(entry.first, entry.second);
        values.push_back(entry.second);
    }
    double low = 0.0;
    double high = 1.0;
    ValueRange(values, low, high);
    const PlotArea area{cv::Rect(kPlotLeft, 44, width - kPlotLeft - 20, kSharpnessHeight - 90), FirstFrame(result),
                        LastFrame(result), low, high};
    DrawAxes(panel, area, "global sharpness of every frame, as the library measured it",
             "mean Scharr response of the luma plane (0 .. 510)", result.bestFrames);
    DrawSeries(panel, area, points, kInk);
    if (points.empty()) {
        Text(panel, "the library reported no sharpness", cv::Point(area.rect.x + 10, area.rect.y + 30), 0.5, kInk);
    }
    // Refinement moves: an arrow from the rated frame to the frame chosen, with the reason,
    // each label on a row of its own so that no two overlap.
    int row = 0;
    for (const RefinementStep& move : result.trace.moves) {
        // A move that stays on its frame has no arrow to draw. Skipping it before row is raised
        // keeps it from using up a row.
        if (move.from == move.to) {
            continue;
        }
        // Cycles through four heights, 14, 28, 42 and 56 pixels below the top of the plot, then
        // starts at 14 again.
        const int y = area.rect.y + 14 + 14 * (row++ % 4);
        // Only the x of At is used; the height comes from the row, so the value passed in does not
        // matter.
        const cv::Point from(area.At(move.from, low).x, y);
        const cv::Point to(area.At(move.to, low).x, y);
        cv::arrowedLine(panel, from, to, kRankColours[0], 1, cv::LINE_AA, 0, 0.3);
        const std::string label =
            std::to_string(move.from) + " -> " + std::to_string(move.to) + ": " + ResultPrinter::MoveReason(move);
        // The label starts to the right of the arrow's right end, whichever way the move points.
        const cv::Point origin(std::max(from.x, to.x) + 6, y + 4);
        int baseline = 0;
        const cv::Size size = cv::getTextSize(label, kFont, 0.36, 1, &baseline);
        // On a patch of background, so that the plot's lines do not run through the text.
        cv::rectangle(panel, cv::Rect(origin.x - 2, origin.y - size.height - 2, size.width + 4, size.height + 5),
                      kBackground, cv::FILLED);
        Text(panel, label, origin, 0.36, kRankColours[0]);
    }
    return panel;
}

cv::Mat ReportRenderer::RenderCapture(const CaptureResult& result, const std::vector<cv::Mat>& frames,
                                      const GroundTruth& truth)
{
    const int columns = std::max(1, std::min(kColumns, static_cast<int>(frames.size())));
    // Three frames would need only 8 + 3 * 168 = 512 pixels, so the minimum of 720 applies and
    // gives the plots and text room.
    const int width = std::max(720, kMargin + columns * (kTileWidth + kMargin));
    cv::Mat title(kTitleHeight + 20, width, CV_8UC3, kBackground);
    std::string frameList;
    for (int32_t frame : result.bestFrames) {
        frameList += (frameList.empty() ? "" : ", ") + std::to_string(frame);
    }
    const std::string heading =
        result.delivered ? "rated by " + ResultPrinter::DescribeMode(result.mode) : std::string("no result");
    const std::string detail = "recommended: " + (frameList.empty() ? std::string("none") : frameList) +
                               (result.trace.reason.empty() ? std::string() : "   because: " + result.trace.reason);
    Text(title, heading, cv::Point(kMargin, 22), 0.5, kInk);
    Text(title, detail, cv::Point(kMargin, 44), 0.45, kInk);
    // The order of this list is the order from top to bottom in the report.
    std::vector<cv::Mat> parts{title, ContactSheet(result, frames, width), ChannelPlot(result, width, truth),
                               SharpnessPlot(result, width)};
    cv::Mat report;
    cv::vconcat(parts, report);
    return report;
}

cv::Mat ReportRenderer::RenderPhoto(const PhotoResult& result, const FrameImage& photo)
{
    cv::Mat image;
    // Only shrinks: a photo 4000 pixels wide is scaled by 0.32 to 1280, and one of 1280 or less
    // keeps its size.
    const double scale = photo.Width() > 1280 ? 1280.0 / photo.Width() : 1.0;
    cv::resize(photo.Bgr(), image, cv::Size(), scale, scale, cv::INTER_AREA);
    const int titleHeight = kTitleHeight + 22;
    // At least 720 wide for the captions; a narrower photo sits at the left with background beside
    // it.
    cv::Mat canvas(image.rows + titleHeight, std::max(image.cols, 720), CV_8UC3, kBackground);
    image.copyTo(canvas(cv::Rect(0, titleHeight, image.cols, image.rows)));
    auto angle = result.keys.find("HorizonAdjustResult");
    std::string caption;
    if (angle != result.keys.end()) {
        // The library reports the correction; the horizon it found leans the other way.
        const double tilt = -std::strtod(angle->second.c_str(), nullptr);
        // Image rows grow downwards, so a positive tilt lowers the right end. A reported
        // correction of -2 gives a tilt of 2 degrees and a slope of about 0.035; on an image 1280
        // wide the line starts about 22 pixels above the centre and ends about 22 below it.
        const double slope = std::tan(tilt * CV_PI / 180.0);
        const double cx = image.cols / 2.0;
        // Counts in the title band, since the line is drawn on the canvas and not on the photo.
        const double cy = titleHeight + image.rows / 2.0;
        const cv::Point a(0, static_cast<int>(std::lround(cy - slope * cx)));
        const cv::Point b(image.cols - 1, static_cast<int>(std::lround(cy + slope * (image.cols - 1 - cx))));
        cv::line(canvas, a, b, cv::Scalar(0, 0, 255), 2, cv::LINE_AA);
        char text[160];
        std::snprintf(text, sizeof(text), "detected horizon tilt %.2f deg (line through the centre); "
                                          "HorizonAdjustResult %s", tilt, angle->second.c_str());
        caption = text;
    } else {
        // The task key is shown only for a delivered result without a horizon angle.
        auto task = result.keys.find("PHOTO_SMART_PROCESS_TASK");
        caption = result.delivered ? "no horizon found; PHOTO_SMART_PROCESS_TASK " +
                                         (task == result.keys.end() ? std::string("none") : task->second)
                                   : std::string("no result");
    }
    Text(canvas, caption, cv::Point(kMargin, 22), 0.5, kInk);
    // The decoded keys: scenes answered, the task in words.
    std::string decoded;
    for (const std::string& line : PhotoKeys::Describe(result.keys, result.scenes)) {
        decoded += (decoded.empty() ? "" : "   ") + line;
    }
    Text(canvas, decoded, cv::Point(kMargin, 46), 0.45, kInk);
    return canvas;
}

void ReportRenderer::Write(const std::string& path, const cv::Mat& image)
{
    std::vector<uint8_t> bytes;
    const std::string extension = ReportPath::EncoderExtension(path);
    // An unsupported extension is caught before imencode is called. Both failures throw while the
    // report exists only in memory, so nothing has been passed to AtomicFile.
    if (extension.empty() || !cv::imencode(extension, image, bytes)) {
        throw InputError(path, "", "the report could not be encoded");
    }
    AtomicFile::Write(path, bytes);
}

bool ReportRenderer::WriteOrNote(const std::string& path, const std::function<cv::Mat()>& render,
                                 std::vector<std::string>& notes)
{
    // The render callback runs inside the try block, so errors while drawing, including OpenCV's
    // own exceptions, are noted just like write errors. The caller learns of either from the
    // result false and the added note.
    try {
        Write(path, render());
        return true;
    } catch (const std::exception& error) {
        notes.push_back(std::string("the report could not be written: ") + error.what());
        return false;
    }
}

}  // namespace ondrix_cli
