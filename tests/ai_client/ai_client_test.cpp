/*
 * Checks that a client object forwards calls to the service registered for its type and refuses
 * them when there is none, and that the bridge loader works through a list of candidate paths.
 * Refusals are checked by return code and by log count. The loader tests derive the expected
 * folder from the library mapped into the process, so they need no fixed install path.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "client/v2/ai_client/ai_client.h"
#include "client/v2/ai_client/client_load.h"
#include "model_services/raw_bytes_service.h"
#include "ondrix_service.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {

constexpr const char* kTag = "AIClient";
constexpr const char* kNotInited = "AIClient is not inited!";

class AIClientTest : public testing::OndrixTest {};

TEST_F(AIClientTest, TypeNobodyServesRefusesEveryCall)
{
    AIClient client("NobodyServesThis");
    EXPECT_FALSE(client.IsInited());
    EXPECT_TRUE(log_->Contains(3, kTag, "Create AIClient failed. Service type NobodyServesThis."));

    AIContext context;
    AITensorVec inputs{testing::MakeTensor(4)};
    AITensorVec outputs;
    // Without a service Init reports 1 while the other two calls report 2, and each refused call
    // adds exactly one log line.
    EXPECT_EQ(client.Init(AIConfig::default_instance(), {}), 1);
    EXPECT_EQ(log_->Count(3, kTag, kNotInited), 1u);
    EXPECT_EQ(client.SetListener(std::make_shared<testing::RecordingListener>()), 2);
    EXPECT_EQ(log_->Count(3, kTag, kNotInited), 2u);
    EXPECT_EQ(client.Process(context, inputs, outputs, 100), 2);
    EXPECT_EQ(log_->Count(3, kTag, kNotInited), 3u);
}

TEST_F(AIClientTest, ServedTypeForwardsEveryCallAndItsResult)
{
    model_services::ScriptedRawBytesService service("ServedType");
    // Three different codes, 5, 6 and 7, show that each call hands back the result of its own
    // counterpart in the service.
    service.Script().SetInitResult(5);
    service.Script().SetSetListenerResult(6);
    service.Refuse(7);

    AIClient client("ServedType");
    EXPECT_TRUE(client.IsInited());
    EXPECT_EQ(client.Init(AIConfig::default_instance(), {}), 5);
    EXPECT_EQ(client.SetListener(std::make_shared<testing::RecordingListener>()), 6);

    AIContext context;
    context.AddPara("frameNumber", "12");
    AITensorVec inputs{testing::MakeTensor(4, 1, 1, 1, 4, 3)};
    AITensorVec outputs;
    EXPECT_EQ(client.Process(context, inputs, outputs, 250), 7);
    const auto requests = service.Script().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].context.GetPara("frameNumber"), "12");
    EXPECT_EQ(requests[0].inputs[0], (std::vector<uint8_t>{3, 3, 3, 3}));
    EXPECT_EQ(requests[0].timeout, 250);
    EXPECT_EQ(log_->Count(3, kTag, kNotInited), 0u);
}

// ---- The bridge loader ----

std::string FolderOf(const std::string& path)
{
    // Keeps the trailing slash so that a file name can be appended; a path without a slash gives
    // an empty folder, since npos + 1 wraps to 0.
    return path.substr(0, path.rfind('/') + 1);
}

std::string LibraryFolder()
{
    Dl_info info{};
    EXPECT_NE(dladdr(reinterpret_cast<void*>(&NNNode_OndrixService_Creator), &info), 0);
    return FolderOf(info.dli_fname);
}

class ClientLoadTest : public testing::OndrixTest {};

TEST_F(ClientLoadTest, BridgeBesideTheLibraryIsLoadedWithIt)
{
    const std::string beside = LibraryFolder() + "libmodelbridge.so";
    EXPECT_EQ(ClientLoad::BesideThisLibrary("libmodelbridge.so"), beside);
    // RTLD_NOLOAD yields a handle only if the library is already resident, which proves the
    // earlier load; the handle still counts as a reference and has to be closed.
    void* handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << "opened when libondrix.so was loaded";
    if (handle != nullptr) {
        dlclose(handle);
    }

    ClientLoad load;
    EXPECT_TRUE(load.IsLoaded());
    EXPECT_EQ(load.LoadedPath(), beside);
    EXPECT_EQ(log_->Records().size(), 0u);
}

TEST_F(ClientLoadTest, MissingBridgeIsOnlyLogged)
{
    const std::string missing = "/nonexistent-folder/libmodelbridge.so";
    ASSERT_EQ(dlopen(missing.c_str(), RTLD_NOW), nullptr);
    // The same failure is provoked first to learn the dynamic loader's wording, which the log line
    // must repeat.
    const std::string loaderError = dlerror();
    {
        ClientLoad load({missing});
        EXPECT_FALSE(load.IsLoaded());
        EXPECT_TRUE(load.LoadedPath().empty());
        EXPECT_TRUE(log_->Contains(3, "ClientLoad", "dlopen libmodelbridge.so failed " + loaderError + "."));
    }
    // The loader object is destroyed by now, so a log line from closing would make this 2.
    EXPECT_EQ(log_->Records().size(), 1u) << "nothing to close";
}

TEST_F(ClientLoadTest, FallsBackToTheNextCandidate)
{
    const std::string beside = ClientLoad::BesideThisLibrary("libmodelbridge.so");
    ClientLoad load({"/nonexistent-folder/libmodelbridge.so", beside});
    EXPECT_TRUE(load.IsLoaded());
    EXPECT_EQ(load.LoadedPath(), beside);
    // A candidate that fails before another one loads leaves no log line.
    EXPECT_EQ(log_->Records().size(), 0u);
}

}  // namespace
}  // namespace norvi
