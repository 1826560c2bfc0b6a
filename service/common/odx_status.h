// The outcome of a step inside the library. It cannot be dropped by accident (a caller that
// ignores it does not compile under -Werror), and it is made only from its named values, so
// no function of the library returns a bare number. At the host's interface it becomes the
// code the host has always seen (0 done, 1 refused or failed, -1 invalid input or no
// resource; a model client's own code passes through as it came) through the one conversion
// below.
#ifndef ONDRIX_COMMON_ODX_STATUS_H
#define ONDRIX_COMMON_ODX_STATUS_H

#include <cstdint>

namespace norvi {

class [[nodiscard]] OdxStatus {
public:
    static constexpr OdxStatus Ok() { return OdxStatus(0); }
    // The call was refused or one of its steps failed; nothing more to say to the host.
    static constexpr OdxStatus Failed() { return OdxStatus(1); }
    // An argument out of range or a resource that could not be had.
    static constexpr OdxStatus Invalid() { return OdxStatus(-1); }
    // The frame named no client to serve.
    static constexpr OdxStatus NoClient() { return OdxStatus(3); }
    // The code a model client, the host or another node answered with, kept as it was.
    static constexpr OdxStatus FromCode(int32_t code) { return OdxStatus(code); }

    constexpr bool IsOk() const { return code_ == 0; }
    // For a caller with no one to hand the outcome to (a bus callback, a wake-up), where the
    // failure has been logged where it happened: says so at the call site.
    void IgnoreError() const {}
    constexpr int32_t Code() const { return code_; }
    // The host's code: the library's interface functions return the status as they did the
    // number before.
    constexpr operator int32_t() const { return code_; }  // NOLINT(google-explicit-constructor)

private:
    constexpr explicit OdxStatus(int32_t code) : code_(code) {}

    int32_t code_;
};

}  // namespace norvi

#endif
