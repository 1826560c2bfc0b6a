// Shared pieces of the fuzz targets: a front-to-back reader of the fuzz input, builders of
// frame contexts and tensors from it, and stand-ins for the host's side of a node (an
// inert model-service client that accepts every request and never answers by itself, a
// host listener that drops what it is given). A target decides when an answer arrives by
// calling the captured model listener itself, on its own thread, with outputs it built.
#ifndef ONDRIX_FUZZ_FUZZ_SUPPORT_H
#define ONDRIX_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai_host.h"
#include "algos/object_detection/odx_object_detection_types.h"
#include "common/odx_common_proxy.h"

namespace norvi {
namespace fuzzing {

// Reads the input from the front; once it is used up every read gives zeros (and empty
// texts), so any input decodes to something.
class FuzzReader {
public:
    FuzzReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32();
    bool Bool() { return (U8() & 1U) != 0; }
    // A value in [0, count), count >= 1.
    uint32_t Pick(uint32_t count) { return count <= 1 ? 0 : U8() % count; }
    // Up to `count` bytes, fewer when the input ends first.
    std::vector<uint8_t> Bytes(size_t count);
    // A length byte (taken modulo maxLength + 1), then that many bytes.
    std::string Text(size_t maxLength);
    size_t Remaining() const { return size_ - offset_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

// The text of a numeric frame key as a host might send it: a decimal of any int32, small
// values, values past the int32 and int64 limits, empty, signs, spaces, hex, junk.
std::string NumberText(FuzzReader& reader);

// A context with a few of the keys (each picked by index, the value from NumberText) and
// now and then a key of arbitrary text.
AIContext ReadContext(FuzzReader& reader, const std::vector<std::string>& keys);

// A host tensor of `size` bytes described as n x c x h x w, its bytes taken from the
// reader (the rest stays zero). Null when the host cannot make it.
std::shared_ptr<AINeuralNetworkIonBuffer> MakeIonBuffer(FuzzReader& reader, uint32_t size, int n, int c, int h, int w);

// One answer slot: empty, a tensor of no byte type, a host buffer that was never given
// memory, a plain byte tensor or a host buffer of the expected size, near it, small, or
// zero bytes.
std::shared_ptr<IAITensor> ReadAnswerTensor(FuzzReader& reader, uint32_t expectedBytes);

// The outputs of an answer: mostly `expectedCount` slots, sometimes none, one more or a few.
AITensorVec ReadAnswerOutputs(FuzzReader& reader, uint32_t expectedBytes, size_t expectedCount);

// Overwrites, when the reader says so, the first output with a pose answer whose count
// and key points are plausible (small counts, coordinates in and just past the 196-pixel
// model space, some 0), so that the mapping code beyond the count checks is reached.
void ShapePoseAnswer(FuzzReader& reader, const AITensorVec& outputs);

// Object boxes as the object listener files them: ten slots built from the reader (any
// floats, or coordinates in 0..1 with the person and pet labels) run through the real
// conversion.
std::vector<DetectionBox> ReadDetectedBoxes(FuzzReader& reader);

// A BGR photo of sky above a straight horizon (slope within +-32 degrees, at any height)
// and ground below, with noise from the input on top.
std::vector<unsigned char> SyntheticHorizonPhoto(FuzzReader& reader, int width, int height);

// Ends the run as a finding when an invariant of a target's output does not hold.
inline void Require(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// Silences the log sink (set ONDRIX_FUZZ_LOG=1 to see the lines) while still formatting
// every line of every level, so that the format arguments are exercised too.
void QuietLogs();

// A tensor type the host knows nothing about: no byte buffer behind it.
class OpaqueTensor : public IAITensor {
public:
    bool Init(const AITensorDescription& /*description*/) override { return true; }
};

// Drops every result; reads the context so that a report is looked at once.
class DroppingListener : public IAIListener {
public:
    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override;
    void OnServiceDied() override {}
};

// A model-service client that takes every request (or refuses it with the result set by
// the target) and keeps the listener the node gave it.
// A sequence of results, when set, is used one per request (its last entry repeating).
// It keeps only the contexts of the latest kKeptRequests requests, so that a run of
// millions of inputs holds as much as a run of one.
class InertServiceClient : public IAIServiceClient {
public:
    static constexpr size_t kKeptRequests = 64;

    int32_t Init(const AIConfig& config, const std::vector<AIModelDescription>& models) override;
    int32_t SetListener(std::shared_ptr<IAIListener> listener) override;
    int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, int32_t timeout) override;

    std::shared_ptr<IAIListener> Listener() const;
    // The context of the latest request; empty before the first.
    AIContext LastRequest() const;
    size_t RequestCount() const;
    void SetProcessResult(int32_t result);
    void SetProcessResults(std::vector<int32_t> results);
    // The contexts of the requests since the last call (at most kKeptRequests, the latest),
    // oldest first.
    std::vector<AIContext> TakeRequests();

private:
    mutable std::mutex mutex_;
    std::shared_ptr<IAIListener> listener_;
    AIContext lastRequest_;
    std::deque<AIContext> recent_;
    size_t requests_ = 0;
    std::vector<int32_t> processResults_{0};
    size_t nextResult_ = 0;
};

// Registers a provider of InertServiceClient for each service type and remembers the
// latest client made for each.
class InertServices {
public:
    explicit InertServices(const std::vector<std::string>& serviceTypes);
    std::shared_ptr<InertServiceClient> Latest(const std::string& serviceType) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<InertServiceClient>> latest_;
};

// A client context registered under the id, as the service makes it for a client.
std::shared_ptr<OdxCommonProxy> CreateClientContext(const std::string& clientId);

// The node of that name from the node factory, inited and given a dropping host listener;
// null (after a message on stderr) when any step fails.
std::shared_ptr<IAINNNode> CreateInitedNode(const std::string& name);

// What a model-node target works with: the node, made with an inert client of its service
// type and a client context of its own. Members are made in this order: the provider is
// registered before the node asks for its client.
template <typename Node>
struct ModelNodeEnvironment {
    ModelNodeEnvironment(const std::string& serviceType, const std::string& clientId, const std::string& nodeName)
        : services({serviceType}),
          proxy(CreateClientContext(clientId)),
          node(std::dynamic_pointer_cast<Node>(CreateInitedNode(nodeName))),
          client(services.Latest(serviceType))
    {
    }

    InertServices services;
    std::shared_ptr<OdxCommonProxy> proxy;
    std::shared_ptr<Node> node;
    std::shared_ptr<InertServiceClient> client;
};

// The environment of a model-node target, made once for the whole run (never freed); the
// run stops at once when the node, its model client or the captured listener is missing.
template <typename Node>
ModelNodeEnvironment<Node>* StartModelNodeEnvironment(const std::string& serviceType, const std::string& clientId,
                                                      const std::string& nodeName)
{
    QuietLogs();
    auto* environment = new ModelNodeEnvironment<Node>(serviceType, clientId, nodeName);
    if (environment->node == nullptr || environment->client == nullptr || environment->client->Listener() == nullptr) {
        __builtin_trap();
    }
    return environment;
}

// A frame of an event-driven node: its number (mostly a sampled one, now and then any), a
// small size, given to the node as frame keys (SendFrameParameters), and pixels from the
// input in the client's pool.
struct FuzzFrame {
    uint32_t number = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};
FuzzFrame StartFrame(FuzzReader& reader, OdxCommonProxy& proxy, IAINNNode& node);

// The frame keys a model node reads from the host's context.
const std::vector<std::string>& ModelFrameKeys();

// A processType of one of the four paths, now and then any value.
int32_t ReadProcessType(FuzzReader& reader);

// A frame through the node's Process as the host sends it: a context of the model frame
// keys (ReadContext), the inputs `makeInputs` reads, a client that takes or refuses the
// request by the input, and any timeout.
void SendModelFrame(FuzzReader& reader, InertServiceClient& client, IAINNNode& node,
                    const std::function<AITensorVec(FuzzReader&)>& makeInputs);

// An answer of a model service: a result code (mostly 0, now and then any) and outputs
// built from the input (see ReadAnswerOutputs).
struct FuzzAnswer {
    int32_t result = 0;
    AITensorVec outputs;
};
FuzzAnswer ReadAnswer(FuzzReader& reader, uint32_t expectedBytes, size_t expectedCount);

// Hands the answer to the client's captured model listener, as the service would.
void Deliver(InertServiceClient& client, const FuzzAnswer& answer);

// Gives an event-driven node a frame's size as its Process would (the size of the pooled
// frame, now and then any text instead, and a format of any text).
void SendFrameParameters(FuzzReader& reader, IAINNNode& node, uint32_t frameNumber, uint32_t width, uint32_t height);

// Starts an event-driven node on a frame as the bus would: the event names the frame (now
// and then any text instead).
void PostFrameEvent(FuzzReader& reader, IAINNNode& node, uint32_t frameNumber);

// The end of every input of a target: the histories are emptied, so that the next input
// starts from none (and the leak check has little to scan). Returns libFuzzer's 0.
int FinishInput();

// Puts a frame of `bytes` bytes into the client's pool under the frame number, filled from
// the reader; the pool is emptied first so that sizes of earlier inputs do not linger.
void PoolFrame(OdxCommonProxy& proxy, FuzzReader& reader, uint32_t frameNumber, uint32_t width, uint32_t height,
               int32_t format);

}  // namespace fuzzing
}  // namespace norvi

// Defines a model-node target's environment, `g_env`, libFuzzer's initialisation that makes
// it once for the run (the node `nodeName` of class NodeType, with an inert client of
// NodeType::kServiceType and the client context `clientId`), and libFuzzer's entry, which
// hands each input to the target's TestInput (in norvi::fuzzing, an unnamed namespace) and
// then empties the histories (FinishInput). Used at file scope.
#define ONDRIX_FUZZ_MODEL_NODE_TARGET(NodeType, clientId, nodeName)                                              \
    namespace {                                                                                                  \
    norvi::fuzzing::ModelNodeEnvironment<NodeType>* g_env = nullptr;                                             \
    }                                                                                                            \
    namespace norvi {                                                                                            \
    namespace fuzzing {                                                                                          \
    namespace {                                                                                                  \
    void TestInput(FuzzReader& reader);                                                                          \
    }                                                                                                            \
    }                                                                                                            \
    }                                                                                                            \
    extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)                                         \
    {                                                                                                            \
        g_env = norvi::fuzzing::StartModelNodeEnvironment<NodeType>(NodeType::kServiceType, clientId, nodeName); \
        return 0;                                                                                                \
    }                                                                                                            \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                                      \
    {                                                                                                            \
        norvi::fuzzing::FuzzReader reader(data, size);                                                           \
        norvi::fuzzing::TestInput(reader);                                                                       \
        return norvi::fuzzing::FinishInput();                                                                    \
    }

#endif
