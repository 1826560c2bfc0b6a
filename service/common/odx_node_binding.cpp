/*
 * Links the bindings of each thread into a stack through outer_, so they must be destroyed on
 * their own thread in reverse order of construction.
 */
#include "common/odx_node_binding.h"

#include <utility>

namespace norvi {
namespace {

thread_local OdxNodeBinding* tInnermost = nullptr;

}  // namespace

OdxNodeBinding::OdxNodeBinding(std::shared_ptr<OdxCommonProxy> proxy) : proxy_(std::move(proxy)), outer_(tInnermost)
{
    tInnermost = this;
}

OdxNodeBinding::~OdxNodeBinding()
{
    tInnermost = outer_;
}

std::shared_ptr<OdxCommonProxy> OdxNodeBinding::Current()
{
    return tInnermost == nullptr ? nullptr : tInnermost->proxy_;
}

}  // namespace norvi
