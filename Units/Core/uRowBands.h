#pragma once
// Work on the rows (or columns) of a picture cut into bands that run at once: on one process-wide set of
// band workers (the usable cores less one, started at first use) and on the calling thread. Callers at
// once share the workers and each works its own bands too, so resizes from a pool of threads never start
// more threads than the cores. Any thread may call; a call blocks until every band is done. The first
// exception a band raises is raised again in the caller once the other bands have finished.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

using TRowBandBody = std::function<void(int first, int end)>;

// How many bands pay off for `pixels` pixels of output over `rows` rows; 1 (the caller alone, no worker
// touched) for small pictures.
int RowBandsFor(int64_t pixels, int rows);

// Runs body over [0, count) cut into at most `bands` nearly equal runs [first, end).
void RunRowBands(int count, int bands, const TRowBandBody& body);

// Runs rows [0, count) with reports: after row 0, step, 2 * step, ... is drawn (and every row before it),
// report(row) on the calling thread says whether to stop, while the bands go on with later rows. A stop
// leaves exactly the rows drawn that a one-thread loop reporting after those rows leaves: rows drawn past
// the stopping row go back through restore(first, end), which puts back what keep(first, end) took just
// before those rows were drawn (pass neither when the rows drawn need no undoing). A null report runs
// RunRowBands. False when stopped.
bool RunRowWaves(int count, int step, int bands, const TRowBandBody& body,
                 const std::function<bool(int row)>& report, const TRowBandBody& keep = {},
                 const TRowBandBody& restore = {});

// Runs rows [0, count) in pieces of pieceRows rows claimed in row order by up to `bands` threads. Each
// time the rows drawn from row 0 without a gap reach further, advance(run) on the calling thread gives -1
// to go on, or the rows to keep when stopping: the rows drawn from there on go back through restore, as
// in RunRowWaves. A null advance only runs the pieces. False when stopped.
bool RunRowPieces(int count, int pieceRows, int bands, const TRowBandBody& body,
                  const std::function<int(int run)>& advance, const TRowBandBody& keep = {},
                  const TRowBandBody& restore = {});

// Keep and restore for RunRowWaves over rows of a picture: row `row`'s `bytes` bytes start at rowAt(row)
// (null for a row not drawn). Nothing is copied unless wanted.
class TKeptRows {
public:
    TKeptRows(bool wanted, int count, std::size_t bytes, std::function<uint8_t*(int row)> rowAt);
    // The copy's lambdas point at this object.
    TKeptRows(const TKeptRows&) = delete;
    TKeptRows& operator=(const TKeptRows&) = delete;
    const TRowBandBody& Keep() const { return FKeep; }
    const TRowBandBody& Restore() const { return FRestore; }

private:
    std::size_t FBytes;
    std::function<uint8_t*(int row)> FRowAt;
    std::unique_ptr<uint8_t[]> FCopy;
    TRowBandBody FKeep, FRestore;
};

// The most threads, the caller's included, a call may use; 0 restores the usable cores. Tests use 1 to
// get the one-thread results, benchmarks to compare.
void SetRowBandThreadLimit(int threads);
// For tests: band pictures from this many pixels and rows per band on (0 restores each default), so small
// pictures of odd sizes are cut into bands too.
void SetRowBandSizes(int64_t minPixels, int minRowsPerBand);
