/*
 * Checks two ByteSink implementations, one that keeps the bytes in memory and one that writes to a
 * File, by sending both the same parts through the base class. The file sink holds bytes back
 * until 65536 have gathered or Flush is called, so the tests look at the file between writes. The
 * File stays with the caller, who flushes the sink first and closes the File after.
 */
#include "platform/byte_sink.h"
#include "platform/io_error.h"
#include "support/run_command.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::platform {
namespace {

using test::TempDir;

// A writer sees only the ByteSink.
void WriteParts(ByteSink& sink) {
    sink.Write(std::vector<std::uint8_t>{'Y', 'M', '5', '!'});
    // An empty write is valid: it adds no bytes, yet the memory sink lists it with size 0.
    sink.Write(std::vector<std::uint8_t>{});
    sink.Write(std::vector<std::uint8_t>{0x00, 0xFF, 0x10});
}

TEST(MemorySink, KeepsTheBytesAndTheSizeOfEveryWrite) {
    MemorySink sink;
    EXPECT_TRUE(sink.Bytes().empty());
    EXPECT_TRUE(sink.WriteSizes().empty());
    WriteParts(sink);
    EXPECT_EQ(sink.Bytes(), (std::vector<std::uint8_t>{'Y', 'M', '5', '!', 0x00, 0xFF, 0x10}));
    EXPECT_EQ(sink.WriteSizes(), (std::vector<std::size_t>{4, 0, 3}));
}

TEST(FileSink, WritesTheSameBytesToTheFile) {
    TempDir dir;
    const std::string name = dir / "out.ym";
    File file = CreateForWriting(name);
    FileSink sink(file);
    WriteParts(sink);
    EXPECT_EQ(test::ReadBytes(name), std::vector<std::uint8_t>{}); // held until flushed
    sink.Flush();
    Close(file);
    EXPECT_EQ(test::ReadBytes(name),
              (std::vector<std::uint8_t>{'Y', 'M', '5', '!', 0x00, 0xFF, 0x10}));
}

TEST(FileSink, WritesInPiecesOfUpTo64Kilobytes) {
    TempDir dir;
    const std::string name = dir / "out.ym";
    File file = CreateForWriting(name);
    FileSink sink(file);
    std::vector<std::uint8_t> all;
    // Keeps in `all` what the sink was given. Each write has its own byte value, so pieces that
    // reach the file out of order would show in the last comparison.
    const auto write = [&](std::size_t size, std::uint8_t value) {
        const std::vector<std::uint8_t> piece(size, value);
        sink.Write(piece);
        all.insert(all.end(), piece.begin(), piece.end());
    };
    write(65535, 1); // one less than a piece: held
    EXPECT_EQ(test::ReadBytes(name).size(), 0u);
    write(1, 2); // a piece is full: what was held goes, the new byte stays
    EXPECT_EQ(test::ReadBytes(name).size(), 65535u);
    write(65536, 3); // a whole piece of its own goes at once, after what was held
    EXPECT_EQ(test::ReadBytes(name).size(), 65535u + 1 + 65536);
    write(4096, 4);
    sink.Flush();
    sink.Flush(); // nothing left
    Close(file);
    EXPECT_EQ(test::ReadBytes(name), all);
}

TEST(FileSink, AFullDiskIsError101) {
    File file = CreateForWriting("/dev/full");
    FileSink sink(file);
    try {
        sink.Write(std::vector<std::uint8_t>(4096, 0));
        // 4096 bytes are less than a piece and may still be held, so the error can first show
        // here; a caller must flush to learn of it.
        sink.Flush();
        ADD_FAILURE() << "no IoError thrown";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), 101);
        EXPECT_EQ(std::string(error.what()), "disk full while writing /dev/full");
    }
}

} // namespace
} // namespace kovax::platform
