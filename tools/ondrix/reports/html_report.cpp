/*
 * Builds self-contained HTML pages for a capture and for a single photo, with the pictures
 * embedded as base64 data URIs and the style inline. For a capture, CapturePage appends section
 * after section to one stream, taking its judgements from CaptureEvidence, and ends with a JSON
 * block and the script that reads it. Elements that carry a data-frame attribute are tied by the
 * script to that frame's entry in the JSON. The filmstrip, the answer lanes and both plots share
 * one horizontal scale, so a frame sits in the same column in each. The photo page has no script.
 */
#include "ondrix/reports/html_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>  // the encoders' parameter names; the encoders are the media module's
#include <opencv2/imgproc.hpp>

#include "ondrix/common/plural.h"
#include "ondrix/images/media_module_loader.h"
#include "ondrix/reports/analysis_painter.h"
#include "ondrix/reports/capture_evidence.h"
#include "ondrix/reports/face_state.h"
#include "ondrix/reports/nice_ticks.h"
#include "ondrix/reports/photo_keys.h"
#include "ondrix/reports/report_renderer.h"
#include "ondrix/reports/result_printer.h"

namespace ondrix_cli {
namespace {

// kStyle repeats this as the 40px width of .cell. Change both together, or the filmstrip drifts
// away from the lanes and plots below it.
constexpr int kCell = 40;         // pixels per frame on the frame axis
// kStyle repeats this too, as the 64px left padding of .strip and the left margin of .legend.
constexpr int kGutter = 64;       // left of the axis: lane names and value ticks
constexpr int kStripWidth = 160;  // the filmstrip's images, shown kCell wide
constexpr int kRecommendedWidth = 480;
constexpr int kDisplayWidth = 240;
constexpr int kChannelHeight = 200;
constexpr int kSharpnessHeight = 160;
constexpr int kJpegQuality = 85;
// Three entries, so code that indexes this array by slot has to check for slot < 3 first, even if
// more frames were recommended.
const char* const kSlotColours[] = {"#dc1e1e", "#ff8c00", "#dcbe00"};
const char* const kChannelColours[] = {"#dc2828", "#28a028", "#1e5ac8"};

// Takes three bytes at a time as one 24-bit number and writes it as four 6-bit digits. Bytes
// missing at the end count as zero and their digits become "=": the single byte 0x4D gives digits
// 19 and 16, so "TQ==".
std::string Base64(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of three: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t chunk = (static_cast<uint32_t>(bytes[i]) << 16) |
                               (i + 1 < bytes.size() ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0u) |
                               (i + 2 < bytes.size() ? static_cast<uint32_t>(bytes[i + 2]) : 0u);
        out += kDigits[(chunk >> 18) & 63];
        out += kDigits[(chunk >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[chunk & 63] : '=';
    }
    return out;
}

// "#rrggbb" of a colour the pictures are drawn with (blue, green, red).
std::string CssColour(const cv::Scalar& colour)
{
    // Just enough for "#", six hex digits and the terminator, which holds while each channel lies
    // in 0 to 255. The scalar is stored blue first, so index 2 is written first.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(colour[2]),
                  static_cast<unsigned>(colour[1]), static_cast<unsigned>(colour[0]));
    return text;
}

// Encodes the picture as a data URI, the one image source the page's policy allows. An empty
// picture, or an encoder that returns false, gives an empty string; the caller then writes an img
// with an empty src and the rest of the page is unaffected. Any extension other than ".png" is
// labelled jpeg.
std::string ImageUri(const cv::Mat& image, const std::string& extension)
{
    std::vector<uint8_t> bytes;
    if (image.empty() ||
        !MediaModuleLoader::Get().Encode(extension, image, {cv::IMWRITE_JPEG_QUALITY, kJpegQuality}, bytes)) {
        return "";
    }
    return std::string("data:image/") + (extension == ".png" ? "png" : "jpeg") + ";base64," + Base64(bytes);
}

// Keeps the proportions in whole pixels: 1920x1080 at width 160 gives a height of 160 * 1080 /
// 1920 = 90. The outer max keeps a very wide picture at least one pixel high, where integer
// division would give 0.
cv::Mat Scaled(const cv::Mat& image, int width)
{
    cv::Mat out;
    // INTER_AREA averages the source pixels, which suits shrinking; linear interpolation is for
    // enlarging.
    cv::resize(image, out, cv::Size(width, std::max(1, width * image.rows / std::max(1, image.cols))), 0, 0,
               width < image.cols ? cv::INTER_AREA : cv::INTER_LINEAR);
    return out;
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.4g", value);
    return text;
}

// JSON that may stand inside a script element.
std::string ScriptJson(const nlohmann::ordered_json& json)
{
    std::string text = json.dump();
    // A closing script tag inside a string value would end the element early. The backslash breaks
    // it up, and JSON.parse reads the escaped slash back as a plain one. Each replacement is three
    // characters long, so the search resumes just past it.
    for (size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 3)) {
        text.replace(at, 2, "<\\/");
    }
    return text;
}

// Gives the position of the first match, so a frame listed twice reports its earlier place; -1
// means it is not listed.
int SlotOf(const std::vector<int32_t>& frames, int32_t frame)
{
    auto it = std::find(frames.begin(), frames.end(), frame);
    return it == frames.end() ? -1 : static_cast<int>(it - frames.begin());
}

// Used by the capture page and the photo page alike. The fill of .col is transparent and not none,
// because an SVG shape without a fill gets no mouse events on its inside, and hovering over the
// plots depends on them.
const char* const kStyle = R"(
body{font:14px/1.4 sans-serif;margin:16px;background:#f5f5f5;color:#282828}
h1{font-size:22px;margin:0 0 6px}h2{font-size:16px;margin:18px 0 6px}
.row{display:flex;flex-wrap:wrap;gap:12px}
figure{margin:0;background:#fff;padding:6px;border:4px solid #ccc}
figure img{display:block}figcaption{font-size:13px;max-width:480px}
.mark{color:#c81e1e;font-weight:bold}.legend{margin:2px 0 8px 64px}.legend span{margin-right:24px}
.axis{overflow-x:auto;background:#fff;padding:6px 0;border:1px solid #ddd}
.strip{display:flex;padding-left:64px}
.cell{width:40px;flex:none;box-sizing:border-box;border:3px solid transparent;cursor:pointer}
.cell img{width:100%;display:block}.cell.display{border-bottom-color:#1478c8}
.cell span{display:block;font-size:10px;text-align:center}
svg{display:block}svg .col{fill:transparent;cursor:pointer}svg .col:hover,svg .col.sel{fill:rgba(0,0,0,.08)}
.cell.sel{outline:2px solid #282828}
#details{background:#fff;border:1px solid #bbb;padding:8px 12px;min-height:90px;white-space:pre-wrap;font-family:monospace}
table{border-collapse:collapse;background:#fff}td,th{border:1px solid #ccc;padding:3px 8px;text-align:left}
)";

// Indexes the JSON by frame number, then listens on each element with a data-frame attribute.
// Hovering shows a frame, clicking pins it, and leaving an element goes back to the pinned one.
// show() moves the sel class to all elements of that frame, so its strip cell and plot columns
// light up together; a number without an entry in the JSON changes nothing. The details go in
// through textContent, so names and reasons are not parsed as markup. Null fields mean "none",
// which is why slot and display are compared with null: 0 is a valid position.
const char* const kScript = R"(
(function(){
var data=JSON.parse(document.getElementById('ondrix-data').textContent);
var byFrame={};data.frames.forEach(function(f){byFrame[f.frame]=f;});
var pinned=null;
function text(f){
  var lines=['Frame '+f.frame+(f.slot!==null?'  recommended, slot '+(f.slot+1)+': '+f.slotLabel:'')+
             (f.display!==null?'  display '+(f.display+1)+(f.displayMark?' ('+f.displayMark+')':''):'')];
  if(f.channels){f.channels.forEach(function(v,c){lines.push('channel '+(c+1)+' ('+data.channelNames[c]+'): '+v);});}
  else{lines.push('not rated (no channel values)');}
  lines.push('global sharpness: '+(f.sharpness===null?'not measured':f.sharpness));
  lines.push('answers: '+f.faces.length+' faces, '+f.persons+' person boxes, '+f.poses+' poses, '+f.pets+' pet faces'+
             (f.faces.length+f.persons+f.poses+f.pets===0?' (no answers)':''));
  f.faces.forEach(function(face,i){lines.push('  face '+(i+1)+': '+face.words);});
  f.moves.forEach(function(m){lines.push('refinement '+m.from+' -> '+m.to+': '+m.why+' ('+m.measure+' '+m.fromValue+' -> '+m.toValue+')');});
  return lines.join('\n');
}
function show(frame){
  var f=byFrame[frame];if(!f)return;
  document.getElementById('details').textContent=text(f);
  document.querySelectorAll('.sel').forEach(function(e){e.classList.remove('sel');});
  document.querySelectorAll('[data-frame="'+frame+'"]').forEach(function(e){e.classList.add('sel');});
}
document.querySelectorAll('[data-frame]').forEach(function(e){
  var frame=Number(e.getAttribute('data-frame'));
  e.addEventListener('mouseenter',function(){show(frame);});
  e.addEventListener('mouseleave',function(){if(pinned!==null)show(pinned);});
  e.addEventListener('click',function(){pinned=frame;show(frame);});
});
pinned=data.initial;if(pinned!==null)show(pinned);
})();
)";

// Writes one capture page. It is good for a single Render call: the stream is never cleared, so a
// second call would return the first page with another appended.
class CapturePage {
public:
    CapturePage(const CaptureResult& result, const CaptureBundle& bundle, const std::vector<cv::Mat>& thumbnails)
        : result_(result), bundle_(bundle), thumbnails_(thumbnails), evidence_(result, bundle, thumbnails)
    {
    }

    // The order of the calls is the order on the page. The policy in the head permits only inline
    // style, inline script and data: images, so anything added here has to be embedded, not
    // linked.
    std::string Render()
    {
        out_ << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
             << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
                "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">"
             << "<title>ondrix report: " << HtmlReport::Escape(bundle_.folder) << "</title><style>" << kStyle
             << "</style></head><body>\n";
        Heading();
        Recommended();
        Display();
        Axis();
        Moves();
        out_ << "<h2>Frame details (hover or click a frame)</h2><div id=\"details\">No frame selected.</div>\n";
        // The details element and the JSON block must come before the script, which looks both up
        // as soon as it runs; so must each element with a data-frame attribute, or it would get no
        // listeners.
        out_ << "<script type=\"application/json\" id=\"ondrix-data\">" << ScriptJson(Data()) << "</script>\n";
        out_ << "<script>" << kScript << "</script>\n</body></html>\n";
        return out_.str();
    }

private:
    void Heading()
    {
        // Without a delivered result only this heading changes. The other sections are still
        // written and have to cope with empty lists.
        if (result_.delivered) {
            out_ << "<h1 id=\"path\">Rated by " << HtmlReport::Escape(evidence_.PathWording()) << "</h1>\n";
        } else {
            out_ << "<h1 id=\"path\">No result: "
                 << HtmlReport::Escape(ResultPrinter::NoResultMessage(result_.refusedFrames)) << "</h1>\n";
        }
        if (!result_.trace.reason.empty()) {
            out_ << "<p>Why this path: " << HtmlReport::Escape(result_.trace.reason) << "</p>\n";
        }
        out_ << "<p id=\"could-use\">The rating could use: " << HtmlReport::Escape(evidence_.CouldUse()) << "</p>\n"
             << "<p>Capture " << HtmlReport::Escape(bundle_.folder) << ": " << Plural(result_.frames, "frame") << ", "
             << bundle_.width << "x" << bundle_.height << ". Recommended: <b id=\"best\">"
             << JoinNumbers(result_.bestFrames) << "</b>; display: <b id=\"display\">"
             << JoinNumbers(result_.displayFrames) << "</b>.</p>\n";
        // A negative frame number is treated like absent ground truth, and the line is left out.
        if (bundle_.groundTruth.present && bundle_.groundTruth.frame >= 0) {
            out_ << "<p>Ground truth: frame " << bundle_.groundTruth.frame << " ("
                 << HtmlReport::Escape(bundle_.groundTruth.description) << ")</p>\n";
        }
    }

    void Recommended()
    {
        out_ << "<h2>Recommended frames</h2><div class=\"row\">\n";
        // Stops at three because kSlotColours has three entries; further recommended frames get no
        // figure here.
        for (size_t slot = 0; slot < result_.bestFrames.size() && slot < 3; ++slot) {
            const int32_t frame = result_.bestFrames[slot];
            const RefinementStep* move = evidence_.MoveOf(slot);
            // Declared inside the loop so that a note about one slot cannot carry over to the
            // next.
            std::string note;
            const cv::Mat image = ReportRenderer::AnnotatedFrame(bundle_, thumbnails_, evidence_, frame,
                                                                 evidence_.RatedFrameOf(slot), kRecommendedWidth, note);
            out_ << "<figure class=\"slot\" data-frame=\"" << frame << "\" style=\"border-color:" << kSlotColours[slot]
                 << "\"><img alt=\"frame " << frame << "\" width=\"" << image.cols << "\" src=\""
                 << ImageUri(image, ".jpg") << "\"><figcaption><b>slot " << slot + 1 << ": frame " << frame
                 << "</b>: " << HtmlReport::Escape(evidence_.SlotLabel(slot));
            // A refinement step may end on the frame it started from. The caption then says
            // nothing about moving, though the step still has its row in the table that Moves
            // writes.
            if (move != nullptr && move->from != move->to) {
                out_ << "<br>moved from " << move->from << ": " << HtmlReport::Escape(ResultPrinter::MoveReason(*move))
                     << " (" << Number(move->fromValue) << " &rarr; " << Number(move->toValue) << ")";
            }
            if (!note.empty()) {
                out_ << "<br>" << HtmlReport::Escape(note);
            }
            out_ << "</figcaption></figure>\n";
        }
        if (result_.bestFrames.empty()) {
            out_ << "<p>No frame was recommended.</p>";
        }
        out_ << "</div>\n";
    }

    void Display()
    {
        out_ << "<h2>Display frames</h2><div class=\"row\">\n";
        for (size_t i = 0; i < result_.displayFrames.size(); ++i) {
            const int32_t frame = result_.displayFrames[i];
            const int index = evidence_.IndexOf(frame);
            const std::string mark = evidence_.DisplayMark(frame);
            out_ << "<figure data-frame=\"" << frame << "\"" << (mark.empty() ? "" : " style=\"border-color:#c81e1e\"")
                 << ">";
            // The thumbnails may be fewer than the frames, or none at all, and IndexOf gives -1
            // for an unknown frame. The sign is tested before the cast to size_t, where -1 would
            // turn into a huge index. Without a picture the figure keeps its caption and mark.
            if (index >= 0 && static_cast<size_t>(index) < thumbnails_.size()) {
                out_ << "<img alt=\"frame " << frame << "\" width=\"" << kDisplayWidth << "\" src=\""
                     << ImageUri(Scaled(thumbnails_[static_cast<size_t>(index)], kDisplayWidth), ".jpg") << "\">";
            }
            out_ << "<figcaption>display " << i + 1 << ": frame " << frame;
            if (!mark.empty()) {
                out_ << " <span class=\"mark\">" << mark << "</span>";
            }
            out_ << "</figcaption></figure>\n";
        }
        out_ << "</div>\n";
    }

    // Centre of a frame's column, where points and slot lines go: index 0 gives 64 + 0 + 20 = 84
    // and index 2 gives 64 + 80 + 20 = 164.
    int X(int index) const { return kGutter + index * kCell + kCell / 2; }

    // Stacks the filmstrip, the lanes and the two plots in one scrolling box, so they move
    // sideways together and stay aligned. The lists of points hold frame indexes, not frame
    // numbers, because X places columns by index.
    void Axis()
    {
        out_ << "<h2>Every frame, its answers, the rating channels and the sharpness</h2><div class=\"axis\">\n"
             << "<div class=\"strip\">";
        for (size_t i = 0; i < result_.frameNumbers.size(); ++i) {
            const int32_t frame = result_.frameNumbers[i];
            // A frame can be recommended and on display at once: the slot colours the whole border
            // through the inline style, while display is a class that colours the bottom edge. The
            // inline style wins where both apply.
            const int slot = SlotOf(result_.bestFrames, frame);
            out_ << "<div class=\"cell" << (SlotOf(result_.displayFrames, frame) >= 0 ? " display" : "")
                 << "\" data-frame=\"" << frame << "\""
                 << (slot >= 0 && slot < 3 ? std::string(" style=\"border-color:") + kSlotColours[slot] + "\"" : "")
                 << ">";
            if (i < thumbnails_.size()) {
                out_ << "<img alt=\"" << frame << "\" src=\"" << ImageUri(Scaled(thumbnails_[i], kStripWidth), ".jpg")
                     << "\">";
            }
            out_ << "<span>" << frame << "</span></div>";
        }
        out_ << "</div>\n";
        Lanes();
        std::vector<std::vector<std::pair<int, double>>> channels(3);
        std::vector<double> values;
        for (const auto& entry : result_.trace.channels) {
            const int index = evidence_.IndexOf(entry.first);
            // The index test is part of the loop condition, so values for a frame the capture does
            // not hold are dropped from the points and from the scale alike.
            for (size_t c = 0; c < 3 && index >= 0; ++c) {
                channels[c].emplace_back(index, entry.second[c]);
                values.push_back(entry.second[c]);
            }
        }
        std::vector<std::string> names(result_.trace.channelNames.begin(), result_.trace.channelNames.end());
        PlotSvg("channels", "rating channels", channels, names, values, kChannelHeight);
        std::vector<std::vector<std::pair<int, double>>> sharpness(1);
        // The sharpness plot gets a scale of its own; left uncleared, the channel values would
        // stretch it.
        values.clear();
        for (const auto& entry : result_.trace.sharpness) {
            const int index = evidence_.IndexOf(entry.first);
            if (index >= 0) {
                sharpness[0].emplace_back(index, entry.second);
                values.push_back(entry.second);
            }
        }
        PlotSvg("sharpness", "global sharpness", sharpness, {"global sharpness"}, values, kSharpnessHeight);
        out_ << "</div>\n";
    }

    // Gutter, one column per frame and 8 pixels of margin: ten frames give 64 + 400 + 8 = 472.
    int Width() const { return kGutter + static_cast<int>(result_.frameNumbers.size()) * kCell + 8; }

    // Draws one row per analysis and one more, "rated", at the bottom. With three lanes the rows
    // start at y 2, 18, 34 and 50, and the height is (3 + 1) * 16 + 4 = 68.
    void Lanes()
    {
        const std::vector<AnswerLane>& lanes = evidence_.Lanes();
        const int laneHeight = 16;
        out_ << "<svg id=\"lanes\" width=\"" << Width() << "\" height=\"" << (lanes.size() + 1) * laneHeight + 4
             << "\">";
        // Runs one step past the last lane on purpose. Every use of lanes[l] below therefore needs
        // the l < lanes.size() test.
        for (size_t l = 0; l <= lanes.size(); ++l) {
            const int y = static_cast<int>(l) * laneHeight + 2;
            out_ << "<text x=\"2\" y=\"" << y + 12 << "\" font-size=\"11\">"
                 << (l < lanes.size() ? lanes[l].name : "rated") << "</text>";
            for (size_t i = 0; i < result_.frameNumbers.size(); ++i) {
                const int32_t frame = result_.frameNumbers[i];
                // The lane holds a pointer to a member of FrameAnswerCounts, which picks the
                // number to read. For the extra row, a lookup in the channel map gives 1 for a
                // rated frame and 0 otherwise.
                const size_t count = l < lanes.size() ? evidence_.CountsOf(frame).*(lanes[l].count)
                                                      : result_.trace.channels.count(frame);
                const int x = kGutter + static_cast<int>(i) * kCell + 2;
                // Frames without answers get an outline, so gaps show up as cells and the columns
                // can still be followed.
                if (count == 0) {
                    out_ << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << kCell - 4 << "\" height=\""
                         << laneHeight - 3 << "\" fill=\"none\" stroke=\"#ccc\"/>";
                } else {
                    out_ << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << kCell - 4 << "\" height=\""
                         << laneHeight - 3 << "\" fill=\""
                         << (l < lanes.size() ? CssColour(lanes[l].colour) : "#282828") << "\"/>";
                    if (l < lanes.size()) {
                        out_ << "<text x=\"" << x + 3 << "\" y=\"" << y + 11 << "\" font-size=\"10\" fill=\"#fff\">"
                             << count << "</text>";
                    }
                }
            }
        }
        out_ << "</svg>\n";
    }

    // Draws one chart as SVG. The series hold (frame index, value) pairs, and values holds the
    // same numbers in one flat list, used for the scale and to tell whether there is any data.
    // More than one series brings in the channel colours and a legend. The layers are written from
    // back to front: grid, slot lines, curves, then the mouse columns.
    void PlotSvg(const std::string& id, const std::string& title,
                 const std::vector<std::vector<std::pair<int, double>>>& series, const std::vector<std::string>& names,
                 const std::vector<double>& values, int height)
    {
        const int top = 22;
        const int bottom = height - 22;
        double low = 0.0;
        double high = 1.0;
        if (!values.empty()) {
            // Zero is kept in range even when all values lie above it, so heights can be compared
            // from a common base. Without values the range 0 to 1 stands in, and the axis is still
            // drawn.
            low = std::min(0.0, *std::min_element(values.begin(), values.end()));
            high = *std::max_element(values.begin(), values.end());
        }
        const NiceTicks ticks = NiceTicks::For(low, high, 4);
        // SVG y grows downwards, so the scaled value is taken off the bottom. At height 200 the
        // plot runs from 22 to 178; with ticks from 0 to 1, a value of 0.25 lands at 178 - 39 =
        // 139. The scale uses the limits of the ticks, not low and high.
        auto y = [&](double value) {
            return bottom -
                   static_cast<int>(std::lround((value - ticks.low) / (ticks.high - ticks.low) * (bottom - top)));
        };
        const int right = kGutter + static_cast<int>(result_.frameNumbers.size()) * kCell;
        out_ << "<svg id=\"" << id << "\" width=\"" << Width() << "\" height=\"" << height << "\">"
             << "<text x=\"2\" y=\"14\" font-size=\"12\" font-weight=\"bold\">" << HtmlReport::Escape(title)
             << "</text>";
        for (double tick : ticks.values) {
            out_ << "<line x1=\"" << kGutter << "\" x2=\"" << right << "\" y1=\"" << y(tick) << "\" y2=\"" << y(tick)
                 << "\" stroke=\"#ddd\"/><text x=\"" << kGutter - 4 << "\" y=\"" << y(tick) + 4
                 << "\" font-size=\"10\" text-anchor=\"end\">" << ticks.Label(tick) << "</text>";
        }
        // Written before the curves so that the points stay visible on top of the slot lines.
        for (size_t slot = 0; slot < result_.bestFrames.size() && slot < 3; ++slot) {
            const int index = evidence_.IndexOf(result_.bestFrames[slot]);
            if (index >= 0) {
                out_ << "<line x1=\"" << X(index) << "\" x2=\"" << X(index) << "\" y1=\"" << top << "\" y2=\"" << bottom
                     << "\" stroke=\"" << kSlotColours[slot] << "\"/>";
            }
        }
        for (size_t s = 0; s < series.size(); ++s) {
            const char* colour = series.size() == 1 ? "#282828" : kChannelColours[s % 3];
            std::string points;
            for (const auto& point : series[s]) {
                points += std::to_string(X(point.first)) + "," + std::to_string(y(point.second)) + " ";
            }
            out_ << "<polyline fill=\"none\" stroke=\"" << colour << "\" points=\"" << points << "\"/>";
            // A polyline through a single point draws nothing, so the circles are what shows a
            // series with one value.
            for (const auto& point : series[s]) {
                out_ << "<circle r=\"3\" fill=\"" << colour << "\" cx=\"" << X(point.first) << "\" cy=\""
                     << y(point.second) << "\"/>";
            }
        }
        if (values.empty()) {
            out_ << "<text x=\"" << kGutter + 10 << "\" y=\"" << top + 24 << "\" font-size=\"13\">"
                 << (id == "sharpness" ? "no sharpness reported" : "no channels reported") << "</text>";
        }
        // One transparent column per frame, written after the curves because the topmost SVG shape
        // receives the mouse. Put earlier, the lines and circles would block hovering wherever
        // they cover a column.
        for (size_t i = 0; i < result_.frameNumbers.size(); ++i) {
            out_ << "<rect class=\"col\" data-frame=\"" << result_.frameNumbers[i] << "\" x=\""
                 << kGutter + static_cast<int>(i) * kCell << "\" y=\"" << top << "\" width=\"" << kCell
                 << "\" height=\"" << bottom - top << "\"/>";
            // Goes by the frame number and not the index: a capture numbered 12 to 21 gets labels
            // under 15 and 20.
            if (result_.frameNumbers[i] % 5 == 0) {
                out_ << "<text x=\"" << X(static_cast<int>(i)) << "\" y=\"" << bottom + 14
                     << "\" font-size=\"10\" text-anchor=\"middle\">" << result_.frameNumbers[i] << "</text>";
            }
        }
        out_ << "</svg>\n";
        if (series.size() > 1) {
            out_ << "<p class=\"legend\">";
            // Takes colours by the same s % 3 as the curves, so text and line match. A series
            // without a name gets no entry.
            for (size_t s = 0; s < series.size() && s < names.size(); ++s) {
                out_ << "<span style=\"color:" << kChannelColours[s % 3] << "\">&#9644; " << s + 1 << ": "
                     << HtmlReport::Escape(names[s]) << "</span> ";
            }
            out_ << "</p>\n";
        }
    }

    void Moves()
    {
        out_ << "<h2>Refinement</h2>";
        if (result_.trace.moves.empty()) {
            out_ << "<p>No refinement move was reported.</p>\n";
            return;
        }
        out_ << "<table id=\"moves\"><tr><th>rated frame</th><th>chosen</th><th>window</th><th>measure</th>"
                "<th>value at rated</th><th>value at chosen</th><th>why</th></tr>\n";
        for (const RefinementStep& move : result_.trace.moves) {
            // The row carries the chosen frame's number, so hovering over it shows the details of
            // the frame the move ended on.
            out_ << "<tr data-frame=\"" << move.to << "\"><td>" << move.from << "</td><td>" << move.to << "</td><td>"
                 << move.windowStart << " .. " << move.windowEnd << "</td><td>" << HtmlReport::Escape(move.measure)
                 << "</td><td>" << Number(move.fromValue) << "</td><td>" << Number(move.toValue) << "</td><td>"
                 << HtmlReport::Escape(ResultPrinter::MoveReason(move)) << "</td></tr>\n";
        }
        out_ << "</table>\n";
    }

    // Builds the data that kScript reads; the key names here and the fields used there have to
    // change together. Values that do not exist are written as null and not left out, because the
    // script compares with null and an absent field would be undefined.
    nlohmann::ordered_json Data() const
    {
        nlohmann::ordered_json data;
        data["channelNames"] = result_.trace.channelNames;
        // The frame pinned when the page opens: the first recommended one, or none, which leaves
        // the "No frame selected." text in place.
        data["initial"] = result_.bestFrames.empty() ? nlohmann::ordered_json(nullptr)
                                                     : nlohmann::ordered_json(result_.bestFrames.front());
        nlohmann::ordered_json frames = nlohmann::ordered_json::array();
        for (size_t i = 0; i < bundle_.frames.size(); ++i) {
            const int32_t frame = static_cast<int32_t>(bundle_.frames[i].number);
            const FrameAnswerCounts counts = evidence_.CountsOf(frame);
            const int slot = SlotOf(result_.bestFrames, frame);
            const int display = SlotOf(result_.displayFrames, frame);
            nlohmann::ordered_json entry;
            entry["frame"] = frame;
            // Positions count from 0 here; the script adds 1 for display.
            entry["slot"] = slot >= 0 ? nlohmann::ordered_json(slot) : nlohmann::ordered_json(nullptr);
            entry["slotLabel"] = slot >= 0 ? evidence_.SlotLabel(static_cast<size_t>(slot)) : "";
            entry["display"] = display >= 0 ? nlohmann::ordered_json(display) : nlohmann::ordered_json(nullptr);
            // The mark is asked for only when the frame is on display, so other frames carry an
            // empty text.
            entry["displayMark"] = display >= 0 ? evidence_.DisplayMark(frame) : "";
            auto channels = result_.trace.channels.find(frame);
            entry["channels"] = channels != result_.trace.channels.end() ? nlohmann::ordered_json(channels->second)
                                                                         : nlohmann::ordered_json(nullptr);
            auto sharpness = result_.trace.sharpness.find(frame);
            entry["sharpness"] = sharpness != result_.trace.sharpness.end() ? nlohmann::ordered_json(sharpness->second)
                                                                            : nlohmann::ordered_json(nullptr);
            entry["faces"] = FaceState::Json(bundle_.frames[i].answers.faces);
            entry["persons"] = counts.persons;
            entry["poses"] = counts.poses;
            entry["pets"] = counts.pets;
            nlohmann::ordered_json moves = nlohmann::ordered_json::array();
            for (const RefinementStep& move : result_.trace.moves) {
                // A move is listed under both of its ends, so the rated frame and the chosen one
                // each explain it. A step that stays on its frame is added once.
                if (move.from == frame || move.to == frame) {
                    // Each inner pair starts with a string, so the JSON library reads the braces
                    // as an object and not as a list of lists.
                    moves.push_back({{"from", move.from},
                                     {"to", move.to},
                                     {"measure", move.measure},
                                     {"fromValue", move.fromValue},
                                     {"toValue", move.toValue},
                                     {"why", ResultPrinter::MoveReason(move)}});
                }
            }
            entry["moves"] = moves;
            frames.push_back(entry);
        }
        data["frames"] = frames;
        return data;
    }

    // Held by reference, as is the result inside the evidence: the result, bundle and thumbnails
    // must outlive the page object.
    const CaptureResult& result_;
    const CaptureBundle& bundle_;
    const std::vector<cv::Mat>& thumbnails_;
    const CaptureEvidence evidence_;
    std::ostringstream out_;
};

}  // namespace

// Replaces each special character in a single pass over the input, so the "&" of a replacement is
// not escaped again: "a<b" gives "a&lt;b". Both kinds of quote are covered, which lets the text
// stand in a quoted attribute as well as between tags.
std::string HtmlReport::Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string HtmlReport::Capture(const CaptureResult& result, const CaptureBundle& bundle,
                                const std::vector<cv::Mat>& thumbnails)
{
    // The page object lives only for this statement, so its references stay valid; the returned
    // string is independent of it.
    return CapturePage(result, bundle, thumbnails).Render();
}

// Lists the photo's keys and its faces, then shows the rendered picture. The policy names no
// script source, so default-src 'none' blocks scripts; an interactive addition would need that
// changed as well.
std::string HtmlReport::Photo(const PhotoResult& result, const PhotoInput& input, const FrameImage& photo)
{
    std::ostringstream out;
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
           "style-src 'unsafe-inline'\">"
        << "<title>ondrix report: " << Escape(input.path) << "</title><style>" << kStyle << "</style></head><body>\n"
        << "<h1 id=\"path\">Photo " << Escape(input.path) << "</h1>\n<ul id=\"keys\">";
    for (const std::string& line : PhotoKeys::Describe(result.keys, result.scenes)) {
        out << "<li>" << Escape(line) << "</li>";
    }
    // Continues the same list. With no faces this still adds one line, saying that none answered.
    for (const std::string& line : FaceState::Describe(input.answers.faces)) {
        out << "<li>" << Escape(line) << "</li>";
    }
    out << "</ul>\n<img alt=\"photo report\" src=\""
        << ImageUri(ReportRenderer::RenderPhoto(result, input, photo), ".png") << "\">\n</body></html>\n";
    return out.str();
}

}  // namespace ondrix_cli
