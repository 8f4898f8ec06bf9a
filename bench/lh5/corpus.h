// The songs of the YM corpus and what the classic packer made of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kovax::bench {

// One file of raw/.
struct Song {
    std::string name;           // the file name without ".bin"
    std::filesystem::path path; // the file
    std::uintmax_t bytes = 0;   // its size
};

// The files raw/*.bin of `corpus`, sorted by name.
std::vector<Song> CorpusSongs(const std::filesystem::path& corpus);

// One line of classic-lha.tsv: the classic Unix LHA 1.14i on a song.
struct ClassicFigures {
    std::uintmax_t archiveBytes = 0; // the size of its archive
    std::uint64_t instructions = 0;  // callgrind's count for its process
};

// By song name; empty when the file is not there.
std::map<std::string, ClassicFigures> ReadClassicTable(const std::filesystem::path& tsv);

// The archive sizes of baseline-sizes.tsv (kovax-lha before its encoder was
// reworked) by song name; empty when the file is not there.
std::map<std::string, std::uintmax_t> ReadBaselineSizes(const std::filesystem::path& tsv);

} // namespace kovax::bench
