#pragma once
// Translation of the texts the user sees. Texts are written in English in the code and looked up
// by text and scope (a window's identifier, a worker's class name) in the loaded language.
// Every routine here is safe from any thread.

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class TLanguage;

// Makes the language: `language` out (null when there is none), `code` in ("--" for "the
// configured one") and out (the code that was loaded).
using TLanguageLoader = std::function<void(std::unique_ptr<TLanguage>& language, QString& code)>;

// Sets the loader the manager calls when it is made; LoadLanguageFromFile until then. Set it
// before the first translation: a manager made already keeps its language. Returns the old one.
TLanguageLoader SetLanguageLoader(TLanguageLoader loader);

// The text translated in the scope; the text itself (with "$nl$" as a carriage return) when the
// language has no translation. The first call anywhere makes the manager and waits for it.
QString TranslateText(const QString& text, const QString& scope);
// The same among the nameless scopes only.
QString TranslateTextAnyScope(const QString& text);
// Every "{LNG}", in any letter case, replaced by the lower-cased language code.
QString ResolveLanguageString(const QString& text);

class TTranslateManager {
    // Only Instance makes a manager; the key lets it do so through make_unique.
    struct TKey {
        explicit TKey() = default;
    };

public:
    // The process's manager; the first call makes it with the loader, so it blocks while the
    // language loads (also for callers that arrive meanwhile: it is made once).
    static TTranslateManager& Instance();

    // Runs the loader under the lock.
    TTranslateManager(TKey, const TLanguageLoader& loader);
    ~TTranslateManager();
    TTranslateManager(const TTranslateManager&) = delete;
    TTranslateManager& operator=(const TTranslateManager&) = delete;

    // Locked lookups.
    QString Translate(const QString& text, const QString& scope);
    QString TranslateAnyScope(const QString& text);

    // A batch: the calling thread holds the lock until its EndTranslate, so that many lookups
    // pay for it once. Batches nest on one thread; other threads' lookups wait meanwhile.
    void BeginTranslate();
    // Without a BeginTranslate on this thread it is logged and does nothing.
    void EndTranslate();
    // Locked, but without waiting inside this thread's own batch.
    QString SmartTranslate(const QString& text, const QString& scope);
    // Without the lock: only inside this thread's batch.
    QString TranslateUnlocked(const QString& text, const QString& scope);
    QString TranslateAnyScopeUnlocked(const QString& text);

    // The loaded language's code; "--" when the loader left it so.
    QString GetLanguage() const { return FLanguageCode; }

private:
    // Recursive: a batch is this lock held by one thread, so SmartTranslate on that thread goes
    // through while any other thread waits, as the items a lookup reads lazily demand.
    std::recursive_mutex FLock;
    std::unique_ptr<TLanguage> FLanguage;
    QString FLanguageCode;
};

// Frees the manager (end of the run; tests make a new one with another loader). The next
// translation makes a new one. No other thread may be translating meanwhile.
void FreeTranslateManager();
