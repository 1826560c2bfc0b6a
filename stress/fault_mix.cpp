/*
 * Translates between a comma-separated list of fault names and the flags of a FaultMix. One table
 * pairs each name with a pointer to its flag, and parsing, listing and the usage text all walk it,
 * so a new fault needs its row there to be known to them.
 */
#include "fault_mix.h"

#include <sstream>
#include <utility>
#include <vector>

namespace norvi {
namespace stress {
namespace {

using Flag = bool FaultMix::*;

const std::vector<std::pair<const char*, Flag>>& Faults()
{
    static const std::vector<std::pair<const char*, Flag>> faults = {
        {"latency", &FaultMix::latency},   {"failure", &FaultMix::failure},   {"refusal", &FaultMix::refusal},
        {"silence", &FaultMix::silence},   {"garbage", &FaultMix::garbage},   {"resize", &FaultMix::resize},
        {"teardown", &FaultMix::teardown}, {"overlap", &FaultMix::overlap},   {"late", &FaultMix::late},
        {"disorder", &FaultMix::disorder}, {"overdue", &FaultMix::overdue},
    };
    return faults;
}

bool SetFault(const std::string& name, FaultMix& mix)
{
    for (const auto& fault : Faults()) {
        if (name == fault.first) {
            mix.*fault.second = true;
            return true;
        }
    }
    return false;
}

}  // namespace

bool FaultMix::Parse(const std::string& text, FaultMix& mix, std::string& error)
{
    // Works on a copy, so an unknown name leaves `mix` as it was. The copy keeps the rates, while
    // the cleared flags make the list replace earlier choices.
    FaultMix parsed = mix;
    for (const auto& fault : Faults()) {
        parsed.*fault.second = false;
    }
    std::stringstream names(text);
    std::string name;
    while (std::getline(names, name, ',')) {
        // "none" and empty pieces clear nothing: "latency,none" leaves latency on.
        if (name == "all") {
            for (const auto& fault : Faults()) {
                parsed.*fault.second = true;
            }
        } else if (name != "none" && !name.empty() && !SetFault(name, parsed)) {
            error = "unknown fault \"" + name + "\" (known: " + AllNames() + ", all, none)";
            return false;
        }
    }
    mix = parsed;
    return true;
}

std::string FaultMix::Names() const
{
    std::string names;
    for (const auto& fault : Faults()) {
        if (this->*fault.second) {
            // Names come out in table order: "refusal,latency" is listed as "latency,refusal".
            names += (names.empty() ? "" : ",") + std::string(fault.first);
        }
    }
    return names.empty() ? "none" : names;
}

std::string FaultMix::AllNames()
{
    std::string names;
    for (const auto& fault : Faults()) {
        names += (names.empty() ? "" : ",") + std::string(fault.first);
    }
    return names;
}

}  // namespace stress
}  // namespace norvi
