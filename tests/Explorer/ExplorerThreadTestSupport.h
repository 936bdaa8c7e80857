/*
 * Gives explorer thread tests a fixture that builds a request from a folder and a recording window
 * and drives the thread to its end. The window stands in for the owner, the list and the status
 * display at once, so a test can read the whole course of a listing from one object. Requests take
 * the window's state ID at the moment they are built, so the window must exist and have its state
 * before a request is made.
 */
#pragma once
// A collection, a temporary folder and a recording window for running explorer threads to their end.

#include "../Forms/FormsTestSupport.h"
#include "ExplorerWindowSupport.h"
#include "PlacesTestSupport.h"
#include "WaitSupport.h"
#include "uExplorerThread.h"
#include "uFileAssociations.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TExplorerThreadTest : public TPlacesTest {
protected:
    void SetUp() override {
        TPlacesTest::SetUp();
        ASSERT_TRUE(FFolder.isValid());
        FSavedAssociations = FileAssociations();
        SetFileAssociations(TFileAssociations::SharedInstance());
        NewWindow();
    }
    void TearDown() override {
        // The window goes first, while the associations and the collection set up for it are still
        // in place.
        FWindow.reset();
        SetFileAssociations(FSavedAssociations);
        TPlacesTest::TearDown();
    }
    void NewWindow() {
        FWindow = MakeForm<TRecordingExplorerWindow>();
        FWindow->NewFormState();
    }

    QString Path(const QString& name) const { return FFolder.path() + u'/' + name; }
    // A small text file and a small JPEG in the folder.
    void MakeFile(const QString& name) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text");
    }
    void MakeImage(const QString& name) {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(Path(name), "JPEG"));
    }

    TExplorerThreadRequest Request(const QString& folder, const TExplorerViewInfo& view = TExplorerViewInfo(),
                                   int mode = 0) {
        TExplorerThreadRequest request;
        request.Context = FContext;
        request.Folder = folder;
        request.Mode = mode;
        request.ViewInfo = view;
        request.Owner = FWindow.get();
        request.ListTarget = FWindow.get();
        request.StatusTarget = FWindow.get();
        // The thread works for this state only: a later NewFormState on the window makes the
        // request out of date.
        request.State = FWindow->GetStateID();
        return request;
    }
    // Runs the request to the thread's end.
    void Run(TExplorerThreadRequest request) {
        TExplorerThread::Start(std::move(request));
        // Waiting must serve events, since the window is called from its own thread. A failed
        // ASSERT here leaves only Run, not the calling test.
        ASSERT_TRUE(ProcessEventsUntil([this] { return FWindow->ThreadCount() == 0; }));
    }

    QTemporaryDir FFolder;
    std::shared_ptr<IFileAssociations> FSavedAssociations;
    TFormPtr<TRecordingExplorerWindow> FWindow;
};
