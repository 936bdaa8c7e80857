#pragma once
// Fixtures of the tool tests: a collection with the picture formats registered, a stand-in for the
// batch window that the workers report to, and message boxes answered from a script.

#include "../Database/RepositoryTestSupport.h"
#include "AnsweringBoxesSupport.h"
#include "JpegToolSupport.h"
#include "UnitDBFileDialogs.h"
#include "WaitSupport.h"
#include "uFileAssociations.h"
#include "uFreeImageFormats.h"
#include "uImageConvertThread.h"
#include "uManagerObjects.h"
#include "uPortableCopy.h"

#include <QFile>
#include <QImage>

#include <deque>
#include <mutex>

// The batch window as the workers see it: listed in GOM, a state of its own, replies recorded.
class TFakeConvertOwner : public QObject, public IThreadStateOwner, public IImageConvertOwner {
public:
    TFakeConvertOwner() : FState(GetGUID()) { GOM().AddObj(static_cast<QObject*>(this)); }
    ~TFakeConvertOwner() override { GOM().RemoveObj(static_cast<QObject*>(this)); }

    IThreadStateOwner* StateOwner() override { return this; }
    QObject* OwnerObject() override { return this; }
    bool IsActualState(const TGUID& state) override { return state == FState; }
    bool IsActiveForm() override { return true; }
    TGUID GetStateID() override { return FState; }
    void RegisterThread(TThreadEx*) override {}

    void ThreadEnd(const TMediaItem& item, bool aborted, const QString& skipped,
                   const QString& note) override {
        Ended.push_back(item.FileName);
        Aborted.push_back(aborted);
        Skipped.push_back(skipped);
        Notes.push_back(note);
    }
    void UpdatePreview(const QImage& bitmap, const QString& fileName, int width, int height) override {
        Previews.push_back(bitmap);
        PreviewSizes.push_back(QSize(width, height));
    }

    QStringList Ended;
    QList<bool> Aborted;
    QStringList Skipped;
    QStringList Notes;
    QList<QImage> Previews;
    QList<QSize> PreviewSizes;

private:
    TGUID FState;
};


// The file and folder pickers answer "cancelled" and count their questions, while it lives.
class TScopedFileDialogs : public IFileDialogService {
public:
    TScopedFileDialogs()
        : FSaved(SetFileDialogService(std::shared_ptr<IFileDialogService>(this, [](auto*) {}))) {}
    ~TScopedFileDialogs() override { SetFileDialogService(FSaved); }
    TFileDialogAnswer Execute(const TFileDialogRequest&) override {
        ++Asked;
        return {};
    }
    int Asked = 0;

private:
    std::shared_ptr<IFileDialogService> FSaved;
};

// Program copies are made of a small executable file with the ELF magic instead of the test's own
// executable (hundreds of megabytes under the sanitizers).
class TScopedSmallProgram {
public:
    explicit TScopedSmallProgram(const QString& fileName) {
        QFile file(fileName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The resource editor takes any file with the ELF magic.
        file.write(QByteArray("\x7F"
                              "ELF",
                              4) +
                   QByteArray(60, '\0'));
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        FSaved = SetMobileCopySource([fileName] { return fileName; });
    }
    ~TScopedSmallProgram() { SetMobileCopySource(FSaved); }
    TScopedSmallProgram(const TScopedSmallProgram&) = delete;
    TScopedSmallProgram& operator=(const TScopedSmallProgram&) = delete;

private:
    TMobileCopySource FSaved;
};

class TToolsTest : public TRepositoryTest {
protected:
    void SetUp() override {
        TRepositoryTest::SetUp();
        RegisterBasicPictureFormats();
        RegisterFreeImagePictureFormats();
        Boxes = std::make_shared<TAnsweringBoxes>();
        FSavedBoxes = SetMessageBoxService(Boxes);
    }
    void TearDown() override {
        SetMessageBoxService(FSavedBoxes);
        TRepositoryTest::TearDown();
    }

    // Runs one worker for the file and waits until it reported.
    void Run(const TProcessingParams& params, const QString& fileName, qint32 id = 0, qint32 rotation = 0) {
        auto item = TMediaItem::CreateFromFile(fileName);
        item->ID = id;
        item->Rotation = rotation;
        const int before = Owner.Ended.size() + Owner.Previews.size();
        TImageConvertThread::Start(&Owner, params, std::move(item), FContext, Owner.GetStateID());
        ASSERT_TRUE(ProcessEventsUntil([&] { return Owner.Ended.size() + Owner.Previews.size() > before; }));
        // The worker frees itself on the GUI thread once it has ended.
        ProcessEventsUntil([] { return false; }, 50);
    }

    TFakeConvertOwner Owner;
    std::shared_ptr<TAnsweringBoxes> Boxes;

private:
    std::shared_ptr<IMessageBoxService> FSavedBoxes;
};
