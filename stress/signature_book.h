// The signatures of every capture of a stress run, and whose capture each one is, so that
// a result can be traced to the capture whose frames it was rated on, whatever client
// received it.
#ifndef ONDRIX_STRESS_SIGNATURE_BOOK_H
#define ONDRIX_STRESS_SIGNATURE_BOOK_H

#include <cstdint>
#include <map>
#include <mutex>

#include "capture_plan.h"

namespace norvi {
namespace stress {

struct CaptureOwner {
    uint32_t client = 0;
    uint64_t capture = 0;  // the client's capture counter
};

class SignatureBook {
public:
    static SignatureBook& Instance();

    // Reserves a signature; false when some capture of the run has it already.
    bool Claim(const Signature& signature);
    // Records whose capture a claimed signature is.
    void Assign(const Signature& signature, CaptureOwner owner);
    // The owner of the signature; false when no capture has it.
    bool Find(const Signature& signature, CaptureOwner& owner) const;
    // Signatures handed out twice (the planner found no free one).
    uint64_t Collisions() const;

private:
    mutable std::mutex mutex_;
    std::map<Signature, CaptureOwner> owners_;
    uint64_t collisions_ = 0;
};

}  // namespace stress
}  // namespace norvi

#endif
