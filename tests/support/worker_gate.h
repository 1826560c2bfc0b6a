// Holds a client's event worker inside its handling of the "ODProcessDone" of one frame
// until the test opens the gate, so that the answers of later frames are filed while the
// worker waits (as on a busy machine), without sleeping.
#ifndef ONDRIX_TESTS_SUPPORT_WORKER_GATE_H
#define ONDRIX_TESTS_SUPPORT_WORKER_GATE_H

#include <cstdint>
#include <memory>
#include <string>

#include "event/odx_event.h"
#include "support/open_gate.h"

namespace norvi {
namespace testing {

class WorkerGate : public IOdxEventListener {
public:
    explicit WorkerGate(uint32_t frameNumber = 0) : frameNumber_(std::to_string(frameNumber)) {}

    void HandleEvent(std::shared_ptr<OdxEventContext> context) override
    {
        if (context->GetPara("frameNumber") == frameNumber_) {
            (void)gate_.Pass();
        }
    }
    void Open() { gate_.Open(); }

private:
    const std::string frameNumber_;
    OpenGate gate_;
};

}  // namespace testing
}  // namespace norvi

#endif
