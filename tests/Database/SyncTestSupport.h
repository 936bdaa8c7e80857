#pragma once
// What the tests of keeping a collection in step with its folders share: a collection whose one
// synchronised folder is made by the test, a task store without a thread that the watcher and the
// runs queue into, and the file associations that tell picture names.

#include "UpdaterTestSupport.h"
#include "uDBThreadManager.h"
#include "uDatabaseDirectories.h"
#include "uDatabaseDirectoriesUpdater.h"
#include "uFileAssociations.h"
#include "uFreeImageFormats.h"
#include "uNeighbourServices.h"

#include <QDir>
#include <QFile>

class TSyncTest : public TUpdaterTest {
protected:
    static void SetUpTestSuite() {
        TUpdaterTest::SetUpTestSuite();
        RegisterFreeImagePictureFormats(); // the camera RAW extensions
        FPreviousAssociations = FileAssociations();
        SetFileAssociations(TFileAssociations::SharedInstance());
    }
    static void TearDownTestSuite() { SetFileAssociations(FPreviousAssociations); }

    void SetUp() override {
        TUpdaterTest::SetUp();
        Root = Path(QStringLiteral("pics/"));
        ASSERT_TRUE(QDir().mkpath(Root));
        TDatabaseDirectoryList folders;
        folders.push_back(std::make_unique<TDatabaseDirectory>(Root, 0, QStringLiteral("Pictures")));
        SaveDatabaseSyncDirectories(folders, FFile);
        FStore = std::make_unique<TUpdaterStorage>(FContext, false);
    }
    // Runs and watch threads end (the GUI thread serving them) before the store they use goes.
    void TearDown() override {
        EXPECT_TRUE(ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; }));
        FStore.reset();
        TUpdaterTest::TearDown();
    }

    static void Touch(const QString& path, const QByteArray& data = "x") {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QString Root; // with a trailing "/"
    std::unique_ptr<TUpdaterStorage> FStore;
    static inline std::shared_ptr<IFileAssociations> FPreviousAssociations;
};
