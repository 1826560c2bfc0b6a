#include "ondrix/host/host_listener.h"

namespace ondrix_cli {
namespace {

constexpr size_t kMaxResultTensorBytes = 64 * 1024;  // the best-moment result takes 36

}  // namespace

void HostListener::OnProcessDone(const norvi::AIContext& context, int32_t result, const norvi::AITensorVec& outputs)
{
    HostReport report;
    report.arrival = std::chrono::steady_clock::now();
    report.result = result;
    report.keys = context.GetParas();
    for (const auto& output : outputs) {
        auto tensor = std::dynamic_pointer_cast<norvi::AISimpleTensor>(output);
        if (tensor == nullptr || tensor->GetBuffer() == nullptr || tensor->GetSize() > kMaxResultTensorBytes) {
            report.outputs.emplace_back();
            continue;
        }
        const auto* bytes = static_cast<const uint8_t*>(tensor->GetBuffer());
        report.outputs.emplace_back(bytes, bytes + tensor->GetSize());
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back(std::move(report));
    }
    arrived_.notify_all();
}

bool HostListener::WaitFor(const std::function<bool(const HostReport&)>& wanted, std::chrono::milliseconds timeout,
                           HostReport& found) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] {
        for (const auto& report : reports_) {
            if (wanted(report)) {
                found = report;
                return true;
            }
        }
        return false;
    });
}

}  // namespace ondrix_cli
