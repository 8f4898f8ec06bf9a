// Unpacking -lh4- to -lh7- (one decoder, set by the window) and -lh0-.
#include "lzh/bit_reader.h"
#include "lzh/huffman_decoder.h"
#include "lzh/lh_format.h"
#include "lzh/lzh.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kovax::lzh {

namespace {

using namespace lh;

// Matches may reach before the first byte; the window starts out filled with
// spaces, as the classic unpackers have it.
constexpr std::uint8_t kWindowFill = 0x20;

// The output passes through a buffer that keeps the largest window (-lh7-)
// in front of the bytes not yet handed on; when those fill their part, they
// go out and the window moves to the front. Whatever size a member states,
// no more memory than this is held.
constexpr std::size_t kHistory = std::size_t{1} << kLh7.dictionaryBits; // bytes, the farthest match
constexpr std::size_t kOutputPart = std::size_t{1} << 16;               // bytes handed on at a time
constexpr std::size_t kOutputBuffer = kHistory + kOutputPart + kMaxMatch;

[[noreturn]] void Damaged(const char* what) {
    throw LzhError(ErrorKind::Damaged, what);
}

// The state of one unpacking run.
class LhDecoder {
public:
    LhDecoder(const Params& params, BitReader& in) : params_(params), in_(in) {}

    void Run(std::uint32_t originalSize, ByteSink& out);

private:
    void ReadBlockHeader();
    void ReadTableLengths(HuffmanDecoder& decoder, int symbolCount, int countBits,
                          int specialIndex);
    void ReadCharLengths();
    std::uint32_t ReadPosition();

    Params params_;               // the window of the method
    BitReader& in_;               // the packed stream
    HuffmanDecoder table_;        // T: codes the C lengths
    HuffmanDecoder chars_;        // C: literals and match lengths
    HuffmanDecoder positions_;    // P: position classes
    std::uint32_t blockLeft_ = 0; // symbols still to come in the current block
};

// A T or P length: 0..6 in three bits, 7 and more as "111" followed by one 1
// for each step above 7 and a closing 0.
void LhDecoder::ReadTableLengths(HuffmanDecoder& decoder, int symbolCount, int countBits,
                                 int specialIndex) {
    const int count = static_cast<int>(in_.Read(countBits));
    if (count == 0) {
        decoder.SetSingle(static_cast<std::uint16_t>(in_.Read(countBits)), symbolCount);
        return;
    }
    if (count > symbolCount) {
        Damaged("code table with more lengths than symbols");
    }
    std::array<std::uint8_t, kNC> lengths{};
    int i = 0;
    while (i < count) {
        constexpr int kPeekBits = 3 + kMaxCodeLength - kShortLengthLimit + 1; // the longest form
        const std::uint32_t bits = in_.Peek(kPeekBits);
        int length = static_cast<int>(bits >> (kPeekBits - 3));
        if (length < kShortLengthLimit) {
            in_.Consume(3);
        } else {
            std::uint32_t mask = 1u << (kPeekBits - 4);
            while ((bits & mask) != 0) {
                ++length;
                mask >>= 1;
            }
            if (length > kMaxCodeLength) {
                Damaged("code length over 16 bits");
            }
            in_.Consume(length - kShortLengthLimit + 4);
        }
        lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(length);
        if (i == specialIndex) {
            const int zeros = static_cast<int>(in_.Read(kTSpecialBits));
            if (i + zeros > symbolCount) {
                Damaged("code table with more lengths than symbols");
            }
            i += zeros; // those lengths stay 0
        }
    }
    decoder.Build(
        std::span<const std::uint8_t>(lengths.data(), static_cast<std::size_t>(symbolCount)));
}

// The C lengths, coded with T: T codes 0..2 are runs of unused symbols.
void LhDecoder::ReadCharLengths() {
    const int count = static_cast<int>(in_.Read(kCCountBits));
    if (count == 0) {
        chars_.SetSingle(static_cast<std::uint16_t>(in_.Read(kCCountBits)), kNC);
        return;
    }
    if (count > kNC) {
        Damaged("code table with more lengths than symbols");
    }
    std::array<std::uint8_t, kNC> lengths{};
    int i = 0;
    while (i < count) {
        const int code = table_.Decode(in_);
        if (code >= kLengthCodeBase + 1) {
            lengths[static_cast<std::size_t>(i++)] =
                static_cast<std::uint8_t>(code - kLengthCodeBase);
            continue;
        }
        int zeros = 1;
        if (code == kZeroRunMedium) {
            zeros = static_cast<int>(in_.Read(kZeroRunMediumBits)) + kZeroRunMediumBase;
        } else if (code == kZeroRunLong) {
            zeros = static_cast<int>(in_.Read(kZeroRunLongBits)) + kZeroRunLongBase;
        }
        if (i + zeros > kNC) {
            Damaged("code table with more lengths than symbols");
        }
        i += zeros;
    }
    chars_.Build(lengths);
}

void LhDecoder::ReadBlockHeader() {
    blockLeft_ = in_.Read(kBlockSizeBits);
    if (blockLeft_ == 0) {
        Damaged("block without symbols");
    }
    ReadTableLengths(table_, kNT, kTCountBits, kTSpecialIndex);
    ReadCharLengths();
    ReadTableLengths(positions_, params_.positionCodes, params_.positionCountBits, -1);
}

// The stored position value: the class, then the bits below its top bit.
std::uint32_t LhDecoder::ReadPosition() {
    const int positionClass = positions_.Decode(in_);
    if (positionClass <= 1) {
        return static_cast<std::uint32_t>(positionClass);
    }
    const int extra = positionClass - 1;
    return (1u << extra) + in_.Read(extra);
}

void LhDecoder::Run(std::uint32_t originalSize, ByteSink& out) {
    std::vector<std::uint8_t> buffer(kOutputBuffer, kWindowFill);
    std::uint8_t* const window = buffer.data();
    std::size_t at = kHistory;       // where the next byte goes
    std::size_t handedOn = kHistory; // the bytes before this have gone out
    std::uint32_t left = originalSize;
    while (left > 0) {
        if (blockLeft_ == 0) {
            ReadBlockHeader();
        }
        --blockLeft_;
        const int code = chars_.Decode(in_);
        if (code < kLiteralCodes) {
            window[at++] = static_cast<std::uint8_t>(code);
            --left;
        } else {
            const std::size_t length = static_cast<std::size_t>(code - kLiteralCodes + kMinMatch);
            const std::size_t distance = std::size_t{ReadPosition()} + 1;
            if (length > left) {
                Damaged("match runs past the end of the member");
            }
            const std::uint8_t* from = window + at - distance;
            std::uint8_t* to = window + at;
            if (distance >= length) {
                std::memcpy(to, from, length);
            } else {
                // Byte by byte: the match overlaps the bytes it produces.
                for (std::size_t k = 0; k < length; ++k) {
                    to[k] = from[k];
                }
            }
            at += length;
            left -= static_cast<std::uint32_t>(length);
        }
        if (at >= kHistory + kOutputPart) {
            out.Put(std::span<const std::uint8_t>(window + handedOn, at - handedOn));
            std::memmove(window, window + at - kHistory, kHistory);
            at = kHistory;
            handedOn = kHistory;
        }
    }
    out.Put(std::span<const std::uint8_t>(window + handedOn, at - handedOn));
}

const Params* ParamsOf(Method method) {
    switch (method) {
    case Method::Lh4:
        return &kLh4;
    case Method::Lh5:
        return &kLh5;
    case Method::Lh6:
        return &kLh6;
    case Method::Lh7:
        return &kLh7;
    default:
        return nullptr;
    }
}

} // namespace

