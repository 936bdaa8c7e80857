// A 64 MB file read in 10-byte pieces, as a decoder reads: the cached stream's goal is to be no slower
// than QFile's own buffered reading, both with a 16384-byte buffer and the file in the page cache.
#include "uCachedFileStream.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr qint64 FileSize = 64 << 20;
constexpr qint64 PieceSize = 10;

const QString& BenchFile() {
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString name = folder.filePath(QStringLiteral("bench.bin"));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("Cannot write the benchmark file");
        QByteArray block(1 << 20, Qt::Uninitialized);
        quint32 state = 0x12345678;
        for (qint64 written = 0; written < FileSize; written += block.size()) {
            for (char& b : block) {
                state = state * 1664525u + 1013904223u;
                b = char(state >> 24);
            }
            file.write(block);
        }
        return name;
    }();
    return path;
}

// Reads everything with `read` and fails the run when a byte went missing.
template <typename TRead> void ReadAllInPieces(benchmark::State& state, TRead&& read) {
    char piece[PieceSize];
    qint64 total = 0;
    for (qint64 got; (got = read(piece)) > 0;) {
        benchmark::DoNotOptimize(piece);
        total += got;
    }
    if (total != FileSize)
        state.SkipWithError("short read");
}

void BM_CachedFileStreamRead(benchmark::State& state) {
    const QString& path = BenchFile();
    for (auto _ : state) {
        TReadOnlyCachedFileStream stream(path, 16384);
        ReadAllInPieces(state, [&](char* piece) { return stream.Read(piece, PieceSize); });
    }
    state.SetBytesProcessed(qint64(state.iterations()) * FileSize);
}

// The same stream opened as a QIODevice and read by a Qt reader, through QIODevice::read.
void BM_CachedFileStreamQIODeviceRead(benchmark::State& state) {
    const QString& path = BenchFile();
    for (auto _ : state) {
        TReadOnlyCachedFileStream stream(path, 16384);
        if (!stream.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot open");
        ReadAllInPieces(state, [&](char* piece) { return stream.read(piece, PieceSize); });
    }
    state.SetBytesProcessed(qint64(state.iterations()) * FileSize);
}

void BM_QFileBufferedRead(benchmark::State& state) {
    const QString& path = BenchFile();
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot open");
        ReadAllInPieces(state, [&](char* piece) { return file.read(piece, PieceSize); });
    }
    state.SetBytesProcessed(qint64(state.iterations()) * FileSize);
}

} // namespace

BENCHMARK(BM_CachedFileStreamRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedFileStreamQIODeviceRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QFileBufferedRead)->Unit(benchmark::kMillisecond);
