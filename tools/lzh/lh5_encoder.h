// The -lh5- writer as a stream: bytes go in as they come, packed bytes come
// out chunk by chunk, and the memory it holds does not grow with the input.
//
// Each chunk is parsed, split into blocks, parsed again under the codes of
// those blocks, and split again. The last block of a chunk waits for the next
// chunk, so that a block may run on across the cut where that is cheaper.
// Matches reach at most 8,191 bytes back, so that an unpacker with an 8 KB
// ring buffer never reaches a byte it no longer holds. The output is a
// function of the input bytes alone, however they are handed in.
#pragma once

#include "lzh/bit_writer.h"
#include "lzh/lh5_block.h"
#include "lzh/lz_parse.h"
#include "lzh/lzh.h"
#include "lzh/match_finder.h"
#include "lzh/match_table.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kovax::lzh {

class Lh5Encoder {
public:
    // The packed bytes go to `out`, which must outlive the encoder.
    explicit Lh5Encoder(ByteSink& out);

    // Packs `bytes` after those given before.
    void Write(std::span<const std::uint8_t> bytes);

    // Packs what is left and completes the stream; nothing may be written after.
    void Finish();

private:
    void EncodeChunk(std::size_t stop);
    void Reparse(const std::vector<std::size_t>& ends);
    std::vector<BlockPlan> PlanBlocks(const std::vector<std::size_t>& ends, Lengths lengths) const;
    void WriteBlocks(bool last);
    void DropHistory();

    ByteSink& out_;                    // where the packed bytes go
    std::vector<std::uint8_t> buffer_; // history, the chunk and what follows it
    std::size_t filled_ = 0;           // valid bytes in buffer_
    std::size_t next_ = 0;             // the first byte not yet parsed
    MatchFinder finder_;               // every byte before next_ is entered
    MatchTable table_;                 // the matches of the current chunk
    std::vector<LzSymbol> symbols_;    // the waiting block, then the current chunk
    std::size_t waiting_ = 0;          // symbols of the block carried over
    BlockPlan waitingPlan_;            // its codes: the first guess for the next chunk
    std::vector<SymbolCosts> costs_;   // the prices of each block, for a parse
    std::vector<CostRegion> regions_;  // where each of them applies
    BitWriter bits_;                   // the stream, until its bytes are handed on
    bool finished_ = false;            // Finish() has run
};

} // namespace kovax::lzh
