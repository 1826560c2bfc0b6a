/*
 * Turns raw fuzz bytes into the contexts, tensors, boxes and photos that targets feed to a node,
 * and plays the service and host around it. All builders draw from one FuzzReader, so the order of
 * reads decides which bytes mean what, and changing it gives saved inputs another meaning. A
 * node's request ends in InertServiceClient, which records it and returns a preset code; the
 * answer comes later, when a target passes built outputs to the captured listener. InertServices
 * must register its provider before a node is created, and FinishInput clears the statistics that
 * would otherwise carry over to the next input.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "algos/common/odx_event_driven_algo_base.h"
#include "algos/object_detection/odx_object_detection_algo.h"
#include "algos/object_detection/odx_object_detection_listener.h"
#include "algos/pose_estimation/odx_pose_estimation_types.h"
#include "common/odx_common_proxy_mgr.h"
#include "common/odx_names.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace fuzzing {
namespace {

// Answer and input tensors stay small: the code under test is about layouts, not volume.
constexpr uint32_t kMaxSmallTensorBytes = 4096;
constexpr double kDegreesPerRadian = 57.29577951308232;

// NumberText picks from this table with a single byte, so entries past the 256th would not be
// reached. The table's length is taken with sizeof, so a new entry needs no other change, though
// it shifts which entry a given byte selects.
const char* const kEdgeNumbers[] = {
    "0",
    "1",
    "-1",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "4294967295",
    "4294967296",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775809",
    "99999999999999999999999",
    "0x10",
    " 7",
    "+3",
    "3abc",
    "1e9",
    "16384",
    "16385",
    "65535",
    "23205",
    "",
    "-",
    "00000000000000000012",
    "1073741824",
    "2000000000",
    "1431655766",
};

}  // namespace

uint8_t FuzzReader::U8()
{
    // The offset stops at size_, which keeps Remaining() from wrapping below zero.
    return offset_ < size_ ? data_[offset_++] : 0;
}

uint16_t FuzzReader::U16()
{
    // The two bytes are read in separate statements because the operands of | have no fixed
    // evaluation order. The low byte comes first: 0x34 then 0x12 gives 0x1234.
    const uint16_t low = U8();
    return static_cast<uint16_t>(low | (static_cast<uint16_t>(U8()) << 8));
}

uint32_t FuzzReader::U32()
{
    const uint32_t low = U16();
    return low | (static_cast<uint32_t>(U16()) << 16);
}

float FuzzReader::F32()
{
    const uint32_t bits = U32();
    float value = 0.0f;
    // Copying the bits lets all patterns through, NaN and the infinities included, without
    // breaking the aliasing rules.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::vector<uint8_t> FuzzReader::Bytes(size_t count)
{
    const size_t taken = std::min(count, Remaining());
    std::vector<uint8_t> bytes(data_ + offset_, data_ + offset_ + taken);
    offset_ += taken;
    return bytes;
}

std::string FuzzReader::Text(size_t maxLength)
{
    // One byte holds the length, so a text has at most 255 bytes whatever maxLength is. With
    // maxLength 12, a length byte of 30 gives 30 % 13 = 4 bytes, or fewer if the input ends.
    const size_t length = U8() % (maxLength + 1);
    const std::vector<uint8_t> bytes = Bytes(length);
    return std::string(bytes.begin(), bytes.end());
}

std::string NumberText(FuzzReader& reader)
{
    // A used-up reader picks case 0 and then reads a zero, so the result is "0" rather than an
    // empty text.
    switch (reader.Pick(7)) {
        case 0:
            return std::to_string(reader.I32());
        case 1:
            return std::to_string(reader.U8());
        case 2:
            return kEdgeNumbers[reader.Pick(sizeof(kEdgeNumbers) / sizeof(kEdgeNumbers[0]))];
        case 3:
            return reader.Text(24);
        case 4: {
            // The high half is read in its own statement to fix the byte order. A high half of 1
            // and a low half of 0 give 4294967296, just past the uint32 range.
            const uint64_t high = reader.U32();
            const int64_t value = static_cast<int64_t>((high << 32) | reader.U32());
            return std::to_string(value);
        }
        case 5:
            return std::to_string(reader.U32());
        default:
            return std::to_string(reader.U16() % 2048);
    }
}

AIContext ReadContext(FuzzReader& reader, const std::vector<std::string>& keys)
{
    AIContext context;
    // The count may exceed the number of keys by two, so keys can repeat. With six keys there are
    // 0 to 8 entries, and index 6, one past the last key, selects a key of arbitrary text.
    const uint32_t count = reader.Pick(static_cast<uint32_t>(keys.size()) + 3);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = reader.Pick(static_cast<uint32_t>(keys.size()) + 1);
        const std::string key = index < keys.size() ? keys[index] : reader.Text(12);
        context.AddPara(key, NumberText(reader));
    }
    return context;
}

std::shared_ptr<AINeuralNetworkIonBuffer> MakeIonBuffer(FuzzReader& reader, uint32_t size, int n, int c, int h, int w)
{
    auto tensor = std::make_shared<AINeuralNetworkIonBuffer>();
    // The byte size and the shape are passed on separately and are not checked against each other,
    // so a caller can describe a tensor whose shape disagrees with its memory.
    const auto description = AINeuralNetworkBuffer::GetDescription(
        std::to_string(size), "0", std::to_string(n), std::to_string(c), std::to_string(h), std::to_string(w));
    if (!tensor->Init(description)) {
        return nullptr;
    }
    if (tensor->GetBuffer() != nullptr) {
        // Bytes returns at most `size` bytes, so the copy fits the buffer; a short input fills
        // only its front.
        const std::vector<uint8_t> bytes = reader.Bytes(size);
        std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(tensor->GetBuffer()));
    }
    return tensor;
}

std::shared_ptr<IAITensor> ReadAnswerTensor(FuzzReader& reader, uint32_t expectedBytes)
{
    // Kinds 7 and 8 fall to the default and keep the expected size. A used-up reader picks kind 0,
    // a null slot.
    const uint32_t kind = reader.Pick(9);
    uint32_t size = expectedBytes;
    switch (kind) {
        case 0:
            return nullptr;
        case 1:
            return std::make_shared<OpaqueTensor>();
        case 2: {
            // A plain byte tensor, not a host buffer.
            auto tensor = std::make_shared<AISimpleTensor>();
            AITensorDescription description;
            description.size = std::to_string(size);
            if (!tensor->Init(description)) {
                return nullptr;
            }
            if (tensor->GetBuffer() != nullptr) {
                const std::vector<uint8_t> bytes = reader.Bytes(size);
                std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(tensor->GetBuffer()));
            }
            return tensor;
        }
        case 3: {
            // The shift runs from -8 to 8. The sum is done in signed int and held at zero: 4
            // expected bytes with a shift of -8 give 0, where unsigned arithmetic would wrap to a
            // huge size.
            const int delta = static_cast<int>(reader.U8() % 17) - 8;
            size = static_cast<uint32_t>(std::max(0, static_cast<int>(expectedBytes) + delta));
            break;
        }
        case 4:
            size = reader.U16() % kMaxSmallTensorBytes;
            break;
        case 5:
            size = 0;
            break;
        case 6:
            return std::make_shared<AINeuralNetworkIonBuffer>();  // never given memory
        default:
            break;  // the expected size
    }
    return MakeIonBuffer(reader, size, 1, 1, 1, static_cast<int>(size));
}

AITensorVec ReadAnswerOutputs(FuzzReader& reader, uint32_t expectedBytes, size_t expectedCount)
{
    size_t count = expectedCount;
    // Picks 3 to 5 keep the expected count, so half of the six choices have the right number of
    // slots. A used-up reader picks 0 and yields no outputs.
    switch (reader.Pick(6)) {
        case 0:
            count = 0;
            break;
        case 1:
            count = expectedCount + 1;
            break;
        case 2:
            count = reader.Pick(5);
            break;
        default:
            break;
    }
    AITensorVec outputs;
    for (size_t i = 0; i < count; ++i) {
        outputs.push_back(ReadAnswerTensor(reader, expectedBytes));
    }
    return outputs;
}

void ShapePoseAnswer(FuzzReader& reader, const AITensorVec& outputs)
{
    // The vector is const but its tensors are shared, so the writes below change the caller's
    // answer in place. Bool() stands last in the check, so its byte is spent only when there is a
    // tensor to shape.
    auto tensor = outputs.empty() ? nullptr : std::dynamic_pointer_cast<AISimpleTensor>(outputs[0]);
    if (tensor == nullptr || tensor->GetBuffer() == nullptr || tensor->GetSize() < sizeof(int32_t) || !reader.Bool()) {
        return;
    }
    auto* bytes = static_cast<uint8_t*>(tensor->GetBuffer());
    // The count runs from -1 to 11, so it also covers a negative count and zero. It is written
    // without regard to how many floats the tensor can hold.
    const int32_t count = static_cast<int32_t>(reader.Pick(13)) - 1;
    std::memcpy(bytes, &count, sizeof(count));
    // Only whole floats after the count are written: a 27-byte tensor has room for (27 - 4) / 4 =
    // 5, and its last 3 bytes stay as they were.
    const size_t values = (tensor->GetSize() - sizeof(int32_t)) / sizeof(float);
    for (size_t i = 0; i < values; ++i) {
        // 0 (not found), a model pixel, or just past the model side.
        const uint8_t raw = reader.U8();
        // Raw 16 gives 12.8 and raw 255 gives 204, which lies past the 196-pixel side.
        const float value = raw < 16 ? 0.0f : static_cast<float>(raw) * 0.8f;
        std::memcpy(bytes + sizeof(int32_t) + i * sizeof(float), &value, sizeof(value));
        // Once the input is used up, the remaining floats keep the bytes they had instead of all
        // turning to zero.
        if (reader.Remaining() == 0) {
            break;
        }
    }
}

std::vector<DetectionBox> ReadDetectedBoxes(FuzzReader& reader)
{
    const bool plausible = reader.Bool();
    // Slots start as zeros and the loop stops when the input ends, so a short input leaves the
    // later slots all zero.
    std::vector<uint8_t> slots(OdxObjectDetectionAlgo::kOutputBytes, 0);
    for (uint32_t i = 0; i < OdxObjectDetectionAlgo::kSlotCount && reader.Remaining() > 0; ++i) {
        DetectionBox box{};
        // A plausible box costs 6 input bytes, an arbitrary one 24. Even plausible boxes are not
        // ordered: right may be less than left, and bottom less than top.
        if (plausible) {
            box.left = static_cast<float>(reader.U8()) / 255.0f;
            box.top = static_cast<float>(reader.U8()) / 255.0f;
            box.right = static_cast<float>(reader.U8()) / 255.0f;
            box.bottom = static_cast<float>(reader.U8()) / 255.0f;
            box.score = static_cast<float>(reader.U8()) / 255.0f;
            box.label = static_cast<int32_t>(reader.Pick(4));
        } else {
            box.left = reader.F32();
            box.top = reader.F32();
            box.right = reader.F32();
            box.bottom = reader.F32();
            box.score = reader.F32();
            box.label = reader.I32();
        }
        std::memcpy(slots.data() + sizeof(DetectionBox) * i, &box, sizeof(box));
    }
    auto answer = std::make_shared<AINeuralNetworkIonBuffer>();
    const auto description = AINeuralNetworkBuffer::GetDescription(std::to_string(slots.size()), "0", "1", "1", "1",
                                                                   std::to_string(slots.size()));
    std::vector<DetectionBox> boxes;
    if (!answer->Init(description)) {
        return boxes;
    }
    std::memcpy(answer->GetBuffer(), slots.data(), slots.size());
    // The converter has no algorithm behind it; it is used only for ConvertResult, so the boxes
    // have passed the same conversion as a real answer.
    OdxObjectDetectionListener converter(nullptr);
    converter.ConvertResult(AITensorVec{answer}, boxes);
    return boxes;
}

std::vector<unsigned char> SyntheticHorizonPhoto(FuzzReader& reader, int width, int height)
{
    // The byte maps to -32 to 31.75 degrees in quarter-degree steps, then to radians for tan. Byte
    // 128 gives a level horizon.
    const double slope = std::tan((static_cast<double>(reader.U8()) - 128.0) / 4.0 / kDegreesPerRadian);
    // This is the horizon's row at the middle column. For a height of 100, byte 51 gives row 20,
    // so with a level horizon rows 0 to 19 are sky.
    const double offset = static_cast<double>(height) * static_cast<double>(reader.U8()) / 255.0;
    const unsigned char sky = reader.U8();
    const unsigned char ground = reader.U8();
    const uint8_t noise = reader.U8() % 32;
    std::vector<unsigned char> photo(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool above = y < offset + slope * (x - width / 2);
            // With zero noise no byte is read per pixel; otherwise each pixel takes one, and a
            // used-up input adds no jitter.
            const int jitter = noise == 0 ? 0 : reader.U8() % (noise + 1);
            // The sum wraps at 256 instead of saturating: 250 plus a jitter of 10 becomes 4.
            const unsigned char value = static_cast<unsigned char>(((above ? sky : ground) + jitter) & 0xFF);
            unsigned char* pixel = photo.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
            pixel[0] = value;
            pixel[1] = value;
            pixel[2] = value;
        }
    }
    return photo;
}

void QuietLogs()
{
    const char* verbose = std::getenv("ONDRIX_FUZZ_LOG");
    if (verbose == nullptr || std::strcmp(verbose, "1") != 0) {
        SetLogSink([](const LogRecord&) {});
    }
    // Set in both cases, so the same log calls run whether or not the lines are shown.
    SetDefaultLogLevel(0);
}

void DroppingListener::OnProcessDone(const AIContext& context, int32_t /*result*/, const AITensorVec& /*outputs*/)
{
    size_t characters = 0;
    for (const auto& entry : context.GetParas()) {
        characters += entry.first.size() + entry.second.size();
    }
    (void)characters;
}

