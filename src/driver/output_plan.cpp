#include "driver/output_plan.h"

#include "platform/paths.h"

namespace kovax::driver {

OutputPlan::OutputPlan(const std::string& outputName, platform::SignalGuard* guard)
    : target_(platform::CheckOutput(outputName)), guard_(guard),
      work_(platform::DirName(target_.path), guard, outputName) {}

std::string OutputPlan::InFolder(std::string_view name) const {
    return platform::JoinPath(work_.Path(), name);
}

platform::File OutputPlan::Create(std::string_view name) const {
    // Under the guard's lock: a signal's clean-up, once it has begun, finds no
    // file made in the folder behind its back, and the folder goes whole.
    const std::optional<platform::SignalGuard::Held> held = platform::HoldIf(guard_);
    return platform::CreateExclusive(InFolder(name), target_.given);
}

void OutputPlan::Replace(const std::string& path) const {
    // One step for a signal's clean-up too: it never lists the folder while
    // the new file leaves it.
    const std::optional<platform::SignalGuard::Held> held = platform::HoldIf(guard_);
    platform::ReplaceOutput(path, target_);
}

} // namespace kovax::driver
