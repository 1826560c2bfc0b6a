// The test programs link the library's objects (the internal target) instead of
// libondrix.so: every file-scope node registrar has to make it into the program, and the
// shared object must not be loaded beside the objects, or the process would hold two
// sets of registrars, client registries and history stores.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "ai_host.h"
#include "ondrix_constants.h"

namespace norvi {
namespace {

TEST(InternalTargetTest, EveryNodeRegistrarIsLinkedIn)
{
    // Nothing in this program refers to the node sources: only their registrars do.
    const char* const registered[] = {
        ONDRIX_SERVICE,
        ODX_OBJECT_DETECTION_ALGO,
        ODX_FACE_STORY_ALGO,
        ODX_POSE_ESTIMATION_ALGO,
        ODX_ACTION_DETECTION_ALGO,
        ODX_BEST_MOMENT_ALGO,
        ODX_SCENE_RECOGNITION_ALGO,
        ODX_HORIZON_DETECTION_ALGO,
        ODX_SHARPNESS_ESTIMATION_GLOBAL,
        ODX_PET_LOCATION_ALGO,
        ODX_PET_ATTRIBUTE_ALGO,
    };
    for (const char* name : registered) {
        EXPECT_TRUE(AINNNodeFactory::GetInstance()->IsRegistered(name)) << name;
    }
    EXPECT_NE(AINNNodeFactory::GetInstance()->CreateNNNode(ONDRIX_SERVICE), nullptr);
}

TEST(InternalTargetTest, TheSharedLibraryIsNotLoadedBesideTheObjects)
{
    // The loader finds the file by the plain name beside the program and matches it with
    // what is loaded by file identity, whatever name it was loaded under.
    void* handle = dlopen("libondrix.so", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(handle, nullptr) << "libondrix.so is loaded in a program that links the library's objects";
    if (handle != nullptr) {
        dlclose(handle);
    }
}

// The C names a host looks up keep their plain names and default visibility.
TEST(InternalTargetTest, HostEntryPointsAreFoundByTheirPlainNames)
{
    using WaitFunction = int32_t (*)(uint32_t);
    auto wait = reinterpret_cast<WaitFunction>(dlsym(RTLD_DEFAULT, "OndrixWaitForDeferredTeardowns"));
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait(0), 0) << "no service was released inside its callback";
    EXPECT_NE(dlsym(RTLD_DEFAULT, "GetProperty"), nullptr);
}

}  // namespace
}  // namespace norvi