int32_t InertServiceClient::Init(const AIConfig& /*config*/, const std::vector<AIModelDescription>& /*models*/)
{
    return 0;
}

int32_t InertServiceClient::SetListener(std::shared_ptr<IAIListener> listener)
{
    std::lock_guard<std::mutex> lock(mutex_);
    listener_ = std::move(listener);
    return 0;
}

int32_t InertServiceClient::Process(AIContext& context, AITensorVec& /*inputs*/, AITensorVec& /*outputs*/,
                                    int32_t /*timeout*/)
{
    // The outputs are left untouched and the listener is not called here; an answer arrives only
    // when a target delivers one.
    std::lock_guard<std::mutex> lock(mutex_);
    lastRequest_ = context;
    recent_.push_back(context);
    if (recent_.size() > kKeptRequests) {
        recent_.pop_front();
    }
    ++requests_;
    // The index stops at the last entry, so results {1, 0} give 1, 0, 0 and so on. The subtraction
    // relies on processResults_ never being empty, which SetProcessResults ensures.
    const size_t index = std::min(nextResult_, processResults_.size() - 1);
    ++nextResult_;
    return processResults_[index];
}

void InertServiceClient::SetProcessResults(std::vector<int32_t> results)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty list becomes a single 0, which keeps the index arithmetic in Process valid.
    processResults_ = results.empty() ? std::vector<int32_t>{0} : std::move(results);
    nextResult_ = 0;
}

