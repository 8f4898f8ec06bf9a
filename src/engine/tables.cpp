#include "engine/tables.h"

namespace kovax::engine {

std::uint16_t NotePeriod(bool useAltPitchTable, std::uint8_t index) {
    const auto& table = useAltPitchTable ? AltPitchTable : DefaultPitchTable;
    // An 8-bit index can pass the 128 entries; those notes have no tone.
    if (index >= table.size()) {
        return 0;
    }
    return table[index];
}

} // namespace kovax::engine
