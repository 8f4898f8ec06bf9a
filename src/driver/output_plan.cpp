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
    return platform::CreateExclusive(InFolder(name), target_.given);
}

void OutputPlan::Replace(const std::string& path) const {
    platform::ReplaceOutput(path, target_);
}

} // namespace kovax::driver