std::vector<AIContext> InertServiceClient::TakeRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<AIContext> taken(recent_.begin(), recent_.end());
    // Only the kept contexts are dropped; LastRequest and RequestCount still cover the requests
    // taken here.
    recent_.clear();
    return taken;
}

std::shared_ptr<IAIListener> InertServiceClient::Listener() const
{
    // The caller gets its own reference and the lock ends on return, so a listener called through
    // it can send a new request to this client without deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    return listener_;
}

AIContext InertServiceClient::LastRequest() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastRequest_;
}

size_t InertServiceClient::RequestCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void InertServiceClient::SetProcessResult(int32_t result)
{
    // No lock is taken here, because SetProcessResults takes the same non-recursive mutex.
    SetProcessResults({result});
}

InertServices::InertServices(const std::vector<std::string>& serviceTypes)
{
    for (const std::string& type : serviceTypes) {
        // The provider captures `this`, so this object must outlive any creation of a client of
        // these types. A newer client replaces the older one in latest_, and the map's reference
        // keeps the latest alive.
        AIClientFactory::Instance()->RegisterServiceProvider(type, [this, type]() {
            auto client = std::make_shared<InertServiceClient>();
            std::lock_guard<std::mutex> lock(mutex_);
            latest_[type] = client;
            return std::shared_ptr<IAIServiceClient>(client);
        });
    }
}

