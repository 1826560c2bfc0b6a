// Which nodes of the library a frame's process type makes the service run (the service's
// own dispatch table), so that a run can fail at once when the library lacks one of them
// instead of waiting out its timeout.
#ifndef ONDRIX_TOOLS_LIBRARY_NODES_H
#define ONDRIX_TOOLS_LIBRARY_NODES_H

#include <cstdint>
#include <string>
#include <vector>

namespace ondrix_cli {

class LibraryNodes {
public:
    // The nodes that deliver a result for a frame of this kind; empty when none runs.
    static std::vector<std::string> ResultNodes(int32_t inputType, int32_t processType, bool coverImage,
                                                int32_t bestMomentScene);
    // Of `names`, those the host's node factory does not know (the library registers its
    // nodes when it is loaded).
    static std::vector<std::string> Missing(const std::vector<std::string>& names);
    // Empty when the library can run this kind of frame, else why not.
    static std::string Problem(int32_t inputType, int32_t processType, bool coverImage, int32_t bestMomentScene);
};

}  // namespace ondrix_cli

#endif
