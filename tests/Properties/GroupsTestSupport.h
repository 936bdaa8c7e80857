#pragma once
// Fixtures of the group windows', link editor's and pages' tests: links, an explorer manager that records
// what the windows ask of the explorers it makes, groups with related groups in the test's collection, and
// the run of a modal window with a step played inside it.

#include "PropertiesTestSupport.h"
#include "uExplorerManager.h"
#include "uGroupsRepository.h"

#include <QTimer>

#include <functional>

inline TLinkInfo MakeLink(int type, const QString& name, const QString& value, quint8 tag = LinkTagCommon) {
    TLinkInfo link;
    link.LinkType = quint8(type);
    link.LinkName = name;
    link.LinkValue = value;
    link.Tag = tag;
    return link;
}

class TRecordedExplorer : public IExplorerForm {
public:
    explicit TRecordedExplorer(QStringList& calls) : FCalls(calls) {}
    void SetPath(const QString& path) override { FCalls << QStringLiteral("SetPath ") + path; }
    void LoadLastPath() override { FCalls << QStringLiteral("LoadLastPath"); }
    void NavigateToFile(const QString& file) override { FCalls << QStringLiteral("NavigateToFile ") + file; }
    void SetFileToSelect(const QString& file) override {
        FCalls << QStringLiteral("SetFileToSelect ") + file;
    }
    void Show() override { FCalls << QStringLiteral("Show"); }
    void RestoreFromMinimized() override {}

private:
    QStringList& FCalls;
};

class TRecordedExplorers : public IExplorerManager {
public:
    std::shared_ptr<IExplorerForm> NewExplorer(bool goToLastPath) override {
        Calls << QStringLiteral("NewExplorer %1").arg(goToLastPath);
        return std::make_shared<TRecordedExplorer>(Calls);
    }
    QStringList Calls;
};

// The first shown top-level window of the class, or nullptr.
template <class T> T* ShownWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<T*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Plays the step once the modal run that the caller starts next is up.
inline void Inside(std::function<void()> step) {
    QTimer::singleShot(0, std::move(step));
}

class TGroupsTest : public TPropertiesTest {
protected:
    void SetUp() override {
        TPropertiesTest::SetUp();
        SetExplorerManager(FExplorers);
    }
    void TearDown() override {
        SetExplorerManager(nullptr);
        TPropertiesTest::TearDown();
    }

    // A group with keywords, comment, related groups and quick-list flag of the test's choice.
    QString MakeGroup(const QString& name, const QString& keyWords, const QString& related = QString(),
                      bool quickList = true, const QByteArray& picture = QByteArray(),
                      const QString& comment = QString()) {
        TGroup group;
        group.GroupName = name;
        group.GroupCode = QStringLiteral("code-") + name;
        group.GroupKW = keyWords;
        group.GroupComment = comment;
        group.RelatedGroups = related;
        group.IncludeInQuickList = quickList;
        if (!picture.isEmpty()) {
            group.GroupImage = std::make_unique<TJPEGImage>();
            EXPECT_TRUE(group.GroupImage->LoadFromBytes(picture));
        }
        EXPECT_TRUE(FContext->GroupsRepository()->Add(group)) << name.toStdString();
        return group.ToString();
    }
    // The entry of a group string for a group the collection does not have.
    static QString Entry(const QString& name) {
        TGroup group;
        group.GroupName = name;
        group.GroupCode = QStringLiteral("code-") + name;
        return group.ToString();
    }

    std::shared_ptr<TRecordedExplorers> FExplorers = std::make_shared<TRecordedExplorers>();
};
