/*
 * Ties a node creator's place in the factory to the lifetime of one object.
 */
#include "common/ainnnode_registerar.h"

namespace norvi {

AINNNodeRegisterar::AINNNodeRegisterar(const AINNNodeDescription& description, AINNNodeCreator creator)
    : description_(description)
{
    AINNNodeFactory::GetInstance()->RegisterNNNodeCreator(description_, std::move(creator));
}

AINNNodeRegisterar::~AINNNodeRegisterar()
{
    // Passes the same member the constructor registered with.
    AINNNodeFactory::GetInstance()->UnRegisterNNNode(description_);
}

}  // namespace norvi
