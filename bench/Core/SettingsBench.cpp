// Reading a present setting through AppSettings against QSettings (INI) reading the same key.
#include "uRegistryStore.h"
#include "uSettings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Each benchmark writes 150 under the same section and name to a store in its own temporary
// folder, then times only the repeated reads.
const QString Section = QStringLiteral("Options");
const QString Name = QStringLiteral("ThumbnailSize");

void AppSettingsReadInteger(benchmark::State& state) {
    QTemporaryDir dir;
    TRegistryStore::SetRootFiles(dir.filePath(QStringLiteral("user.reg")), QString());
    // Cleared after the root files change and before the write, so nothing remembered from earlier
    // reaches the timing.
    AppSettings().ClearCache();
    AppSettings().WriteInteger(Section, Name, 150);
    for (auto _ : state)
        benchmark::DoNotOptimize(AppSettings().ReadInteger(Section, Name, 0));
}
BENCHMARK(AppSettingsReadInteger);

void QSettingsIniReadInteger(benchmark::State& state) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("user.ini")), QSettings::IniFormat);
    settings.setValue(Section + u'/' + Name, 150);
    settings.sync();
    // The key is joined inside the loop, so building it counts in the time.
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.value(Section + u'/' + Name).toInt());
}
BENCHMARK(QSettingsIniReadInteger);

} // namespace
