/*
 * Checks that a path provider looks up texts in the scope named by its GetTranslateID, and that
 * Context returns the database manager's current collection, even when asked from another thread.
 * The translation test depends on TTestLanguage living through all its lookups.
 */
#include "uDBManager.h"
#include "uDBScheme.h"
#include "uExplorerPathProvider.h"
#include "uLanguage.h"
#include "uTranslate.h"

#include <gtest/gtest.h>

#include <QDir>

#include <thread>

namespace {

// Overriding the ID alone is enough to turn the same key, "Delete", into a different text.
class TGroupsLikeProvider : public TExplorerPathProvider {
public:
    QString GetTranslateID() const override { return QStringLiteral("GroupsProvider"); }
};

// A language for the test's length, with one text in two scopes.
class TTestLanguage {
public:
    TTestLanguage() {
        // Freed before the loader is set, so that texts are not served from a language loaded
        // earlier.
        FreeTranslateManager();
        SetLanguageLoader([](std::unique_ptr<TLanguage>& language, QString& code) {
            language = TLanguage::CreateFromXML(QStringLiteral(
                "<language code=\"de\"><scope name=\"Path\"><item name=\"Delete\" value=\"Löschen\"/></scope>"
                "<scope name=\"GroupsProvider\"><item name=\"Delete\" value=\"Gruppe löschen\"/></scope>"
                "</language>"));
            code = language->Code();
        });
    }
    ~TTestLanguage() {
        // Freed again so the test language does not outlive the object, then an empty loader
        // replaces the one set above.
        FreeTranslateManager();
        SetLanguageLoader(TLanguageLoader());
    }
};

TEST(ExplorerPathProvider, TranslatesInItsOwnScope) {
    TTestLanguage language;
    TExplorerPathProvider base;
    TGroupsLikeProvider groups;
    EXPECT_EQ(base.GetTranslateID(), QStringLiteral("Path"));
    EXPECT_EQ(base.L(QStringLiteral("Delete")), QStringLiteral("Löschen"));
    EXPECT_EQ(groups.L(QStringLiteral("Delete")), QStringLiteral("Gruppe löschen"));
    // "Rename" is in neither scope, so the key itself comes back.
    EXPECT_EQ(groups.L(QStringLiteral("Rename")), QStringLiteral("Rename"));
}

TEST(ExplorerPathProvider, ContextIsTheCurrentCollectionOnAnyThread) {
    TExplorerPathProvider provider;
    const QString fileName = QDir::home().filePath(QStringLiteral("Places.lumoria"));
    ASSERT_TRUE(TDBScheme::CreateCollection(fileName));
    std::shared_ptr<IDBContext> context;
    DBManagerInstance().SetDataBase(fileName, context);
    ASSERT_NE(context, nullptr);
    std::shared_ptr<IDBContext> onWorker;
    // The join completes the write to onWorker before it is compared, so no lock is needed.
    std::thread([&] { onWorker = provider.Context(); }).join();
    EXPECT_EQ(onWorker, context);
    EXPECT_EQ(provider.Context(), DBManagerInstance().DBContext());
}

} // namespace
