/*
 * Keeps one process-wide map from signature to owner, guarded by a mutex. Claim reserves an entry
 * with a zero owner, and Assign later fills it in.
 */
#include "signature_book.h"

namespace norvi {
namespace stress {

SignatureBook& SignatureBook::Instance()
{
    static SignatureBook book;
    return book;
}

bool SignatureBook::Claim(const Signature& signature)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return owners_.emplace(signature, CaptureOwner{}).second;
}

void SignatureBook::Assign(const Signature& signature, CaptureOwner owner)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto inserted = owners_.emplace(signature, owner);
    // A zero client and capture mean claimed but not yet assigned. Assigning over a real owner
    // counts as a collision, and the newer owner replaces the older.
    if (!inserted.second && (inserted.first->second.client != 0 || inserted.first->second.capture != 0)) {
        ++collisions_;
    }
    inserted.first->second = owner;
}

bool SignatureBook::Find(const Signature& signature, CaptureOwner& owner) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = owners_.find(signature);
    if (it == owners_.end()) {
        return false;
    }
    owner = it->second;
    return true;
}

uint64_t SignatureBook::Collisions() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return collisions_;
}

}  // namespace stress
}  // namespace norvi
