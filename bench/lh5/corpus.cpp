/*
 * Reads the benchmark's inputs from disk: the list of raw songs, and two tables of reference
 * figures keyed by song name. The keys match Song::name, the file name without its extension,
 * which is how a caller joins a table to the songs. Songs absent from a table simply have no
 * entry.
 */
#include "corpus.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kovax::bench {

namespace fs = std::filesystem;

std::vector<Song> CorpusSongs(const fs::path& corpus) {
    std::vector<Song> songs;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus / "raw")) {
        if (entry.is_regular_file() && entry.path().extension() == ".bin") {
            songs.push_back({entry.path().stem().string(), entry.path(), entry.file_size()});
        }
    }
    // Directory iteration has no defined order; sorting keeps the reports comparable between runs.
    std::sort(songs.begin(), songs.end(),
              [](const Song& a, const Song& b) { return a.name < b.name; });
    return songs;
}

std::map<std::string, ClassicFigures> ReadClassicTable(const fs::path& tsv) {
    std::map<std::string, ClassicFigures> table;
    // A file that does not open makes the first getline() fail, which leaves the table empty.
    std::ifstream in(tsv);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string name;
        ClassicFigures figures;
        // A line lacking a readable field is skipped whole; a repeated name keeps its last line.
        if (fields >> name >> figures.archiveBytes >> figures.instructions) {
            table[name] = figures;
        }
    }
    return table;
}

std::map<std::string, std::uintmax_t> ReadBaselineSizes(const fs::path& tsv) {
    std::map<std::string, std::uintmax_t> sizes;
    std::ifstream in(tsv);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string name;
        std::uintmax_t bytes = 0;
        if (fields >> name >> bytes) {
            sizes[name] = bytes;
        }
    }
    return sizes;
}

} // namespace kovax::bench