std::shared_ptr<InertServiceClient> InertServices::Latest(const std::string& serviceType) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = latest_.find(serviceType);
    return it == latest_.end() ? nullptr : it->second;
}

std::shared_ptr<OdxCommonProxy> CreateClientContext(const std::string& clientId)
{
    return OdxCommonProxyMgr::GetInstance().CreateCommonProxy(clientId);
}

std::shared_ptr<IAINNNode> CreateInitedNode(const std::string& name)
{
    auto node = AINNNodeFactory::GetInstance()->CreateNNNode(name);
    if (node == nullptr) {
        std::fprintf(stderr, "fuzz setup: node %s is not registered\n", name.c_str());
        return nullptr;
    }
    if (node->Init(AIConfig::default_instance(), {}) != 0) {
        std::fprintf(stderr, "fuzz setup: node %s did not init\n", name.c_str());
        return nullptr;
    }
    if (node->SetListener(std::make_shared<DroppingListener>()) != 0) {
        std::fprintf(stderr, "fuzz setup: node %s refused its listener\n", name.c_str());
        return nullptr;
    }
    return node;
}

FuzzFrame StartFrame(FuzzReader& reader, OdxCommonProxy& proxy, IAINNNode& node)
{
    FuzzFrame frame;
    // Seven picks in eight give one of 0, 3, 6, 9, 12 or 15; the eighth gives any 32-bit number.
    frame.number = reader.Pick(8) == 0 ? reader.U32() : 3 * reader.Pick(6);
    frame.width = 1 + reader.Pick(48);
    frame.height = 1 + reader.Pick(48);
    // The parameters are read before the pixels, because filling the pooled frame may use up the
    // rest of a short input.
    SendFrameParameters(reader, node, frame.number, frame.width, frame.height);
    PoolFrame(proxy, reader, frame.number, frame.width, frame.height, 0);
    return frame;
}

