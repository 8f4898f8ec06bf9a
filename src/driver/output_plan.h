// Where a run's YM file goes, settled before anything is converted: the output
// checked as far as it can be (platform::CheckOutput), and the run's own folder
// made beside it, which shows that its folder exists and may be written. Both
// modes write the new file in that folder and rename it over the output only
// once it is complete, so the two give the same exit code for every fault.
#pragma once

#include "platform/file.h"
#include "platform/output_file.h"
#include "platform/private_directory.h"
#include "platform/signals.h"

#include <string>
#include <string_view>

namespace kovax::driver {

class OutputPlan {
public:
    // Checks `outputName` and makes the run's folder; a failure throws the
    // IoError of the output, named as given. `guard` (nullptr for none)
    // removes the folder if a signal ends the run.
    OutputPlan(const std::string& outputName, platform::SignalGuard* guard);

    // The path of `name` in the run's folder.
    std::string InFolder(std::string_view name) const;

    // Creates `name` in the run's folder; its failures, and those of writing
    // it, are reported under the output's name.
    platform::File Create(std::string_view name) const;

    // Puts the complete file `path` of the run's folder in the output's place.
    void Replace(const std::string& path) const;

    const platform::OutputTarget& Target() const { return target_; }
    platform::SignalGuard* Guard() const { return guard_; }

private:
    platform::OutputTarget target_;   // the output as given and as reached
    platform::SignalGuard* guard_;    // nullptr when no signal is caught
    platform::PrivateDirectory work_; // the run's folder beside the output
};

} // namespace kovax::driver