Method MethodFromId(std::string_view id) {
    if (id == "-lh0-") {
        return Method::Stored;
    }
    if (id == "-lh4-") {
        return Method::Lh4;
    }
    if (id == "-lh5-") {
        return Method::Lh5;
    }
    if (id == "-lh6-") {
        return Method::Lh6;
    }
    if (id == "-lh7-") {
        return Method::Lh7;
    }
    if (id == "-lhd-") {
        return Method::Directory;
    }
    return Method::Unsupported;
}

void Decode(Method method, ByteSource& in, std::uint64_t packedSize, std::uint32_t originalSize,
            ByteSink& out) {
    if (method == Method::Stored || method == Method::Directory) {
        if (packedSize != originalSize) {
            Damaged("stored member whose packed and original sizes differ");
        }
        std::array<std::uint8_t, kOutputPart> piece{};
        for (std::uint64_t left = packedSize; left > 0;) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
            const std::size_t got = in.Read(std::span<std::uint8_t>(piece.data(), want));
            if (got == 0) {
                throw LzhError(ErrorKind::Truncated, "packed data ends early");
            }
            out.Put(std::span<const std::uint8_t>(piece.data(), got));
            left -= got;
        }
        return;
    }
    const Params* params = ParamsOf(method);
    if (params == nullptr) {
        throw LzhError(ErrorKind::UnsupportedMethod, "unsupported method");
    }
    BitReader bits(in, packedSize);
    LhDecoder(*params, bits).Run(originalSize, out);
}

std::vector<std::uint8_t> Decode(Method method, std::span<const std::uint8_t> packed,
                                 std::uint32_t originalSize) {
    VectorSink out;
    if (method == Method::Stored || method == Method::Directory) {
        if (packed.size() != originalSize) {
            Damaged("stored member whose packed and original sizes differ");
        }
        out.Put(packed);
        return out.Take();
    }
    const Params* params = ParamsOf(method);
    if (params == nullptr) {
        throw LzhError(ErrorKind::UnsupportedMethod, "unsupported method");
    }
    BitReader bits(packed);
    LhDecoder(*params, bits).Run(originalSize, out);
    return out.Take();
}

} // namespace kovax::lzh
