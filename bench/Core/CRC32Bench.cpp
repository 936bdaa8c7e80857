// CalcBufferCRC32 against zlib's crc32 over the same 64 MB: the goal is within 1.2x of zlib.
#include "uCRC32.h"

#include <benchmark/benchmark.h>
#include <vector>
#include <zlib.h>

namespace {

// Both benchmarks checksum one shared 64 MB buffer of pseudo-random bytes, built on first use
// before the timed loop, and report bytes processed, so their rates compare directly.
constexpr std::size_t BufferSize = 64u << 20;

const std::vector<unsigned char>& Buffer() {
    static const std::vector<unsigned char> buffer = [] {
        std::vector<unsigned char> bytes(BufferSize);
        // The fixed seed gives every run the same bytes. The top byte of the state is used because
        // the low bits of such a generator repeat after short periods.
        quint32 state = 0x12345678;
        for (unsigned char& b : bytes) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<unsigned char>(state >> 24);
        }
        return bytes;
    }();
    return buffer;
}

void BM_CalcBufferCRC32(benchmark::State& state) {
    const auto& buffer = Buffer();
    for (auto _ : state) {
        quint32 crc = 0;
        CalcBufferCRC32(buffer.data(), qint64(buffer.size()), crc, CRC32StandardStart);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(buffer.size()));
}

void BM_ZlibCrc32(benchmark::State& state) {
    const auto& buffer = Buffer();
    for (auto _ : state) {
        // 0 is zlib's starting value; crc32_z takes a size_t length, where crc32 takes a uInt.
        uLong crc = crc32_z(0, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(buffer.size()));
}

} // namespace

BENCHMARK(BM_CalcBufferCRC32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);
