// Registers a node creator with the host node factory for as long as the library is
// loaded: each node source file holds one file-scope registrar.
#ifndef ONDRIX_COMMON_AINNNODE_REGISTERAR_H
#define ONDRIX_COMMON_AINNNODE_REGISTERAR_H

#include "ai_nn_node.h"

namespace norvi {

class AINNNodeRegisterar {
public:
    AINNNodeRegisterar(const AINNNodeDescription& description, AINNNodeCreator creator);
    ~AINNNodeRegisterar();
    AINNNodeRegisterar(const AINNNodeRegisterar&) = delete;
    AINNNodeRegisterar& operator=(const AINNNodeRegisterar&) = delete;

private:
    AINNNodeDescription description_;
};

}  // namespace norvi

#endif
