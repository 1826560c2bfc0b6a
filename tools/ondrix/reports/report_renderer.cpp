/*
 * Draws a capture or a photo report as one picture and writes it. For a capture, RenderCapture
 * sets up one CaptureEvidence and one FrameAxis, then stacks the heading, the frame rows, the
 * filmstrip, the answer lanes and two plots; the last four share the axis, so a frame keeps its
 * column through them. A photo gets a text panel above the painted image, with the horizon drawn
 * across it. WriteOrNote chooses between picture and page by the path's extension and turns
 * exceptions into notes.
 */
#include "ondrix/reports/report_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "ondrix/bundles/atomic_file.h"
#include "ondrix/common/input_error.h"
#include "ondrix/common/plural.h"
#include "ondrix/images/media_module_loader.h"
#include "ondrix/reports/analysis_painter.h"
#include "ondrix/reports/face_state.h"
#include "ondrix/reports/nice_ticks.h"
#include "ondrix/reports/photo_keys.h"
#include "ondrix/reports/report_path.h"
#include "ondrix/reports/result_printer.h"

namespace ondrix_cli {
namespace {

constexpr int kCaptureWidth = 1600;
// A narrower photo sits at the left of a canvas this wide, and the text above it wraps to this
// width.
constexpr int kPhotoMinWidth = 1000;
constexpr int kMargin = 12;
constexpr int kAxisLeft = 84;  // room for the lane names and the value ticks
constexpr int kAxisRight = 16;
constexpr int kRecommendedWidth = 480;
constexpr int kDisplayWidth = 240;
// The strip's tile stays between these two widths. The 1500 pixels between the axis margins hold
// 125 frames at the smallest tile; beyond that the page widens.
constexpr int kMaxStripTile = 160;
constexpr int kMinStripTile = 12;
constexpr int kLaneHeight = 14;
constexpr int kChannelPlotHeight = 240;
constexpr int kSharpnessPlotHeight = 200;
constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
// Colours are in OpenCV's order of blue, green, red, so (30, 30, 200) is a red.
const cv::Scalar kBackground(245, 245, 245);
const cv::Scalar kInk(40, 40, 40);
const cv::Scalar kFaint(150, 150, 150);
const cv::Scalar kGrid(215, 215, 215);
const cv::Scalar kDisplayMark(200, 120, 20);
const cv::Scalar kWarning(30, 30, 200);
// One colour for each of three slots. Code that indexes this array by slot has to make sure the
// slot is below 3.
const cv::Scalar kRankColours[] = {cv::Scalar(30, 30, 220), cv::Scalar(0, 140, 255), cv::Scalar(0, 190, 220)};
const cv::Scalar kChannelColours[] = {cv::Scalar(40, 40, 220), cv::Scalar(40, 160, 40), cv::Scalar(200, 90, 30)};

void Text(cv::Mat& image, const std::string& text, cv::Point origin, double scale, const cv::Scalar& colour,
          int thickness = 1)
{
    cv::putText(image, text, origin, kFont, scale, colour, thickness, cv::LINE_AA);
}

int TextWidth(const std::string& text, double scale)
{
    int baseline = 0;
    return cv::getTextSize(text, kFont, scale, 1, &baseline).width;
}

// Splits `text` at spaces into lines no wider than `width` pixels at `scale`.
std::vector<std::string> Wrap(const std::string& text, int width, double scale)
{
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    // The last word sets start to size() + 1, which ends the loop. An empty text passes once with
    // an empty word and so gives no line.
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string word = text.substr(start, end - start);
        const std::string candidate = line.empty() ? word : line + " " + word;
        // A word wider than the width is not split: it gets a line of its own and runs past the
        // limit.
        if (!line.empty() && TextWidth(candidate, scale) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        start = end + 1;
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// A panel of wrapped text lines, `width` wide.
cv::Mat TextPanel(const std::vector<std::pair<std::string, double>>& paragraphs, int width)
{
    std::vector<std::pair<std::string, double>> lines;
    for (const auto& paragraph : paragraphs) {
        for (const std::string& line : Wrap(paragraph.first, width - 2 * kMargin, paragraph.second)) {
            lines.emplace_back(line, paragraph.second);
        }
    }
    int height = kMargin;
    for (const auto& line : lines) {
        // The line height follows the scale: 0.5 gives 20 + 6 pixels. The drawing loop below has
        // to advance by the same amount, or the last lines would leave the panel.
        height += static_cast<int>(line.second * 40) + 6;
    }
    cv::Mat panel(height + kMargin / 2, width, CV_8UC3, kBackground);
    int y = kMargin / 2;
    for (const auto& line : lines) {
        // y is the baseline of the text, so it moves down before the line is drawn, not after.
        y += static_cast<int>(line.second * 40) + 6;
        Text(panel, line.first, cv::Point(kMargin, y), line.second, kInk, line.second >= 0.6 ? 2 : 1);
    }
    return panel;
}

// Position of the frame in the list, or -1 when it is not there. In the recommended list this is
// the slot, and so the index of its colour; a frame listed twice gets its first position.
int RankOf(const std::vector<int32_t>& frames, int32_t frame)
{
    auto it = std::find(frames.begin(), frames.end(), frame);
    return it == frames.end() ? -1 : static_cast<int>(it - frames.begin());
}

// Keeps the aspect ratio: a 640 x 480 image at width 240 becomes 180 high. The max calls keep the
// division defined and the height at least 1. INTER_AREA averages pixels, which avoids moire when
// shrinking; enlarging interpolates instead.
cv::Mat Resized(const cv::Mat& image, int width)
{
    cv::Mat out;
    const int height = std::max(1, width * image.rows / std::max(1, image.cols));
    cv::resize(image, out, cv::Size(width, height), 0, 0, width < image.cols ? cv::INTER_AREA : cv::INTER_LINEAR);
    return out;
}

// The filmstrip's frame axis, which every lane and plot below it shares: frame index i
// takes the column [x(i), x(i) + tile).
struct FrameAxis {
    int left = kAxisLeft;
    int tile = kMaxStripTile;
    int count = 0;

    // Takes an index into the capture, not a frame number. With left at 84 and a tile of 50, index
    // 2 starts at 184; X(count) is the right edge of the last column.
    int X(int index) const { return left + index * tile; }
    int Centre(int index) const { return X(index) + tile / 2; }
    int Right() const { return X(count); }
};

// Every how many frames a number fits under the strip: 1, 2, 5, 10, 20 ...
int LabelEvery(int tile)
{
    // A label is given 26 pixels: a tile of 12 leads to every fifth frame (60 pixels), since every
    // second would have just 24.
    for (int every : {1, 2, 5, 10, 20, 50}) {
        if (every * tile >= 26) {
            return every;
        }
    }
    return 100;
}

// Expects at least axis.count entries in the numbers; RenderCapture keeps to this when it sets the
// count.
void FrameNumbers(cv::Mat& panel, const FrameAxis& axis, const std::vector<int32_t>& numbers, int y)
{
    const int every = LabelEvery(axis.tile);
    for (int i = 0; i < axis.count; ++i) {
        // The test is on the frame number, not on the index, so the labels are multiples of the
        // step even when the capture starts at some other number.
        if (numbers[static_cast<size_t>(i)] % every == 0) {
            const std::string label = std::to_string(numbers[static_cast<size_t>(i)]);
            Text(panel, label, cv::Point(axis.Centre(i) - TextWidth(label, 0.35) / 2, y), 0.35, kInk);
        }
    }
}

// Vertical lines at the recommended frames, in their slot colours.
void SlotLines(cv::Mat& panel, const FrameAxis& axis, const CaptureEvidence& evidence, const std::vector<int32_t>& best,
               int top, int bottom)
{
    for (size_t slot = 0; slot < best.size() && slot < 3; ++slot) {
        const int index = evidence.IndexOf(best[slot]);
        // A recommended frame that the capture does not contain has no column, so it gets no line.
        if (index >= 0) {
            cv::line(panel, cv::Point(axis.Centre(index), top), cv::Point(axis.Centre(index), bottom),
                     kRankColours[slot], 1, cv::LINE_AA);
        }
    }
}

std::string FrameList(const std::vector<int32_t>& frames)
{
    return JoinNumbers(frames);
}

// The first, larger paragraph says either why there is no result or how the frames were rated.
// What the rating could use and the frame lists follow in both cases.
cv::Mat Heading(const CaptureResult& result, const CaptureEvidence& evidence, const GroundTruth& truth, int width)
{
    std::vector<std::pair<std::string, double>> paragraphs;
    if (!result.delivered) {
        paragraphs.emplace_back("No result: " + ResultPrinter::NoResultMessage(result.refusedFrames), 0.7);
    } else {
        paragraphs.emplace_back("Rated by " + evidence.PathWording(), 0.7);
        if (!result.trace.reason.empty()) {
            paragraphs.emplace_back("Why this path: " + result.trace.reason, 0.5);
        }
    }
    paragraphs.emplace_back("The rating could use: " + evidence.CouldUse(), 0.55);
    paragraphs.emplace_back("Recommended: " + FrameList(result.bestFrames) + "    display: " +
                                FrameList(result.displayFrames) + "    " + Plural(result.frames, "frame"),
                            0.5);
    // A ground truth can be present without naming a frame; a negative number then leaves the line
    // out.
    if (truth.present && truth.frame >= 0) {
        paragraphs.emplace_back("Ground truth: frame " + std::to_string(truth.frame) + " (" + truth.description + ")",
                                0.5);
    }
    return TextPanel(paragraphs, width);
}

// Numbers the channels from 1, as the legend of the channel plot does. A frame without an entry
// yields an empty string, which RecommendedRow takes as the sign to leave the line out.
std::string ChannelValuesAt(const RatingTrace& trace, int32_t frame)
{
    auto it = trace.channels.find(frame);
    if (it == trace.channels.end()) {
        return "";
    }
    std::string text;
    for (size_t c = 0; c < it->second.size(); ++c) {
        char value[32];
        std::snprintf(value, sizeof(value), "%.3g", static_cast<double>(it->second[c]));
        text += (c == 0 ? "" : ", ") + std::to_string(c + 1) + ": " + value;
    }
    return "channels at " + std::to_string(frame) + ": " + text;
}

cv::Mat RecommendedRow(const CaptureResult& result, const CaptureBundle& bundle, const std::vector<cv::Mat>& thumbnails,
                       const CaptureEvidence& evidence, int width)
{
    const size_t count = std::min<size_t>(3, result.bestFrames.size());
    if (count == 0 || thumbnails.empty()) {
        return TextPanel({{result.delivered ? "No frame was recommended." : "", 0.5}}, width);
    }
    // Divides by 3 even when fewer frames are shown, so that one frame does not fill the page. At
    // width 1600 three frames give (1600 - 48) / 3 = 517, which the cap brings down to 480.
    const int tileWidth = std::min(kRecommendedWidth, (width - (static_cast<int>(count) + 1) * kMargin) / 3);
    std::vector<cv::Mat> tiles;
    int height = 0;
    for (size_t slot = 0; slot < count; ++slot) {
        const int32_t frame = result.bestFrames[slot];
        const RefinementStep* move = evidence.MoveOf(slot);
        // After a refinement move the recommended frame and the rated one differ. The channel
        // values are looked up for the rated frame, and its analyses stand in when the recommended
        // frame has none.
        const int32_t rated = evidence.RatedFrameOf(slot);
        std::string note;
        cv::Mat image = ReportRenderer::AnnotatedFrame(bundle, thumbnails, evidence, frame, rated, tileWidth, note);
        std::vector<std::pair<std::string, double>> lines{
            {"slot " + std::to_string(slot + 1) + ": frame " + std::to_string(frame), 0.6},
            {evidence.SlotLabel(slot), 0.45}};
        // A step may exist without changing the frame, and then gets no line. snprintf cuts a long
        // reason to fit the buffer.
        if (move != nullptr && move->from != move->to) {
            char values[160];
            std::snprintf(values, sizeof(values), "moved from %d: %s (%.4g -> %.4g)", move->from,
                          ResultPrinter::MoveReason(*move).c_str(), static_cast<double>(move->fromValue),
                          static_cast<double>(move->toValue));
            lines.emplace_back(values, 0.42);
        }
        const std::string channels = ChannelValuesAt(result.trace, rated);
        if (!channels.empty()) {
            lines.emplace_back(channels, 0.42);
        }
        if (!note.empty()) {
            lines.emplace_back(note, 0.42);
        }
        cv::Mat caption = TextPanel(lines, tileWidth + kMargin);
        // The tile holds the image with 4 pixels around it and the caption below. The slot colour
        // is filled over the whole upper area and the image copied on top, which leaves the colour
        // as a border.
        cv::Mat tile(image.rows + caption.rows + 8, tileWidth + 8, CV_8UC3, kBackground);
        cv::rectangle(tile, cv::Rect(0, 0, tileWidth + 8, image.rows + 8), kRankColours[slot], cv::FILLED);
        image.copyTo(tile(cv::Rect(4, 4, image.cols, image.rows)));
        // The caption is tileWidth + 12 wide and the tile tileWidth + 8, so the last 4 columns are
        // cut off; wrapped text normally ends before them. Without the min, the rectangle would
        // reach outside the tile and OpenCV would throw.
        caption(cv::Rect(0, 0, std::min(caption.cols, tile.cols), caption.rows))
            .copyTo(tile(cv::Rect(0, image.rows + 8, std::min(caption.cols, tile.cols), caption.rows)));
        height = std::max(height, tile.rows);
        tiles.push_back(tile);
    }
    // Captions differ in height, so the row takes the tallest tile. At full size three tiles of
    // 488 with gaps of 12 end at 1500, inside the 1600 wide page.
    cv::Mat row(height + kMargin, width, CV_8UC3, kBackground);
    int x = kMargin;
    for (const cv::Mat& tile : tiles) {
        tile.copyTo(row(cv::Rect(x, 0, tile.cols, tile.rows)));
        x += tile.cols + kMargin;
    }
    return row;
}

cv::Mat DisplayRow(const CaptureResult& result, const std::vector<cv::Mat>& thumbnails, const CaptureEvidence& evidence,
                   int width)
{
    // An empty Mat stands for no row; Append then leaves it out of the page.
    if (result.displayFrames.empty() || thumbnails.empty()) {
        return cv::Mat();
    }
    // At width 1600 this gives 1588 / 252 = 6 columns, and seven frames then take (7 + 5) / 6 = 2
    // rows.
    const int columns = std::max(1, (width - kMargin) / (kDisplayWidth + kMargin));
    // The cell height comes from the first thumbnail, so the layout relies on the thumbnails
    // sharing one aspect ratio: the copy below fills a cell of exactly this size.
    const int tileHeight = std::max(1, kDisplayWidth * thumbnails[0].rows / std::max(1, thumbnails[0].cols));
    const int rows = (static_cast<int>(result.displayFrames.size()) + columns - 1) / columns;
    const int cellHeight = tileHeight + 26;
    cv::Mat panel(30 + rows * cellHeight, width, CV_8UC3, kBackground);
    Text(panel, "Display frames (spread over the capture)", cv::Point(kMargin, 20), 0.5, kInk);
    for (size_t i = 0; i < result.displayFrames.size(); ++i) {
        const int32_t frame = result.displayFrames[i];
        const int x = kMargin + static_cast<int>(i) % columns * (kDisplayWidth + kMargin);
        const int y = 30 + static_cast<int>(i) / columns * cellHeight;
        const int index = evidence.IndexOf(frame);
        const cv::Rect cell(x, y, kDisplayWidth, tileHeight);
        // A frame that the capture does not contain keeps its label but leaves the cell blank.
        if (index >= 0) {
            Resized(thumbnails[static_cast<size_t>(index)], kDisplayWidth).rowRange(0, tileHeight).copyTo(panel(cell));
        }
        const std::string mark = evidence.DisplayMark(frame);
        std::string label = "display " + std::to_string(i + 1) + ": frame " + std::to_string(frame);
        if (!mark.empty()) {
            cv::rectangle(panel, cell, kWarning, 3);
            cv::line(panel, cell.tl(), cell.br(), kWarning, 2, cv::LINE_AA);
            label += "  - " + mark + "!";
        }
        Text(panel, label, cv::Point(x, y + tileHeight + 17), 0.45, mark.empty() ? kInk : kWarning,
             mark.empty() ? 1 : 2);
    }
    return panel;
}

cv::Mat Filmstrip(const CaptureResult& result, const std::vector<cv::Mat>& thumbnails, const FrameAxis& axis, int width)
{
    // Without thumbnails the band stays blank at one tile high, and the frame numbers are still
    // drawn under it.
    const int tileHeight =
        thumbnails.empty() ? axis.tile : std::max(1, axis.tile * thumbnails[0].rows / std::max(1, thumbnails[0].cols));
    cv::Mat panel(tileHeight + 52, width, CV_8UC3, kBackground);
    Text(panel, "Every frame, in capture order (framed: recommended; blue bar: display)", cv::Point(kMargin, 18), 0.5,
         kInk);
    const int top = 28;
    for (int i = 0; i < axis.count && i < static_cast<int>(thumbnails.size()); ++i) {
        const int32_t frame = result.frameNumbers[static_cast<size_t>(i)];
        // One pixel stays free on either side, so neighbouring frames do not touch. The resize
        // below goes straight to the cell's size, so a thumbnail of another shape is stretched to
        // fit.
        const cv::Rect cell(axis.X(i) + 1, top, axis.tile - 2, tileHeight);
        cv::Mat tile;
        cv::resize(thumbnails[static_cast<size_t>(i)], tile, cell.size(), 0, 0, cv::INTER_AREA);
        tile.copyTo(panel(cell));
        const int slot = RankOf(result.bestFrames, frame);
        if (slot >= 0 && slot < 3) {
            // The border grows with the tile: 10 pixels at a tile of 160, but no less than 2 at a
            // tile of 12.
            cv::rectangle(panel, cell, kRankColours[slot], std::max(2, axis.tile / 16));
        }
        if (RankOf(result.displayFrames, frame) >= 0) {
            // Drawn after the slot border and just along the bottom, so a frame that is both
            // recommended and displayed shows both marks.
            cv::rectangle(panel, cv::Rect(cell.x, cell.y + cell.height - 4, cell.width, 4), kDisplayMark, cv::FILLED);
        }
    }
    FrameNumbers(panel, axis, result.frameNumbers, top + tileHeight + 16);
    Text(panel, "frame", cv::Point(kMargin, top + tileHeight + 16), 0.35, kInk);
    return panel;
}

// One row per analysis: a filled cell where the frame had that answer, a hollow one where
// it had none.
cv::Mat AnswerLanes(const CaptureResult& result, const FrameAxis& axis, const CaptureEvidence& evidence, int width)
{
    const std::vector<AnswerLane>& lanes = evidence.Lanes();
    // One row more than there are lanes, for the "rated" row at the end.
    cv::Mat panel(26 + static_cast<int>(lanes.size() + 1) * kLaneHeight, width, CV_8UC3, kBackground);
    Text(panel, "Answers per frame (filled: answered, with the count; hollow: no answer)", cv::Point(kMargin, 16), 0.45,
         kInk);
    // Writes a row's name and returns its top, so that the lanes and the last row share one
    // spacing: row 0 starts at 22, row 3 at 64.
    auto laneRow = [&](size_t row, const std::string& name) {
        const int y = 22 + static_cast<int>(row) * kLaneHeight;
        Text(panel, name, cv::Point(4, y + kLaneHeight - 3), 0.36, kInk);
        return y;
    };
    for (size_t l = 0; l < lanes.size(); ++l) {
        const int y = laneRow(l, lanes[l].name);
        for (int i = 0; i < axis.count; ++i) {
            // Each lane carries a pointer to the member of the counts that it shows, so a further
            // lane needs no change in this loop.
            const size_t count = evidence.CountsOf(result.frameNumbers[static_cast<size_t>(i)]).*(lanes[l].count);
            const cv::Rect cell(axis.X(i) + 1, y + 1, axis.tile - 2, kLaneHeight - 2);
            if (count == 0) {
                cv::rectangle(panel, cell, kGrid, 1);
                continue;
            }
            cv::rectangle(panel, cell, lanes[l].colour, cv::FILLED);
            // In a narrower tile the number has no room; the filled cell alone then says that the
            // frame was answered.
            if (axis.tile >= 14) {
                Text(panel, std::to_string(count), cv::Point(cell.x + 2, cell.y + cell.height - 2), 0.3,
                     cv::Scalar(255, 255, 255));
            }
        }
    }
    // Which frames the rating rated (they carry channel values).
    const int y = laneRow(lanes.size(), "rated");
    for (int i = 0; i < axis.count; ++i) {
        const bool rated = result.trace.channels.count(result.frameNumbers[static_cast<size_t>(i)]) != 0;
        const cv::Rect cell(axis.X(i) + 1, y + 1, axis.tile - 2, kLaneHeight - 2);
        cv::rectangle(panel, cell, rated ? kInk : kGrid, rated ? cv::FILLED : 1);
    }
    return panel;
}

// A plot over the frame axis: value ticks at round numbers on the left, the recommended
// frames as lines; `series` are (frame index, value) points.
struct Plot {
    cv::Mat panel;
    cv::Rect area;
    NiceTicks ticks;

    // Image y grows downwards, so the height is taken off the bottom edge: with ticks from 0 to
    // 100, the value 50 lands halfway up. The ticks must span more than nothing, or this would
    // divide by zero; NiceTicks::For widens a flat range for that reason.
    int Y(double value) const
    {
        const double f = (value - ticks.low) / (ticks.high - ticks.low);
        return area.y + area.height - static_cast<int>(std::lround(f * area.height));
    }
};

Plot MakePlot(const std::string& title, const std::vector<double>& values, const FrameAxis& axis,
              const CaptureResult& result, const CaptureEvidence& evidence, int width, int height)
{
    Plot plot;
    plot.panel = cv::Mat(height, width, CV_8UC3, kBackground);
    // The 36 pixels above the area hold the title. Of the 34 below, the frame numbers take the
    // upper line and the legend of the channel plot the lower one.
    plot.area = cv::Rect(axis.left, 36, axis.Right() - axis.left, height - 70);
    double low = 0.0;
    double high = 1.0;
    if (!values.empty()) {
        const auto range = std::minmax_element(values.begin(), values.end());
        // The axis starts at 0, or lower when a value is negative, so that small differences
        // between large values are not blown up. With no values it runs from 0 to 1.
        low = std::min(0.0, *range.first);
        high = *range.second;
    }
    plot.ticks = NiceTicks::For(low, high, 4);
    Text(plot.panel, title, cv::Point(kMargin, 20), 0.5, kInk);
    for (double tick : plot.ticks.values) {
        const int y = plot.Y(tick);
        cv::line(plot.panel, cv::Point(plot.area.x, y), cv::Point(plot.area.x + plot.area.width, y), kGrid, 1);
        const std::string label = plot.ticks.Label(tick);
        Text(plot.panel, label, cv::Point(plot.area.x - 6 - TextWidth(label, 0.35), y + 4), 0.35, kInk);
    }
    cv::rectangle(plot.panel, plot.area, kFaint, 1);
    // Grid, border and slot lines are drawn before the caller adds its series, so the curves end
    // up on top.
    SlotLines(plot.panel, axis, evidence, result.bestFrames, plot.area.y, plot.area.y + plot.area.height);
    FrameNumbers(plot.panel, axis, result.frameNumbers, plot.area.y + plot.area.height + 16);
    return plot;
}

// Joins each point to the one before it in the list, so the points have to arrive in frame order
// or the line would run back on itself. Frames without a point are bridged by a straight line.
void Series(Plot& plot, const FrameAxis& axis, const std::vector<std::pair<int, double>>& points,
            const cv::Scalar& colour)
{
    for (size_t i = 0; i < points.size(); ++i) {
        const cv::Point p(axis.Centre(points[i].first), plot.Y(points[i].second));
        cv::circle(plot.panel, p, 3, colour, cv::FILLED, cv::LINE_AA);
        if (i > 0) {
            cv::line(plot.panel, cv::Point(axis.Centre(points[i - 1].first), plot.Y(points[i - 1].second)), p, colour,
                     1, cv::LINE_AA);
        }
    }
}

cv::Mat ChannelPlot(const CaptureResult& result, const FrameAxis& axis, const CaptureEvidence& evidence,
                    const GroundTruth& truth, int width)
{
    const RatingTrace& trace = result.trace;
    std::vector<double> values;
    // The values of the channels go into one list, so they share one value axis and their heights
    // can be compared.
    for (const auto& entry : trace.channels) {
        values.insert(values.end(), entry.second.begin(), entry.second.end());
    }
    Plot plot = MakePlot("Rating channels of the rated frames (each channel picks at most one recommended frame)",
                         values, axis, result, evidence, width, kChannelPlotHeight);
    if (trace.channels.empty()) {
        // An empty map has two causes, which trace.available tells apart: the rating path has no
        // channels, or there are no diagnostics to read.
        Text(plot.panel, trace.available ? "this path rates no channels" : "the library offers no diagnostics",
             cv::Point(plot.area.x + 10, plot.area.y + 30), 0.5, kInk);
    }
    int legendX = plot.area.x;
    // Reads channels 0 to 2 of each entry and the name of each, so an entry must hold three
    // values.
    for (size_t c = 0; c < 3 && !trace.channels.empty(); ++c) {
        std::vector<std::pair<int, double>> points;
        for (const auto& entry : trace.channels) {
            const int index = evidence.IndexOf(entry.first);
            if (index >= 0) {
                points.emplace_back(index, entry.second[c]);
            }
        }
        Series(plot, axis, points, kChannelColours[c]);
        const std::string label = std::to_string(c + 1) + ": " + trace.channelNames[c];
        const int y = plot.panel.rows - 6;
        cv::line(plot.panel, cv::Point(legendX, y - 4), cv::Point(legendX + 14, y - 4), kChannelColours[c], 2);
        Text(plot.panel, label, cv::Point(legendX + 18, y), 0.42, kChannelColours[c]);
        // The next legend entry starts after the measured width of this one, so long channel names
        // do not overlap.
        legendX += 18 + TextWidth(label, 0.42) + 24;
    }
    const int truthIndex = truth.present ? evidence.IndexOf(truth.frame) : -1;
    if (truthIndex >= 0) {
        // The tip of the marker sits just above the plot area, where it does not cover the curves.
        const cv::Point top(axis.Centre(truthIndex), plot.area.y - 2);
        cv::drawMarker(plot.panel, top, kInk, cv::MARKER_TRIANGLE_DOWN, 10, 2);
        Text(plot.panel, "ground truth", cv::Point(top.x + 8, top.y), 0.35, kInk);
    }
    return plot.panel;
}

cv::Mat SharpnessPlot(const CaptureResult& result, const FrameAxis& axis, const CaptureEvidence& evidence, int width)
{
    std::vector<std::pair<int, double>> points;
    std::vector<double> values;
    for (const auto& entry : result.trace.sharpness) {
        const int index = evidence.IndexOf(entry.first);
        // A frame outside the capture is left out of both lists, so it cannot stretch the value
        // axis for a point that is not drawn.
        if (index >= 0) {
            points.emplace_back(index, entry.second);
            values.push_back(entry.second);
        }
    }
    Plot plot =
        MakePlot("Global sharpness of every frame as the library measured it (mean Scharr response of the luma)",
                 values, axis, result, evidence, width, kSharpnessPlotHeight);
    Series(plot, axis, points, kInk);
    if (points.empty()) {
        Text(plot.panel, "the library reported no sharpness", cv::Point(plot.area.x + 10, plot.area.y + 30), 0.5, kInk);
    }
    // Refinement moves: an arrow from the rated frame to the frame chosen, each label on a
    // row of its own so that no two overlap.
    int row = 0;
    for (const RefinementStep& move : result.trace.moves) {
        const int from = evidence.IndexOf(move.from);
        const int to = evidence.IndexOf(move.to);
        // An arrow needs two different frames that both have a column. The test comes before row
        // is advanced, so a skipped move uses up no row.
        if (move.from == move.to || from < 0 || to < 0) {
            continue;
        }
        // Four rows, 14 pixels apart, are used in turn: the fifth arrow is drawn at the height of
        // the first.
        const int y = plot.area.y + 14 + 14 * (row++ % 4);
        cv::arrowedLine(plot.panel, cv::Point(axis.Centre(from), y), cv::Point(axis.Centre(to), y), kRankColours[0], 1,
                        cv::LINE_AA, 0, 0.3);
        const std::string label =
            std::to_string(move.from) + " -> " + std::to_string(move.to) + ": " + ResultPrinter::MoveReason(move);
        cv::Point origin(std::max(axis.Centre(from), axis.Centre(to)) + 6, y + 4);
        const int textWidth = TextWidth(label, 0.36);
        // The label stands to the right of the arrow, and moves to its left when it would pass the
        // edge of the page.
        if (origin.x + textWidth > width) {
            origin.x = std::min(axis.Centre(from), axis.Centre(to)) - 6 - textWidth;
        }
        // Clears the ground behind the label, because the curve and the slot lines are already
        // drawn and would run through the text.
        cv::rectangle(plot.panel, cv::Rect(origin.x - 2, origin.y - 11, textWidth + 4, 15), kBackground, cv::FILLED);
        Text(plot.panel, label, origin, 0.36, kRankColours[0]);
    }
    return plot.panel;
}

void Append(std::vector<cv::Mat>& parts, const cv::Mat& part)
{
    // An empty part has no columns, so RenderCapture could neither pad nor stack it.
    if (!part.empty()) {
        parts.push_back(part);
    }
}

}  // namespace

// Paints the frame's own answers when it has some, otherwise those of the rated frame given as
// fallback, and then says so in note, so that they are not taken for the frame's own. When the own
// answers are used, note is left untouched, so the caller should pass it in empty.
cv::Mat ReportRenderer::AnnotatedFrame(const CaptureBundle& bundle, const std::vector<cv::Mat>& thumbnails,
                                       const CaptureEvidence& evidence, int32_t frame, int32_t fallback, int width,
                                       std::string& note)
{
    const int index = evidence.IndexOf(frame);
    if (index < 0 || static_cast<size_t>(index) >= thumbnails.size()) {
        note = "frame " + std::to_string(frame) + " is not in the capture";
        return cv::Mat(std::max(1, width * 3 / 4), width, CV_8UC3, cv::Scalar(0, 0, 0));
    }
    cv::Mat image = Resized(thumbnails[static_cast<size_t>(index)], width);
    const cv::Size frameSize(bundle.width, bundle.height);
    // One index serves the thumbnails and the bundle's frames, so both lists have to be in capture
    // order.
    const FrameAnswers& own = bundle.frames[static_cast<size_t>(index)].answers;
    const int rated = evidence.IndexOf(fallback);
    if (AnalysisPainter::HasAnything(own)) {
        AnalysisPainter::Paint(image, own, frameSize);
    } else if (rated >= 0 && fallback != frame &&
               AnalysisPainter::HasAnything(bundle.frames[static_cast<size_t>(rated)].answers)) {
        AnalysisPainter::Paint(image, bundle.frames[static_cast<size_t>(rated)].answers, frameSize);
        note = "drawn: the analyses of rated frame " + std::to_string(fallback) + " (frame " + std::to_string(frame) +
               " has none of its own)";
    } else {
        note = "no analyses answered for this frame";
    }
    return image;
}

cv::Mat ReportRenderer::RenderCapture(const CaptureResult& result, const CaptureBundle& bundle,
                                      const std::vector<cv::Mat>& thumbnails)
{
    const CaptureEvidence evidence(result, bundle, thumbnails);
    const int width = kCaptureWidth;
    FrameAxis axis;
    // With thumbnails the count is the smaller of both lists, so either can be indexed up to it.
    // Without them the frame numbers alone set the axis, and the lanes and plots are still drawn.
    axis.count = static_cast<int>(std::min(thumbnails.size(), result.frameNumbers.size()));
    if (axis.count == 0) {
        axis.count = static_cast<int>(result.frameNumbers.size());
    }
    // Shares out the 1500 pixels between the axis margins: 30 frames get 50 each, 5 would get 300
    // and are held to 160, 200 would get 7 and are raised to 12.
    axis.tile =
        std::max(kMinStripTile, std::min(kMaxStripTile, (width - kAxisLeft - kAxisRight) / std::max(1, axis.count)));
    std::vector<cv::Mat> parts;
    Append(parts, Heading(result, evidence, bundle.groundTruth, width));
    Append(parts, RecommendedRow(result, bundle, thumbnails, evidence, width));
    Append(parts, DisplayRow(result, thumbnails, evidence, width));
    // A strip wider than the page (very many frames at the smallest tile) widens the page.
    const int stripWidth = std::max(width, axis.Right() + kAxisRight);
    std::vector<cv::Mat> axisParts{Filmstrip(result, thumbnails, axis, stripWidth),
                                   AnswerLanes(result, axis, evidence, stripWidth),
                                   ChannelPlot(result, axis, evidence, bundle.groundTruth, stripWidth),
                                   SharpnessPlot(result, axis, evidence, stripWidth)};
    // The upper parts are laid out at the page width and filled up on the right, because vconcat
    // needs parts of equal width. With 200 frames the strip is 84 + 2400 + 16 = 2500 wide, so they
    // gain 900 pixels.
    for (cv::Mat& part : parts) {
        if (part.cols < stripWidth) {
            cv::copyMakeBorder(part, part, 0, 0, 0, stripWidth - part.cols, cv::BORDER_CONSTANT, kBackground);
        }
    }
    parts.insert(parts.end(), axisParts.begin(), axisParts.end());
    cv::Mat report;
    cv::vconcat(parts, report);
    return report;
}

cv::Mat ReportRenderer::RenderPhoto(const PhotoResult& result, const PhotoInput& input, const FrameImage& photo)
{
    cv::Mat image;
    // Shrinks but never enlarges: a photo 2560 wide is halved, one 800 wide keeps its size.
    const double scale = photo.Width() > 1280 ? 1280.0 / photo.Width() : 1.0;
    cv::resize(photo.Bgr(), image, cv::Size(), scale, scale, cv::INTER_AREA);
    AnalysisPainter::Paint(image, input.answers, cv::Size(photo.Width(), photo.Height()));
    const int width = std::max(image.cols, kPhotoMinWidth);
    std::vector<std::pair<std::string, double>> paragraphs;
    auto angle = result.keys.find("HorizonAdjustResult");
    double tilt = 0.0;
    if (!result.delivered) {
        paragraphs.emplace_back("No result", 0.6);
    } else if (angle != result.keys.end()) {
        // The library reports the correction; the horizon it found leans the other way.
        tilt = -std::strtod(angle->second.c_str(), nullptr);
        char text[160];
        std::snprintf(text, sizeof(text),
                      "Detected horizon tilt %.2f deg (the line through the centre); HorizonAdjustResult %s", tilt,
                      angle->second.c_str());
        paragraphs.emplace_back(text, 0.55);
    } else {
        auto task = result.keys.find("PHOTO_SMART_PROCESS_TASK");
        paragraphs.emplace_back("No horizon found; PHOTO_SMART_PROCESS_TASK " +
                                    (task == result.keys.end() ? std::string("none") : task->second),
                                0.55);
    }
    // Added without a delivered result too, so the scenes line is there in each case.
    for (const std::string& line : PhotoKeys::Describe(result.keys, result.scenes)) {
        paragraphs.emplace_back(line, 0.45);
    }
    for (const std::string& line : FaceState::Describe(input.answers.faces)) {
        paragraphs.emplace_back(line, 0.45);
    }
    // Made before the canvas, because the height of the wrapped text decides where the photo
    // starts.
    const cv::Mat heading = TextPanel(paragraphs, width);
    cv::Mat canvas(heading.rows + image.rows, width, CV_8UC3, kBackground);
    heading.copyTo(canvas(cv::Rect(0, 0, width, heading.rows)));
    image.copyTo(canvas(cv::Rect(0, heading.rows, image.cols, image.rows)));
    if (angle != result.keys.end()) {
        // The line runs through the centre of the photo, and cy includes the heading because the
        // line is drawn on the canvas. A HorizonAdjustResult of -2 gives a tilt of 2 and a slope
        // of 0.035: on a photo 1280 wide the line is about 22 pixels higher than the centre at the
        // left edge and as much lower at the right.
        const double slope = std::tan(tilt * CV_PI / 180.0);
        const double cx = image.cols / 2.0;
        const double cy = heading.rows + image.rows / 2.0;
        const cv::Point a(0, static_cast<int>(std::lround(cy - slope * cx)));
        const cv::Point b(image.cols - 1, static_cast<int>(std::lround(cy + slope * (image.cols - 1 - cx))));
        cv::line(canvas, a, b, cv::Scalar(0, 0, 255), 2, cv::LINE_AA);
    }
    return canvas;
}

// Encodes in memory before the path is touched, so a failed encoding throws without writing
// anything.
void ReportRenderer::Write(const std::string& path, const cv::Mat& image)
{
    std::vector<uint8_t> bytes;
    const std::string extension = ReportPath::EncoderExtension(path);
    // The order matters: the encoder is asked only for a picture format. A page is text and goes
    // through WriteOrNote, so ".html" counts as a failure here.
    if (extension.empty() || extension == ".html" || !MediaModuleLoader::Get().Encode(extension, image, {}, bytes)) {
        throw InputError(path, "", "the report could not be encoded");
    }
    AtomicFile::Write(path, bytes);
}

// Takes callables rather than finished results, so just the form that the path asks for is
// rendered, and it is rendered inside the try. A failure while drawing therefore becomes a note,
// as one while writing does, and the caller gets false instead of an exception.
bool ReportRenderer::WriteOrNote(const std::string& path, const std::function<cv::Mat()>& picture,
                                 const std::function<std::string()>& page, std::vector<std::string>& notes)
{
    try {
        if (ReportPath::EncoderExtension(path) == ".html") {
            AtomicFile::Write(path, page());
        } else {
            Write(path, picture());
        }
        return true;
    } catch (const std::exception& error) {
        notes.push_back(std::string("the report could not be written: ") + error.what());
        return false;
    }
}

}  // namespace ondrix_cli
