/*
 * Sends requests through ordinary clients to a scripted service and checks what comes back: order,
 * result codes, output bytes, threads and the service's own record. A typical test queues replies
 * on service_ or sets a responder, sends through a ProbeNode and then waits on its AnswerRecorder,
 * because answers arrive on another thread. Replies are taken in request order, so they must be
 * queued before the requests that are to use them. Requests and deliveries are read back from
 * Script(), which is shared by the clients of the service type. The last tests destroy clients
 * with answers still pending, held or being delivered.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "client/v2/ai_client/ai_client.h"
#include "model_services/raw_bytes_service.h"
#include "model_services/scripted_model_service.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {

using model_services::ModelReply;
using model_services::ScriptedRawBytesService;
using std::chrono::milliseconds;

// Links the clients to the script: the service is registered under this type name and clients ask
// for it by the same name, so both sides must use one constant.
constexpr const char* kServiceType = "TestEchoService";
// Size of the output buffer sent with the requests. Shorter answers are compared after zero
// padding to 8 bytes, and 9 bytes is the smallest answer that does not fit.
constexpr uint32_t kOutputBytes = 8;

// The model listener of a node, reduced to what the tests look at.
class AnswerRecorder : public IAIListener {
public:
    // A copy of one answer, taken inside the callback, so that tests can compare it later on their
    // own thread without touching the tensors.
    struct Answer {
        // Read from the request's context, to tell which request an answer belongs to.
        std::string seq;
        int32_t result;
        std::vector<uint8_t> bytes;  // of the first output
        std::thread::id thread;
    };

    // Copies what it needs, runs the hook, then records. No outputs, a null first output, one of
    // another tensor class or one without a buffer all leave bytes empty, but the answer is still
    // recorded and still counts for WaitFor.
    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override
    {
        Answer answer{context.GetPara("seq"), result, {}, std::this_thread::get_id()};
        auto tensor = outputs.empty() ? nullptr : std::dynamic_pointer_cast<AISimpleTensor>(outputs[0]);
        if (tensor != nullptr && tensor->GetBuffer() != nullptr) {
            const auto* data = static_cast<const uint8_t*>(tensor->GetBuffer());
            answer.bytes.assign(data, data + tensor->GetSize());
        }
        // Called without mutex_ held, so the hook may block or read Answers() without a deadlock.
        // An answer stays invisible to WaitFor until its hook has returned.
        if (onAnswer) {
            onAnswer();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back(answer);
        changed_.notify_all();
    }
    void OnServiceDied() override {}

    // Returns a copy made under the lock, so a test can index it while further answers come in.
    std::vector<Answer> Answers() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return answers_;
    }
    // True as soon as at least count answers are recorded, including those that came before the
    // call; false after 10 seconds. More answers than asked for also pass, so tests that need an
    // exact number check the size afterwards.
    bool WaitFor(size_t count) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return answers_.size() >= count; });
    }

    std::function<void()> onAnswer;  // runs on the answer thread, before the answer is recorded

private:
    // Mutable so that the const readers can lock it. It guards answers_ but not onAnswer, which
    // therefore has to be set before any request is sent.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Answer> answers_;
};

// A node-shaped user of a model service: its own client and model listener.
struct ProbeNode {
    // Uses EXPECT because ASSERT cannot be used in a constructor: a failure is reported and the
    // test goes on. Tests that script other Init or SetListener results make their own clients
    // instead.
    ProbeNode() : client(std::make_shared<AIClient>(kServiceType)), listener(std::make_shared<AnswerRecorder>())
    {
        EXPECT_EQ(client->Init(AIConfig::default_instance(), {}), 0);
        EXPECT_EQ(client->SetListener(listener), 0);
    }

    // Sends the bytes as the only input and returns the client's code: 0 when accepted, otherwise
    // the code the script refuses with. The tensors are local to this call, so the answer can be
    // seen only through the listener.
    int32_t Send(const std::string& seq, std::vector<uint8_t> input = {1, 2, 3})
    {
        AIContext context;
        context.AddPara("seq", seq);
        auto in = testing::MakeTensor(static_cast<uint32_t>(input.size()));
        std::copy(input.begin(), input.end(), static_cast<uint8_t*>(in->GetBuffer()));
        AITensorVec inputs{in};
        AITensorVec outputs{testing::MakeTensor(kOutputBytes)};
        return client->Process(context, inputs, outputs, 300);
    }

    std::shared_ptr<AIClient> client;
    std::shared_ptr<AnswerRecorder> listener;
};

// The whole output buffer expected for an answer that starts with head: Bytes({5, 6}) is 5, 6 and
// six zeroes. Bytes({}) is a buffer nobody wrote to. A head longer than 8 bytes would be cut by
// resize.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> head)
{
    std::vector<uint8_t> bytes(head);
    bytes.resize(kOutputBytes, 0);
    return bytes;
}

// gtest makes a new fixture for each test, so service_ is made anew and the expected sequence
// numbers start from 0. Nodes local to a test body are destroyed before it.
class ScriptedServiceTest : public testing::OndrixTest {
protected:
    ScriptedRawBytesService service_{kServiceType};
};

TEST_F(ScriptedServiceTest, AnswersArriveOnTheServiceThreadInRequestOrder)
{
    ProbeNode node;
    // Later requests get shorter delays: order must still follow the requests.
    const int delays[] = {60, 40, 20, 0, 0};
    // Request i takes reply i, whose first byte is 10 + i: the answer to request 3 must begin with
    // 13.
    for (int i = 0; i < 5; ++i) {
        service_.Answer({{static_cast<uint8_t>(10 + i)}}, milliseconds(delays[i]));
    }
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(node.Send(std::to_string(i)), 0);
    }
    ASSERT_TRUE(node.listener->WaitFor(5));

    const auto answers = node.listener->Answers();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(answers[i].seq, std::to_string(i)) << "the request's context comes back with its answer";
        EXPECT_EQ(answers[i].result, 0);
        EXPECT_EQ(answers[i].bytes, Bytes({static_cast<uint8_t>(10 + i)}));
        EXPECT_NE(answers[i].thread, std::this_thread::get_id());
        EXPECT_EQ(answers[i].thread, answers[0].thread) << "one answer thread per client";
    }
}

// Each request uses up one reply, and refusals do so too: sequence 0 fails, 1 and 2 are refused, 3
// stays silent and 4 is answered. Refusals end in Send's return code, so five requests give two
// answers.
TEST_F(ScriptedServiceTest, ScriptedFailuresRefusalsAndSilence)
{
    ProbeNode node;
    service_.Fail(7);
    service_.Refuse(2);
    service_.Refuse(1);
    service_.NeverAnswer();
    service_.Answer({{0xAB}});

    EXPECT_EQ(node.Send("failed"), 0) << "a failure is accepted and reported in the answer";
    EXPECT_EQ(node.Send("refused2"), 2);
    EXPECT_EQ(node.Send("refused1"), 1);
    EXPECT_EQ(node.Send("silent"), 0);
    EXPECT_EQ(node.Send("answered"), 0);
    // The recorder's answers and the script's deliveries are separate lists, so each is waited for
    // before it is read.
    ASSERT_TRUE(node.listener->WaitFor(2));
    ASSERT_TRUE(service_.Script().WaitForDeliveries(2));

    // The silent request would have been answered before the last one.
    const auto answers = node.listener->Answers();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].seq, "failed");
    EXPECT_EQ(answers[0].result, 7);
    EXPECT_EQ(answers[0].bytes, Bytes({})) << "a failure leaves the outputs as sent";
    EXPECT_EQ(answers[1].seq, "answered");
    EXPECT_EQ(answers[1].bytes, Bytes({0xAB}));

    const auto deliveries = service_.Script().Deliveries();
    // Sequence numbers count requests, not deliveries, hence the jump from 0 to 4.
    EXPECT_EQ(deliveries[0].sequence, 0u);
    EXPECT_EQ(deliveries[1].sequence, 4u);
    EXPECT_EQ(service_.Script().Requests().size(), 5u) << "refused and silent requests are recorded too";
}

TEST_F(ScriptedServiceTest, UnscriptedRequestsGetTheDefaultAnswer)
{
    ProbeNode node;
    ASSERT_EQ(node.Send("plain"), 0);
    // Set only after the first request was accepted, yet that request must still get an empty
    // answer: the reply is expected to be chosen when the request comes in, not when it is
    // delivered.
    service_.AnswerByDefault({{5, 6}});
    ASSERT_EQ(node.Send("default"), 0);
    ASSERT_TRUE(node.listener->WaitFor(2));
    const auto answers = node.listener->Answers();
    EXPECT_EQ(answers[0].result, 0);
    EXPECT_EQ(answers[0].bytes, Bytes({})) << "without a script: an empty answer";
    EXPECT_EQ(answers[1].bytes, Bytes({5, 6}));
}

// The responder sees the input bytes whether or not the script keeps them in its record.
TEST_F(ScriptedServiceTest, ResponderAnswersByWhatTheRequestCarries)
{
    // Each round has a new node, so answer indexes start at 0 again, while the shared script's
    // request list goes on growing. That is why the record is read with back().
    for (const bool recorded : {true, false}) {
        ProbeNode node;
        service_.Script().SetRecordInputs(recorded);
        // Decides by the first input byte: 21 gives 42, 4 gives 8 and 0 is refused with 1, so
        // three requests lead to two answers.
        service_.Script().SetResponder([this](const model_services::ModelRequest& request) {
            const uint8_t first = request.inputs.at(0).at(0);
            return first == 0 ? ModelReply::Refuse(1) : service_.AnswerReply({{static_cast<uint8_t>(first * 2)}});
        });
        EXPECT_EQ(node.Send("a", {21}), 0);
        EXPECT_EQ(node.Send("b", {0}), 1);
        EXPECT_EQ(node.Send("c", {4}), 0);
        ASSERT_TRUE(node.listener->WaitFor(2)) << "recorded: " << recorded;
        const auto answers = node.listener->Answers();
        EXPECT_EQ(answers[0].bytes, Bytes({42})) << "recorded: " << recorded;
        EXPECT_EQ(answers[1].bytes, Bytes({8})) << "recorded: " << recorded;
        const auto requests = service_.Script().Requests();
        EXPECT_EQ(requests.back().inputs.at(0).empty(), !recorded) << "the record keeps the bytes only when asked";
    }
}

// Calls Process directly to control the whole request: a null second tensor on both sides and a
// timeout of its own. Nulls keep their place in the record, as empty bytes and as size 0, so
// indexes still match the request.
TEST_F(ScriptedServiceTest, RecordsRequestsAsTheyWereSent)
{
    ProbeNode node;
    AIContext context;
    context.AddPara("seq", "7");
    context.AddPara("imageWidth", "4");
    auto input = testing::MakeTensor(4, 1, 1, 1, 4, 9);
    AITensorVec inputs{input, nullptr};
    AITensorVec outputs{testing::MakeTensor(kOutputBytes), nullptr};
    ASSERT_EQ(node.client->Process(context, inputs, outputs, 123), 0);
    // Overwritten before the record is read: a record sharing this memory would show 0, 0, 0, 0
    // instead of 9, 9, 9, 9.
    std::fill_n(static_cast<uint8_t*>(input->GetBuffer()), 4, 0);  // the service keeps its own copy

    ASSERT_TRUE(service_.Script().WaitForRequests(1));
    const auto request = service_.Script().Requests().at(0);
    EXPECT_EQ(request.sequence, 0u);
    EXPECT_EQ(request.context.GetParas(), context.GetParas());
    ASSERT_EQ(request.inputs.size(), 2u);
    EXPECT_EQ(request.inputs[0], (std::vector<uint8_t>{9, 9, 9, 9}));
    EXPECT_TRUE(request.inputs[1].empty());
    EXPECT_EQ(request.outputSizes, (std::vector<uint32_t>{kOutputBytes, 0}));
    EXPECT_EQ(request.timeout, 123);

    // With recording off, the entry still holds one empty vector per input, so the number of
    // inputs remains visible.
    service_.Script().SetRecordInputs(false);
    ASSERT_EQ(node.client->Process(context, inputs, outputs, 123), 0);
    ASSERT_TRUE(service_.Script().WaitForRequests(2));
    EXPECT_EQ(service_.Script().Requests().at(1).inputs, (std::vector<std::vector<uint8_t>>{{}, {}}));
}

// Nine bytes for an eight-byte buffer. The request is accepted with 0 all the same; the misfit
// shows only in the answer, as result 1 with the buffer untouched rather than filled with the
// first eight bytes.
TEST_F(ScriptedServiceTest, AnswerThatDoesNotFitTheOutputsIsAFailure)
{
    ProbeNode node;
    service_.Answer({std::vector<uint8_t>(kOutputBytes + 1, 1)});
    ASSERT_EQ(node.Send("big"), 0);
    ASSERT_TRUE(node.listener->WaitFor(1));
    EXPECT_EQ(node.listener->Answers()[0].result, 1);
    EXPECT_EQ(node.listener->Answers()[0].bytes, Bytes({})) << "nothing is written";
}

TEST_F(ScriptedServiceTest, HeldAnswersWaitInOrderUntilReleased)
{
    ProbeNode node;
    // Holding must start before the first Send, or an answer could already be out when the
    // listener is expected to have none. Requests are still accepted meanwhile.
    service_.Script().HoldAnswers();
    ASSERT_EQ(node.Send("0"), 0);
    ASSERT_EQ(node.Send("1"), 0);
    EXPECT_TRUE(node.listener->Answers().empty());
    service_.Script().ReleaseAnswers();
    ASSERT_TRUE(node.listener->WaitFor(2));
    EXPECT_EQ(node.listener->Answers()[0].seq, "0");
    EXPECT_EQ(node.listener->Answers()[1].seq, "1");
}

// Refused and silent requests are not waited for; an answer that is held is, until it is
// delivered.
TEST_F(ScriptedServiceTest, AnswersDueAreTheAcceptedOnesThatAreToBeAnswered)
{
    ProbeNode node;
    // The first input byte picks the outcome: 0 is refused, 1 is accepted but never answered, 2 is
    // answered with no bytes.
    service_.Script().SetResponder([this](const model_services::ModelRequest& request) {
        const uint8_t first = request.inputs.at(0).at(0);
        return first == 0 ? ModelReply::Refuse(1) : first == 1 ? ModelReply::NeverAnswer() : service_.AnswerReply({});
    });
    service_.Script().HoldAnswers();
    EXPECT_EQ(node.Send("refused", {0}), 1);
    EXPECT_EQ(node.Send("silent", {1}), 0);
    EXPECT_EQ(node.Send("answered", {2}), 0);
    // Expected to time out, because request 2 is accepted and still held. The limit is short since
    // the wait runs to its end; after the release the same call must succeed.
    EXPECT_FALSE(service_.Script().WaitForAnswersDue(milliseconds(50))) << "the held answer is due";
    service_.Script().ReleaseAnswers();
    ASSERT_TRUE(service_.Script().WaitForAnswersDue());
    ASSERT_EQ(service_.Script().Deliveries().size(), 1u);
    EXPECT_EQ(service_.Script().Deliveries()[0].sequence, 2u);
}

// Neither client is named when the results are set, yet one gets the Init code and the other the
// SetListener code: the settings belong to the service type.
TEST_F(ScriptedServiceTest, ScriptAndSettingsAreSharedByAllClientsOfTheType)
{
    service_.Script().SetInitResult(4);
    service_.Script().SetSetListenerResult(3);
    AIClient first(kServiceType);
    AIClient second(kServiceType);
    EXPECT_EQ(first.Init(AIConfig::default_instance(), {}), 4);
    EXPECT_EQ(second.SetListener(std::make_shared<AnswerRecorder>()), 3);
}

// Registration lasts as long as the service object: the factory makes a client inside the scope
// and returns null after it. A separate type name keeps the fixture's own registration out of
// this.
TEST_F(ScriptedServiceTest, UnregisteredTypeIsNoLongerServed)
{
    {
        ScriptedRawBytesService scoped("ScopedService");
        EXPECT_NE(AIClientFactory::Instance()->CreateAIClient("ScopedService"), nullptr);
    }
    EXPECT_EQ(AIClientFactory::Instance()->CreateAIClient("ScopedService"), nullptr);
}

// The second answer has no delay but may not overtake the first, so both are pending when the
// client goes. A destructor that waited for the delay would block the test for an hour.
TEST_F(ScriptedServiceTest, DestroyingTheClientDropsPendingAnswers)
{
    ProbeNode node;
    service_.Answer({{1}}, std::chrono::hours(1));  // the thread is waiting on this one
    service_.Answer({{2}});
    ASSERT_EQ(node.Send("late"), 0);
    ASSERT_EQ(node.Send("queued"), 0);
    node.client.reset();  // must wake the waiting thread and join it
    EXPECT_TRUE(node.listener->Answers().empty());
    EXPECT_TRUE(service_.Script().Deliveries().empty());
}

// Here the answer is held rather than delayed. Destruction must not depend on ReleaseAnswers,
// which comes after it, and the release must then find nothing to deliver.
TEST_F(ScriptedServiceTest, DestroyingTheClientWhileAnswersAreHeld)
{
    ProbeNode node;
    service_.Script().HoldAnswers();
    ASSERT_EQ(node.Send("held"), 0);
    node.client.reset();
    service_.Script().ReleaseAnswers();
    EXPECT_TRUE(node.listener->Answers().empty());
}

// The client's destructor runs on its own answer thread, which cannot join itself. The callback
// also goes on after the client is let go; node.listener keeps the recorder alive for that.
TEST_F(ScriptedServiceTest, ClientCanBeLetGoFromInsideItsOwnAnswer)
{
    ProbeNode node;
    std::mutex mutex;
    // Leaves owner as the test's only reference; with node.client still set, the reset in the hook
    // would not let the client go.
    std::shared_ptr<AIClient> owner = node.client;
    node.client.reset();
    node.listener->onAnswer = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        owner.reset();  // the last owner goes on the answer thread
    };
    service_.Answer({{1}});
    service_.Answer({{2}});
    AIContext context;
    AITensorVec inputs;
    AITensorVec outputs{testing::MakeTensor(kOutputBytes)};
    {
        // Held over both sends: the first answer's hook blocks here until the second request is
        // out. Otherwise owner could be null by the second Process.
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(owner->Process(context, inputs, outputs, 0), 0);
        ASSERT_EQ(owner->Process(context, inputs, outputs, 0), 0);
    }
    // The recorder adds the answer after the hook returns, so owner is already empty once this
    // succeeds.
    ASSERT_TRUE(node.listener->WaitFor(1));
    ASSERT_TRUE(service_.Script().WaitForDeliveries(1));
    EXPECT_EQ(node.listener->Answers().size(), 1u) << "the second answer died with the client";
}

}  // namespace
}  // namespace norvi
