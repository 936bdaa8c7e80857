// A translation hit in a language of 5,000 items against a QHash<QString, QString> lookup of the same
// text. Goal: TranslateText takes at most 4 times as long.
#include "uLanguage.h"
#include "uTranslate.h"

#include <QHash>

#include <benchmark/benchmark.h>

namespace {

constexpr int ScopeCount = 50;
constexpr int ItemsPerScope = 100;

QString ScopeName(int scope) {
    return QStringLiteral("TForm%1").arg(scope);
}
QString SourceText(int scope, int item) {
    return QStringLiteral("Show the pictures of this collection, list %1, entry %2").arg(scope).arg(item);
}
QString TranslatedText(int scope, int item) {
    return QStringLiteral("Bilder dieser Sammlung zeigen, Liste %1, Eintrag %2").arg(scope).arg(item);
}

QString LanguageXml() {
    QString xml = QStringLiteral("<language name=\"Deutsch\" code=\"de\">");
    for (int scope = 0; scope < ScopeCount; ++scope) {
        xml += QStringLiteral("<scope name=\"%1\">").arg(ScopeName(scope));
        for (int item = 0; item < ItemsPerScope; ++item)
            xml += QStringLiteral("<item name=\"%1\" value=\"%2\"/>")
                       .arg(SourceText(scope, item), TranslatedText(scope, item));
        xml += QStringLiteral("</scope>");
    }
    return xml + QStringLiteral("</language>");
}

// Makes the process's manager with the 5,000-item language, once for all benchmarks.
void UseBenchLanguage() {
    static const bool ready = [] {
        FreeTranslateManager();
        SetLanguageLoader([](std::unique_ptr<TLanguage>& language, QString& code) {
            language = TLanguage::CreateFromXML(LanguageXml());
            code = language->Code();
        });
        return true;
    }();
    (void)ready;
}

// In the middle of the file, so that nothing is found by being first.
const int HitScope = ScopeCount / 2;
const int HitItem = ItemsPerScope / 2;

void TranslateTextHit(benchmark::State& state) {
    UseBenchLanguage();
    const QString scope = ScopeName(HitScope);
    const QString text = SourceText(HitScope, HitItem);
    if (TranslateText(text, scope) != TranslatedText(HitScope, HitItem))
        state.SkipWithError("the text was not translated");
    for (auto _ : state)
        benchmark::DoNotOptimize(TranslateText(text, scope));
}
BENCHMARK(TranslateTextHit);

// A window after another: the remembered scope misses each time, so the scope index is what counts.
void TranslateTextHitAlternatingScopes(benchmark::State& state) {
    UseBenchLanguage();
    const QString scopes[2] = {ScopeName(HitScope), ScopeName(HitScope + 1)};
    const QString texts[2] = {SourceText(HitScope, HitItem), SourceText(HitScope + 1, HitItem)};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TranslateText(texts[i], scopes[i]));
        i ^= 1;
    }
}
BENCHMARK(TranslateTextHitAlternatingScopes);

void QHashLookupOfTheSameText(benchmark::State& state) {
    QHash<QString, QString> items;
    for (int scope = 0; scope < ScopeCount; ++scope)
        for (int item = 0; item < ItemsPerScope; ++item)
            items.insert(SourceText(scope, item), TranslatedText(scope, item));
    const QString text = SourceText(HitScope, HitItem);
    for (auto _ : state)
        benchmark::DoNotOptimize(items.value(text));
}
BENCHMARK(QHashLookupOfTheSameText);

} // namespace
