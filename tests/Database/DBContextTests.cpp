/*
 * Drives a collection context over the fixture's own collection file, mostly through the objects
 * it hands out, and then looks at the file, the connection pool and the context's lifetime from
 * outside. Settings go from the table into a settings object and back, with the stored row read
 * directly to prove the write. Commands and queries are judged by the pooled connection they take,
 * so the pool is emptied before each look. The context has to be owned by a shared pointer before
 * a repository is asked for, because repositories keep it alive.
 */
#include "SchemeTestSupport.h"

#include "uDBContext.h"
#include "uExceptions.h"
#include "uMediaRepository.h"
#include "uSettingsRepository.h"

namespace {

const QString SettingsTable = QStringLiteral("DBSettings");

class CollectionContext : public TCollectionTest {
protected:
    TScopedUserSettings FSettings;
};

TEST_F(CollectionContext, GetGivesTheDefaultsForAnEmptySettingsTable) {
    const auto context = std::make_shared<TDBContext>(FFile);
    EXPECT_FALSE(context->VersionOk()) << "a file without a version fails the check and is still opened";
    EXPECT_EQ(context->FileName(), FFile);

    // The table has no row yet, so the values checked below come from the settings object itself:
    // compression 75, thumbnail size 200, version 0 and empty texts.
    const std::unique_ptr<TSettings> settings = context->SettingsRepository()->Get();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->Version, 0);
    EXPECT_EQ(settings->JpegCompressionQuality, 75);
    EXPECT_EQ(settings->ThumbnailSize, 200);
    EXPECT_TRUE(settings->Name.isEmpty());
    EXPECT_TRUE(settings->Description.isEmpty());
}

TEST_F(CollectionContext, UpdateWritesFourValuesAndKeepsTheVersion) {
    // The blanks around Old are trimmed on reading. Of the four numbers after the texts, the
    // update replaces the first and third (75 to 90, 200 to 300), while 100 and 400 must come
    // through untouched.
    Execute(FFile, {QStringLiteral("INSERT INTO DBSettings VALUES (3, ' Old ', 'old', 75, 100, 200, 400)")});
    const auto context = std::make_shared<TDBContext>(FFile);
    EXPECT_TRUE(context->VersionOk());
    const auto repository = context->SettingsRepository();

    std::unique_ptr<TSettings> settings = repository->Get();
    EXPECT_EQ(settings->Version, 3);
    EXPECT_EQ(settings->Name, QStringLiteral("Old"));
    // Set only to show that an update ignores it: the row still starts with 3 afterwards.
    settings->Version = 9;
    settings->Name = QStringLiteral("Trip");
    settings->Description = QStringLiteral("Alps, 2014");
    settings->JpegCompressionQuality = 90;
    settings->ThumbnailSize = 300;
    EXPECT_TRUE(repository->Update(*settings));

    EXPECT_EQ(ReadRows(FFile, QStringLiteral("SELECT * FROM DBSettings")),
              QStringList{QStringLiteral("3|Trip|Alps, 2014|90|100|300|400")});
    const std::unique_ptr<TSettings> reread = repository->Get();
    EXPECT_EQ(reread->Version, 3);
    EXPECT_EQ(reread->Description, QStringLiteral("Alps, 2014"));
    EXPECT_EQ(reread->ThumbnailSize, 300);
}

TEST_F(CollectionContext, HandsOutCommandsAndQueriesInTheirConnectionModes) {
    const auto context = std::make_shared<TDBContext>(FFile);
    struct TCase {
        const char* Name;
        // The commands have different types, so each is carried as a void shared pointer, which
        // still remembers how to destroy the real object.
        std::function<std::shared_ptr<void>()> Make;
        TDBMode Mode;
    };
    const TCase cases[] = {
        {"select", [&] { return std::shared_ptr<void>(context->NewSelectCommand(SettingsTable)); }, cmRead},
        {"update", [&] { return std::shared_ptr<void>(context->NewUpdateCommand(SettingsTable, false)); },
         cmShareDenyNone},
        {"separate update",
         [&] { return std::shared_ptr<void>(context->NewUpdateCommand(SettingsTable, true)); },
         cmSeparateUpdate},
        {"insert", [&] { return std::shared_ptr<void>(context->NewInsertCommand(SettingsTable)); },
         cmShareDenyNone},
        {"delete", [&] { return std::shared_ptr<void>(context->NewDeleteCommand(SettingsTable)); },
         cmShareDenyNone},
        {"query",
         [&] {
             // Releasing the query gives up its own deleter, so the lambda casts back to the real
             // type and applies the releaser itself.
             return std::shared_ptr<void>(context->NewQuery(cmExclusive).release(), [](void* query) {
                 TDataSetReleaser()(static_cast<TSQLiteQuery*>(query));
             });
         },
         cmExclusive},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Leftovers of the previous case would spoil the count of one entry.
        RemoveConnectionsForFile(FFile, true);
        // Held until the end of the round, because the connection counts as in use only while its
        // command or query lives.
        const std::shared_ptr<void> made = c.Make();
        const QList<TPooledConnectionState> entries = PooledConnections(FFile);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].Mode, c.Mode);
        EXPECT_TRUE(entries[0].InUse);
    }

    // A background write and an ordinary one never share a connection.
    RemoveConnectionsForFile(FFile, true);
    const auto separate = context->NewUpdateCommand(SettingsTable, true);
    const auto plain = context->NewUpdateCommand(SettingsTable, false);
    EXPECT_NE(&separate->DataSet().Connection(), &plain->DataSet().Connection());
}

TEST_F(CollectionContext, RepositoriesAreNewEachTimeAndKeepTheirContext) {
    auto context = std::make_shared<TDBContext>(FFile);
    const std::weak_ptr<TDBContext> watched = context;
    const auto first = context->SettingsRepository();
    const auto second = context->SettingsRepository();
    // The first repository is still held during the comparison, so a new one cannot get the same
    // address by chance.
    EXPECT_NE(first, second);
    const auto media = context->MediaRepository();
    EXPECT_NE(media, context->MediaRepository());
    const auto groups = context->GroupsRepository();
    EXPECT_NE(groups, context->GroupsRepository());
    const auto people = context->PeopleRepository();
    EXPECT_NE(people, context->PeopleRepository());
    ASSERT_TRUE(media && groups && people);

    context.reset();
    EXPECT_FALSE(watched.expired()) << "the repositories hold it";
    EXPECT_EQ(first->Get()->ThumbnailSize, 200);
    EXPECT_EQ(media->CountActiveRecords(), 0);

    // No shared pointer owns this context, so a repository could not share in its lifetime, and
    // asking for one raises.
    TDBContext unshared(FFile);
    EXPECT_THROW(unshared.SettingsRepository(), Exception);
}

} // namespace
