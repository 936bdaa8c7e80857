/*
 * Answers text lookups through one process-wide manager, made on first use, whose constructor
 * loads the language. The free functions go through Instance to Translate, which takes the
 * manager's lock and ends in TranslateUnlocked; a batch holds that same lock across many lookups.
 * A second lock, in the holder, covers making and freeing the manager and swapping the loader.
 */
#include "uTranslate.h"

#include "uLanguage.h"
#include "uLanguageFiles.h"
#include "uLogger.h"
#include "uTimeTraces.h"

#include <atomic>

namespace {

const QString LanguageNotLoaded = QStringLiteral("--");
const QString LanguagePlaceholder = QStringLiteral("{LNG}");

// The manager is reached on every lookup: the fast path is one atomic load, the lock is only for
// making and freeing it.
struct TManagerHolder {
    std::mutex Lock;
    std::unique_ptr<TTranslateManager> Owned;
    // Mirrors Owned for the lock-free path. The release store paired with the acquire load ensures
    // that a thread seeing the pointer also sees a fully constructed manager.
    std::atomic<TTranslateManager*> Current{nullptr};
    TLanguageLoader Loader = LoadLanguageFromFile;
};

TManagerHolder& Holder() {
    static TManagerHolder holder;
    return holder;
}

// Batches this thread holds, so that an EndTranslate without its BeginTranslate never releases a
// lock the thread does not own.
thread_local int BatchDepth = 0;

} // namespace

TLanguageLoader SetLanguageLoader(TLanguageLoader loader) {
    auto& holder = Holder();
    std::lock_guard guard(holder.Lock);
    return std::exchange(holder.Loader, std::move(loader));
}

TTranslateManager& TTranslateManager::Instance() {
    auto& holder = Holder();
    if (TTranslateManager* current = holder.Current.load(std::memory_order_acquire))
        return *current;
    std::lock_guard guard(holder.Lock);
    // Tested again under the lock: a thread that waited here while another made the manager finds
    // it ready.
    if (!holder.Owned) {
        // The loader runs inside this call, with the holder's lock held and Current still null. It
        // must not translate through Instance or call SetLanguageLoader, because this mutex is not
        // recursive.
        holder.Owned = std::make_unique<TTranslateManager>(TKey(), holder.Loader);
        holder.Current.store(holder.Owned.get(), std::memory_order_release);
    }
    return *holder.Owned;
}

void FreeTranslateManager() {
    auto& holder = Holder();
    std::lock_guard guard(holder.Lock);
    // Cleared before the manager is destroyed, so the fast path stops handing out the pointer
    // first.
    holder.Current.store(nullptr, std::memory_order_release);
    holder.Owned.reset();
}

TTranslateManager::TTranslateManager(TKey, const TLanguageLoader& loader) : FLanguageCode(LanguageNotLoaded) {
    TW::Current().Mark(QStringLiteral("TTranslateManager.Create - START"));
    std::lock_guard guard(FLock);
    TW::Current().Mark(QStringLiteral("TTranslateManager.Create - LOAD"));
    // An empty loader leaves FLanguage null and the code at "--"; lookups then return the source
    // text.
    if (loader)
        loader(FLanguage, FLanguageCode);
    TW::Current().Mark(QStringLiteral("TTranslateManager.Create - END"));
}

TTranslateManager::~TTranslateManager() {
    std::lock_guard guard(FLock);
    FLanguage.reset();
}

QString TTranslateManager::Translate(const QString& text, const QString& scope) {
    std::lock_guard guard(FLock);
    return TranslateUnlocked(text, scope);
}

QString TTranslateManager::TranslateAnyScope(const QString& text) {
    return Translate(text, QString());
}

void TTranslateManager::BeginTranslate() {
    FLock.lock();
    ++BatchDepth;
}

void TTranslateManager::EndTranslate() {
    if (BatchDepth == 0) {
        EventLog(QStringLiteral(":TTranslateManager::EndTranslate() without BeginTranslate on this thread"));
        return;
    }
    --BatchDepth;
    FLock.unlock();
}

QString TTranslateManager::SmartTranslate(const QString& text, const QString& scope) {
    return Translate(text, scope);
}

QString TTranslateManager::TranslateUnlocked(const QString& text, const QString& scope) {
    return FLanguage ? FLanguage->Translate(text, scope) : ReplaceLineBreakMarks(text);
}

QString TTranslateManager::TranslateAnyScopeUnlocked(const QString& text) {
    return TranslateUnlocked(text, QString());
}

QString TranslateText(const QString& text, const QString& scope) {
    return TTranslateManager::Instance().Translate(text, scope);
}

QString TranslateTextAnyScope(const QString& text) {
    return TTranslateManager::Instance().TranslateAnyScope(text);
}

QString ResolveLanguageString(const QString& text) {
    QString result = text;
    // With the code "DE", "help_{lng}.htm" becomes "help_de.htm".
    return result.replace(LanguagePlaceholder, TTranslateManager::Instance().GetLanguage().toLower(),
                          Qt::CaseInsensitive);
}