const std::vector<std::string>& ModelFrameKeys()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<std::string> frameKeys = {keys::kFrameNumber, keys::kImageFrameNum, keys::kImageFormat,
                                                       keys::kImageWidth,  keys::kImageHeight,   keys::kLoadModel};
    return frameKeys;
}

int32_t ReadProcessType(FuzzReader& reader)
{
    const uint32_t pick = reader.Pick(6);
    return pick < 4 ? static_cast<int32_t>(pick) : reader.I32();
}

void SendModelFrame(FuzzReader& reader, InertServiceClient& client, IAINNNode& node,
                    const std::function<AITensorVec(FuzzReader&)>& makeInputs)
{
    AIContext context = ReadContext(reader, ModelFrameKeys());
    AITensorVec inputs = makeInputs(reader);
    AITensorVec outputs;
    // The result must be set before Process, since the client returns it from inside that call. Of
    // its three values, 1 and 2 are the nonzero codes.
    client.SetProcessResult(static_cast<int32_t>(reader.Pick(3)));
    node.Process(context, inputs, outputs, reader.U32());  // a refused frame is one of the inputs
}

FuzzAnswer ReadAnswer(FuzzReader& reader, uint32_t expectedBytes, size_t expectedCount)
{
    FuzzAnswer answer;
    answer.result = reader.Pick(4) == 0 ? reader.I32() : 0;
    answer.outputs = ReadAnswerOutputs(reader, expectedBytes, expectedCount);
    return answer;
}

