#pragma once
// Fixtures of the tests of the collection's places: a collection made current for the providers, a
// message-box service that answers from a script, and image records with group strings.

#include "../Database/RepositoryTestSupport.h"
#include "Zarvik.PathProviders.h"
#include "uBitmap.h"
#include "uDBManager.h"
#include "uGroupsRepository.h"
#include "uJPEGImage.h"
#include "uPeopleRepository.h"
#include "uPersonCache.h"

#include <deque>
#include <functional>

// Answers the boxes in turn from `Answers` (OK once they run out) and remembers each.
class TScriptedBoxes : public IMessageBoxService {
public:
    int ShowMessageBox(const TMessageBoxRequest& request) override {
        Requests.append(request);
        if (OnShow)
            OnShow();
        if (Answers.empty())
            return ID_OK;
        const int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    QStringList Texts() const {
        QStringList texts;
        for (const TMessageBoxRequest& request : Requests)
            texts.append(request.Content);
        return texts;
    }

    std::deque<int> Answers;
    QList<TMessageBoxRequest> Requests;
    std::function<void()> OnShow; // looks at the program while a box is up
};

// The test's collection is the current one while the test runs.
class TPlacesTest : public TRepositoryTest {
protected:
    void SetUp() override {
        ClearPersonCache();
        TRepositoryTest::SetUp();
        std::shared_ptr<IDBContext> context;
        DBManagerInstance().SetDataBase(FFile, context);
        ASSERT_NE(context, nullptr);
        FSavedBoxes = SetMessageBoxService(FBoxes);
    }
    void TearDown() override {
        SetMessageBoxService(FSavedBoxes);
        ClearPersonCache();
        TRepositoryTest::TearDown();
    }

    QString AddGroup(const QString& name, const QByteArray& picture = QByteArray()) {
        TGroup group;
        group.GroupName = name;
        group.GroupCode = QStringLiteral("code-") + name;
        group.GroupComment = name + QStringLiteral(" comment");
        group.GroupKW = name + QStringLiteral(" words");
        if (!picture.isEmpty()) {
            group.GroupImage = std::make_unique<TJPEGImage>();
            EXPECT_TRUE(group.GroupImage->LoadFromBytes(picture));
        }
        EXPECT_TRUE(FContext->GroupsRepository()->Add(group)) << name.toStdString();
        return group.ToString();
    }
    qint32 AddRecord(const QString& groups) {
        const QString path = QStringLiteral("/home/u/Pictures/%1.jpg").arg(++FRecords);
        return InsertImage(FFile, path, FolderPathCRC(path, true), {{QStringLiteral("Groups"), groups}});
    }
    QString GroupsOf(qint32 id) const {
        return ReadValue(FFile, QStringLiteral("SELECT Groups FROM ImageTable WHERE ID=%1").arg(id))
            .toString();
    }

    std::shared_ptr<TScriptedBoxes> FBoxes = std::make_shared<TScriptedBoxes>();
    std::shared_ptr<IMessageBoxService> FSavedBoxes;
    int FRecords = 0;
};

// A small JPEG of the given size.
inline QByteArray PictureBytes(int width, int height) {
    QImage pixels(width, height, QImage::Format_BGR888);
    pixels.fill(QColor(30, 140, 90));
    TJPEGImage jpeg;
    EXPECT_TRUE(jpeg.Assign(TBitmap(pixels)));
    return jpeg.Bytes();
}

// What a listing's callback saw: the list's count at each call.
struct TCallBackLog {
    QList<int> Counts;
    Zarvik::TLoadListCallBack CallBack() {
        return [this](QObject*, Zarvik::TPathItem*, Zarvik::TPathItemCollection& items, bool&) {
            Counts.append(items.Count());
        };
    }
};

// The element numbers of a change set.
inline QList<int> Elements(const TChangedFields& fields) {
    QList<int> elements;
    for (int i = 0; i < TChangedFields::Size; ++i)
        if (fields.Bits().test(size_t(i)))
            elements.append(i);
    return elements;
}
