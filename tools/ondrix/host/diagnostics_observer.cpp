#include "ondrix/host/diagnostics_observer.h"

#include "diagnostics/odx_diagnostics.h"

namespace ondrix_cli {
namespace {

using SetObserverFunction = int32_t (*)(const OdxDiagnosticsObserver*);

}  // namespace

// The C callbacks: each takes the observer back from the user data.
struct DiagnosticsObserver::Callbacks {
    static DiagnosticsObserver& Self(void* userData) { return *static_cast<DiagnosticsObserver*>(userData); }

    static void OnRatingPath(void* userData, const OdxRatingPath* path)
    {
        DiagnosticsObserver& self = Self(userData);
        std::lock_guard<std::mutex> lock(self.mutex_);
        const std::string name = path->path != nullptr ? path->path : "";
        if (name == "sharpness-fallback") {
            self.trace_.sharpnessFallback = true;
            return;
        }
        self.trace_.path = name;
        self.trace_.reason = path->reason != nullptr ? path->reason : "";
        self.trace_.mainAction = path->mainAction;
    }

    static void OnChannels(void* userData, const OdxChannelValues* channels)
    {
        DiagnosticsObserver& self = Self(userData);
        std::lock_guard<std::mutex> lock(self.mutex_);
        auto& values = self.trace_.channels[static_cast<int32_t>(channels->frameNumber)];
        for (size_t c = 0; c < values.size(); ++c) {
            values[c] = channels->values[c];
            self.trace_.channelNames[c] = channels->names[c] != nullptr ? channels->names[c] : "";
        }
    }

    static void OnGlobalSharpness(void* userData, uint32_t frameNumber, float sharpness)
    {
        DiagnosticsObserver& self = Self(userData);
        std::lock_guard<std::mutex> lock(self.mutex_);
        self.trace_.sharpness[static_cast<int32_t>(frameNumber)] = sharpness;
    }

    static void OnRefinementMove(void* userData, const OdxRefinementMove* move)
    {
        DiagnosticsObserver& self = Self(userData);
        std::lock_guard<std::mutex> lock(self.mutex_);
        self.trace_.moves.push_back(RefinementStep{move->fromFrame, move->toFrame, move->windowStart, move->windowEnd,
                                                   move->measure != nullptr ? move->measure : "", move->fromValue,
                                                   move->toValue});
    }
};

DiagnosticsObserver::~DiagnosticsObserver()
{
    Unregister();
}

bool DiagnosticsObserver::Register(const LibraryLoader& library)
{
    setObserver_ = library.Symbol("OdxSetDiagnosticsObserver");
    if (setObserver_ == nullptr) {
        return false;
    }
    OdxDiagnosticsObserver observer{};
    observer.version = ODX_DIAGNOSTICS_VERSION;
    observer.userData = this;
    observer.onRatingPath = &Callbacks::OnRatingPath;
    observer.onChannels = &Callbacks::OnChannels;
    observer.onGlobalSharpness = &Callbacks::OnGlobalSharpness;
    observer.onRefinementMove = &Callbacks::OnRefinementMove;
    if (reinterpret_cast<SetObserverFunction>(setObserver_)(&observer) != 0) {
        setObserver_ = nullptr;
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    trace_.available = true;
    return true;
}

void DiagnosticsObserver::Unregister()
{
    if (setObserver_ != nullptr) {
        reinterpret_cast<SetObserverFunction>(setObserver_)(nullptr);
        setObserver_ = nullptr;
    }
}

RatingTrace DiagnosticsObserver::Trace() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return trace_;
}

}  // namespace ondrix_cli