void Deliver(InertServiceClient& client, const FuzzAnswer& answer)
{
    // Runs the listener synchronously on the calling thread with an empty context. The client must
    // already hold a listener, since the pointer is used unchecked.
    client.Listener()->OnProcessDone(AIContext(), answer.result, answer.outputs);
}

void SendFrameParameters(FuzzReader& reader, IAINNNode& node, uint32_t frameNumber, uint32_t width, uint32_t height)
{
    AIContext context;
    context.AddPara(keys::kFrameNumber, std::to_string(frameNumber));
    // One pick in four replaces the width by a number text, and the height below has its own pick,
    // so the announced size can differ from that of the pooled frame in either dimension.
    context.AddPara(keys::kImageWidth, reader.Pick(4) == 0 ? NumberText(reader) : std::to_string(width));
    context.AddPara(keys::kImageHeight, reader.Pick(4) == 0 ? NumberText(reader) : std::to_string(height));
    context.AddPara(keys::kImageFormat, NumberText(reader));
    AITensorVec none;
    node.Process(context, none, none, 0);  // a refused frame is one of the inputs
}

void PostFrameEvent(FuzzReader& reader, IAINNNode& node, uint32_t frameNumber)
{
    auto* driven = dynamic_cast<OdxEventDrivenAlgoBase*>(&node);
    if (driven == nullptr) {
        // A wrong node type is a mistake in the target's setup, so the run stops instead of
        // quietly testing nothing.
        __builtin_trap();  // the target's node is not started by events
    }
    AIContext event;
    event.AddPara(keys::kFrameNumber, reader.Pick(8) == 0 ? NumberText(reader) : std::to_string(frameNumber));
    driven->HandleEvent(event).IgnoreError();  // a refusal is one of the inputs, logged by the node
}

int FinishInput()
{
    ClearAllStatInfo();
    return 0;
}

void PoolFrame(OdxCommonProxy& proxy, FuzzReader& reader, uint32_t frameNumber, uint32_t width, uint32_t height,
               int32_t format)
{
    PublicBufMgr& pool = *proxy.GetPublicBufMgr();
    // Must come before GetValidBuf, or the new frame itself would be cleared.
    pool.ClearBufCache();
    auto buffer = pool.GetValidBuf(FrameInfo{frameNumber, width, height, format});
    auto tensor = buffer == nullptr ? nullptr : std::dynamic_pointer_cast<AISimpleTensor>(buffer->tensor);
    if (tensor == nullptr || tensor->GetBuffer() == nullptr) {
        return;
    }
    // The amount comes from the tensor the pool made, not from width and height, so the copy fits
    // whatever size the pool chose for the format.
    const std::vector<uint8_t> bytes = reader.Bytes(tensor->GetSize());
    std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(tensor->GetBuffer()));
}

}  // namespace fuzzing
}  // namespace norvi
