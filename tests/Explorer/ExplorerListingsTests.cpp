#include "../Forms/FormsTestSupport.h"
#include "ExplorerWindowSupport.h"
#include "PlacesTestSupport.h"
#include "WaitSupport.h"
#include "uExplorerListings.h"
#include "uExplorerProvidersInit.h"
#include "uExplorerThread.h"
#include "uFileAssociations.h"
#include "uPeopleRepository.h"
#include "uRuntime.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class ExplorerListings : public TPlacesTest {
protected:
    void SetUp() override {
        TPlacesTest::SetUp();
        ASSERT_TRUE(FFolder.isValid());
        RegisterExplorerProviders();
        FSavedAssociations = FileAssociations();
        SetFileAssociations(TFileAssociations::SharedInstance());
        FWindow = MakeForm<TRecordingExplorerWindow>();
        FWindow->NewFormState();
    }
    void TearDown() override {
        FWindow.reset();
        SetFileAssociations(FSavedAssociations);
        TPlacesTest::TearDown();
    }
    QString Path(const QString& name) const { return FFolder.path() + u'/' + name; }
    void MakeFile(const QString& name) {
        QDir().mkpath(QFileInfo(Path(name)).path());
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // The names the search listed, in any order.
    QStringList Search(const QString& mask, int mode = ExplorerModeFileSearch) {
        TExplorerThreadRequest request;
        request.Context = FContext;
        request.Folder = FFolder.path();
        request.Mask = mask;
        request.Mode = mode;
        request.ViewInfo.View = 3; // no thumbnail work queued
        request.Owner = FWindow.get();
        request.ListTarget = FWindow.get();
        request.StatusTarget = FWindow.get();
        request.State = FWindow->GetStateID();
        Run(std::move(request));
        QStringList names = FWindow->Kinds().keys();
        names.sort();
        return names;
    }
    void Run(TExplorerThreadRequest request) {
        TExplorerThread::Start(std::move(request));
        ASSERT_TRUE(ProcessEventsUntil([this] { return FWindow->ThreadCount() == 0; }));
    }
    TExplorerThreadRequest PlaceRequest(const QString& folder, int mode) {
        TExplorerThreadRequest request;
        request.Context = FContext;
        request.Folder = folder;
        request.Mode = mode;
        request.Owner = FWindow.get();
        request.ListTarget = FWindow.get();
        request.StatusTarget = FWindow.get();
        request.State = FWindow->GetStateID();
        return request;
    }

    QTemporaryDir FFolder;
    std::shared_ptr<IFileAssociations> FSavedAssociations;
    TFormPtr<TRecordingExplorerWindow> FWindow;
};

TEST(ExplorerFileSearchMask, ATextWithoutStarIsSearchedInsideNames) {
    EXPECT_EQ(FileSearchMask("abc"), "*abc*");
    EXPECT_EQ(FileSearchMask("ABC"), "*abc*");
    EXPECT_EQ(FileSearchMask("*."), "*.");
    EXPECT_EQ(FileSearchMask("A*.JPG"), "a*.jpg");
}

TEST_F(ExplorerListings, ATextFindsNamesContainingItAndSearchesEveryFolder) {
    MakeFile("xABCx.txt");
    MakeFile("abc");
    MakeFile("other.txt");
    MakeFile("sub/deep_abc.txt"); // in a folder that does not match
    MakeFile("abcdir/inner_abc.txt");
    MakeFile("abcdir/plain.txt");
    EXPECT_EQ(Search("abc"), (QStringList{"abc", "abcdir", "deep_abc.txt", "inner_abc.txt", "xABCx.txt"}));
}

TEST_F(ExplorerListings, StarDotFindsTheNamesWithoutExtension) {
    MakeFile("noext");
    MakeFile("with.txt");
    MakeFile("dir.d/inside.txt");
    EXPECT_EQ(Search("*."), (QStringList{"noext"}));
}

TEST_F(ExplorerListings, ALinkLoopEnds) {
    MakeFile("sub/zz.txt");
    ASSERT_TRUE(QFile::link(FFolder.path(), Path("sub/loop")));
    ASSERT_TRUE(QFile::link(Path("sub"), Path("again")));
    EXPECT_EQ(Search("zz"), (QStringList{"zz.txt"}));
}

TEST_F(ExplorerListings, AnUnresolvedGroupPathEndsInTheNotFoundBox) {
    Run(PlaceRequest(Path("no such group"), ExplorerModeGroup));
    ASSERT_EQ(FBoxes->Texts().size(), 1);
    EXPECT_TRUE(FBoxes->Texts()[0].contains("not found")) << FBoxes->Texts()[0].toStdString();
}

TEST_F(ExplorerListings, ThePersonsHintShowsOnlyForAnEmptyList) {
    Run(PlaceRequest(QString(), ExplorerModePersons));
    EXPECT_EQ(FWindow->Calls.count("ShowPersonsHint"), 1);
    TPerson person;
    person.Name = QStringLiteral("Ann");
    FContext->PeopleRepository()->CreatePerson(person);
    FWindow = MakeForm<TRecordingExplorerWindow>();
    FWindow->NewFormState();
    Run(PlaceRequest(QString(), ExplorerModePersons));
    EXPECT_EQ(FWindow->Calls.count("ShowPersonsHint"), 0);
    EXPECT_EQ(FWindow->Kinds().size(), 1);
}

} // namespace
