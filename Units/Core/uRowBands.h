#pragma once
// Work on the rows (or columns) of a picture cut into bands that run at once: on one process-wide set of
// band workers (the usable cores less one, started at first use) and on the calling thread. Callers at
// once share the workers and each works its own bands too, so resizes from a pool of threads never start
// more threads than the cores. Any thread may call; a call blocks until every band is done. The first
// exception a band raises is raised again in the caller once the other bands have finished.

#include <cstdint>
#include <functional>

using TRowBandBody = std::function<void(int first, int end)>;

// How many bands pay off for `pixels` pixels of output over `rows` rows; 1 (the caller alone, no worker
// touched) for small pictures.
int RowBandsFor(int64_t pixels, int rows);

// Runs body over [0, count) cut into at most `bands` nearly equal runs [first, end).
void RunRowBands(int count, int bands, const TRowBandBody& body);

// Runs rows [0, count) in waves ending after rows 0, step, 2 * step, ...; after each such row, on the
// calling thread, report(row) says whether to stop. Stopping there leaves exactly the rows drawn that a
// one-thread loop reporting after those rows leaves. A null report runs one wave. False when stopped.
bool RunRowWaves(int count, int step, int bands, const TRowBandBody& body,
                 const std::function<bool(int row)>& report);

// The most threads, the caller's included, a call may use; 0 restores the usable cores. Tests use 1 to
// get the one-thread results, benchmarks to compare.
void SetRowBandThreadLimit(int threads);
// For tests: band pictures from this many pixels and rows per band on (0 restores each default), so small
// pictures of odd sizes are cut into bands too.
void SetRowBandSizes(int64_t minPixels, int minRowsPerBand);
