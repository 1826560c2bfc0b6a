// The parts of a node's contract with the host that every node shares, written once as
// typed test suites and instantiated by each node's test program with a contract class.
// A contract class derives from the node's own fixture (so its cases can arrange the
// fixture's services and client context) and gives:
//   using Node;                         the node's class
//   static constexpr const char* kName; the name it is registered and described under
//   static constexpr const char* kTag;  its log tag
//   static constexpr const char* kCreationLine;  logged (info) when it is made, or null
// and, for the Init suite:
//   std::vector<NodeInitCase> InitCases();  what makes Init fail, and how it says so
//   static constexpr bool kSecondInitSucceeds;  a second Init after a failed one gives 0
//                                               and "Algo has inited."
#ifndef ONDRIX_TESTS_SUPPORT_NODE_CONTRACT_TEST_H
#define ONDRIX_TESTS_SUPPORT_NODE_CONTRACT_TEST_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ai_host.h"

namespace norvi {
namespace testing {

struct NodeInitCase {
    const char* what;
    std::function<void()> arrange;
    int32_t result;
    const char* error;  // the error line (level 3), or null when the node logs none of its own
};

// The outcomes of an Init that makes the node's own model client and hands a refusal of
// its listener on as the client's code. The contract class gives, publicly,
// RemoveClientContext(), RemoveService() and Script() (the service's script).
template <typename Contract>
std::vector<NodeInitCase> ModelClientInitCases(Contract* contract, int32_t listenerRefusal)
{
    return {
        {"ready", [] {}, 0, nullptr},
        {"no client context", [contract] { contract->RemoveClientContext(); }, 1, "Client create failed."},
        {"no service", [contract] { contract->RemoveService(); }, 1, "Init failed."},
        {"client init fails", [contract] { contract->Script().SetInitResult(1); }, 1, "Init failed."},
        {"listener refused", [contract, listenerRefusal] { contract->Script().SetSetListenerResult(listenerRefusal); },
         listenerRefusal, nullptr},
    };
}

template <typename Contract>
class NodeRegistrationTest : public Contract {
};
TYPED_TEST_SUITE_P(NodeRegistrationTest);

TYPED_TEST_P(NodeRegistrationTest, RegisteredUnderItsName)
{
    using Node = typename TypeParam::Node;
    EXPECT_EQ(Node::GetDescription().name(), TypeParam::kName);
    auto node = AINNNodeFactory::GetInstance()->CreateNNNode(TypeParam::kName);
    EXPECT_NE(std::dynamic_pointer_cast<Node>(node), nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetSupportedExecMode(), 2) << "host defaults kept";
    EXPECT_TRUE(node->IsPreAllocateOutputMem()) << "host defaults kept";
    if (TypeParam::kCreationLine != nullptr) {
        EXPECT_TRUE(this->log_->Contains(1, TypeParam::kTag, TypeParam::kCreationLine));
    }
}

REGISTER_TYPED_TEST_SUITE_P(NodeRegistrationTest, RegisteredUnderItsName);

template <typename Contract>
class NodeInitTest : public Contract {
};
TYPED_TEST_SUITE_P(NodeInitTest);

// Each case on a fresh fixture: the failure's result and line; the node keeps what the
// failed Init made, so a second Init reports success without redoing anything.
TYPED_TEST_P(NodeInitTest, InitOutcomes)
{
    using Node = typename TypeParam::Node;
    const std::vector<NodeInitCase> cases = this->InitCases();
    ASSERT_FALSE(cases.empty());
    for (const NodeInitCase& c : cases) {
        SCOPED_TRACE(c.what);
        this->TearDown();
        this->SetUp();
        c.arrange();
        auto node = std::dynamic_pointer_cast<Node>(AINNNodeFactory::GetInstance()->CreateNNNode(TypeParam::kName));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), c.result);
        if (c.error != nullptr) {
            EXPECT_TRUE(this->log_->Contains(3, TypeParam::kTag, c.error));
        } else {
            EXPECT_EQ(this->log_->Count(3, TypeParam::kTag, "Client create failed.") +
                          this->log_->Count(3, TypeParam::kTag, "Init failed."),
                      0u);
        }
        if (TypeParam::kSecondInitSucceeds) {
            EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
            EXPECT_TRUE(this->log_->Contains(2, TypeParam::kTag, "Algo has inited."));
        }
    }
}

REGISTER_TYPED_TEST_SUITE_P(NodeInitTest, InitOutcomes);

}  // namespace testing
}  // namespace norvi

#endif
