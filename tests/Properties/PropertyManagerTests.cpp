/*
 * Checks how property windows are found again and how open ones react to collection events. A
 * window is filled by an Execute call, after which the property manager can return it by record ID
 * or by file path, depending on its mode. The event tests change or add records, raise the
 * matching event through the shared dispatcher and read the window's state back. Windows close in
 * two steps, so the tests call Flush before they expect the pointers in FWindows to be null.
 */
#include "PropertiesTestSupport.h"
#include "uPropertiesFormRegistration.h"
#include "uPropertyWindows.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace N = PropertiesFormNames;

namespace {

using PropertyManagerTest = TPropertiesTest;
using PropertyEvents = TPropertiesTest;

QString Comment(TPropertiesForm* window) {
    return window->findChild<QPlainTextEdit*>(N::CommentMemo)->toPlainText();
}

// Goes through the shared dispatcher instead of calling the window, so a test also fails when the
// window is not listening. The null first argument means no window is named as the source.
void Raise(int id, TChangedFields fields, const TEventValues& values = {}) {
    CollectionEvents().DoIDEvent(nullptr, id, fields, values);
}

} // namespace

TEST_F(PropertyManagerTest, TheSameIDGivesTheSameWindow) {
    const qint32 id = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30));
    TPropertiesForm* window = ForID(id);
    window->ExecuteID(id);
    // Despite its name, NewIDProperty must hand back the window already showing this record.
    EXPECT_EQ(PropertyManager().NewIDProperty(id), window);
    EXPECT_EQ(PropertyManager().GetPropertyByID(id), window);
    EXPECT_TRUE(PropertyManager().IsPropertyForm(window));
    QObject stranger;
    EXPECT_FALSE(PropertyManager().IsPropertyForm(&stranger));
    EXPECT_FALSE(PropertyManager().IsPropertyForm(nullptr));
}

TEST_F(PropertyManagerTest, PathsCompareExactly) {
    const QString file = WritePicture(QStringLiteral("Case.jpg"), 40, 30);
    const QString other = WritePicture(QStringLiteral("case.jpg"), 40, 30);
    TPropertiesForm* window = ForFile(file);
    window->ExecuteFile(file);
    EXPECT_EQ(PropertyManager().NewFileProperty(file), window);
    // The two paths differ only in the case of one letter, so a lookup that ignored case would
    // return the first window here.
    TPropertiesForm* second = ForFile(other);
    EXPECT_NE(second, window);
}

TEST_F(PropertyManagerTest, WindowsOfSeveralItemsAreNeverReturned) {
    const qint32 id = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30));
    const qint32 other = AddPicture(WritePicture(QStringLiteral("b.jpg"), 40, 30));
    TPropertiesForm* several = Track(PropertyManager().NewSimpleProperty());
    several->ExecuteIDs({id, other});
    ASSERT_EQ(several->Mode(), TPropertyMode::Several);
    // The record is among those shown, yet a window of two records must not stand in for the
    // window of one; the same holds for its path below.
    EXPECT_EQ(PropertyManager().GetPropertyByID(id), nullptr);
    EXPECT_EQ(PropertyManager().GetPropertyByFileName(Path(QStringLiteral("a.jpg"))), nullptr);
    EXPECT_NE(ForID(id), several);
}

TEST_F(PropertyManagerTest, AFileWindowTurnedRecordWindowIsFoundByIDOnly) {
    const QString file = WritePicture(QStringLiteral("new.jpg"), 40, 30);
    TPropertiesForm* window = ForFile(file);
    window->ExecuteFile(file);
    const qint32 id = AddPicture(file);
    // The event's file name ties the new record to the window: it equals the path shown, so the
    // window switches from File to Item mode and takes the event's ID.
    TEventValues added;
    added.FileName = file;
    Raise(id, TChangedFields{cfAdded}, added);
    ASSERT_EQ(window->Mode(), TPropertyMode::Item);
    EXPECT_EQ(window->ItemID(), id);
    EXPECT_EQ(PropertyManager().NewIDProperty(id), window);
    // The path lookup no longer matches the converted window, so asking for the file gives a
    // second one.
    EXPECT_NE(ForFile(file), window);
}

TEST_F(PropertyManagerTest, AClosedWindowIsGone) {
    const qint32 id = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30));
    TPropertiesForm* window = ForID(id);
    window->ExecuteID(id);
    const QObject* address = window;
    window->close();
    // Asked before Flush: the manager must forget the window on close, without waiting for the
    // object to be destroyed.
    EXPECT_FALSE(PropertyManager().IsPropertyForm(address));
    EXPECT_EQ(PropertyManager().GetPropertyByID(id), nullptr);
    Flush();
    EXPECT_TRUE(FWindows.first().isNull());
    EXPECT_EQ(PropertyManager().Count(), 0);
}

TEST_F(PropertyManagerTest, TheFourOperationsOfThePropertyWindows) {
    // Registration has to come first, as PropertyWindows() is expected to be non-null right after
    // it.
    RegisterPropertiesFormInterfaces();
    const std::shared_ptr<IPropertyWindows> windows = PropertyWindows();
    ASSERT_NE(windows, nullptr);
    const QString file = WritePicture(QStringLiteral("a.jpg"), 40, 30);
    const qint32 id = AddPicture(WritePicture(QStringLiteral("b.jpg"), 40, 30));
    windows->ShowForID(nullptr, id);
    TPropertiesForm* item = Track(PropertyManager().GetPropertyByID(id));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
    windows->ShowForFile(nullptr, file);
    TPropertiesForm* single = Track(PropertyManager().GetPropertyByFileName(file));
    ASSERT_NE(single, nullptr);
    EXPECT_TRUE(single->isVisible());
    const qint32 other = AddPicture(WritePicture(QStringLiteral("c.jpg"), 40, 30));
    windows->ShowForIDs(nullptr, {id, other});
    TMediaItemCollection items;
    items.AddFile(file);
    windows->ShowForItems(nullptr, items, QImage());
    EXPECT_EQ(PropertyManager().Count(), 4);
    // New windows each: one of two records, and one item alone shown as its file.
    QList<TPropertyMode> modes;
    // The window of several records cannot be looked up through the manager, so the two new
    // windows are picked out of the application's top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TPropertiesForm*>(widget);
            window && window != item && window != single)
            if (window->isVisible())
                modes << Track(window)->Mode();
    // The order of topLevelWidgets() is not defined, so the modes are sorted before they are
    // compared.
    std::sort(modes.begin(), modes.end());
    EXPECT_EQ(modes, (QList<TPropertyMode>{TPropertyMode::File, TPropertyMode::Several}));
    // Clears the global registration so that it does not carry over into other tests.
    SetPropertyWindows(nullptr);
}

TEST_F(PropertyEvents, ModeItemFollowsItsOwnRecordOnly) {
    const qint32 id = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30),
                                 {{QStringLiteral("Comment"), QStringLiteral("old")}});
    const qint32 other = AddPicture(WritePicture(QStringLiteral("b.jpg"), 40, 30));
    TPropertiesForm* window = ForID(id);
    window->ExecuteID(id);
    // Writes the column without raising an event, so the memo keeps "old" until the window accepts
    // one. That makes each refused event below visible.
    SetColumn(id, QStringLiteral("Comment"), QStringLiteral("new"));
    Raise(other, TChangedFields{cfComment});
    EXPECT_EQ(Comment(window), QStringLiteral("old"));
    // Calls the handler directly with an ID that is not the window's own.
    window->ChangedDBDataByID(nullptr, -2, TChangedFields{cfComment}, TEventValues());
    EXPECT_EQ(Comment(window), QStringLiteral("old"));
    window->hide();
    // The ID matches this time, but a hidden window must skip the reload. Only the event raised
    // after show() brings in "new".
    Raise(id, TChangedFields{cfComment});
    EXPECT_EQ(Comment(window), QStringLiteral("old"));
    window->show();
    Raise(id, TChangedFields{cfComment});
    EXPECT_EQ(Comment(window), QStringLiteral("new"));
}

TEST_F(PropertyEvents, ModeItemClosesWhenItsRecordIsDeleted) {
    const qint32 id = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30));
    TPropertiesForm* window = ForID(id);
    window->ExecuteID(id);
    // Only the event is raised; the row stays in the table, so the window must close on the flag
    // alone.
    Raise(id, TChangedFields{cfDeleted});
    Flush();
    EXPECT_TRUE(FWindows.first().isNull());
}

TEST_F(PropertyEvents, ACollectionSwitchClosesEveryMode) {
    const qint32 id = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30));
    const QString file = WritePicture(QStringLiteral("b.jpg"), 40, 30);
    ForID(id)->ExecuteID(id);
    ForFile(file)->ExecuteFile(file);
    // A collection switch concerns no single record, so ID 0 must close both the record window and
    // the file window.
    Raise(0, TChangedFields{cfCollection});
    Flush();
    EXPECT_TRUE(FWindows[0].isNull());
    EXPECT_TRUE(FWindows[1].isNull());
}

TEST_F(PropertyEvents, ModeFileIgnoresOtherFiles) {
    const QString file = WritePicture(QStringLiteral("a.jpg"), 40, 30);
    const QString other = WritePicture(QStringLiteral("b.jpg"), 40, 30);
    TPropertiesForm* window = ForFile(file);
    window->ExecuteFile(file);
    TEventValues added;
    added.FileName = other;
    // Counterpart of the conversion test above: the added file is b.jpg while the window shows
    // a.jpg, so it must stay in File mode.
    Raise(AddPicture(other), TChangedFields{cfAdded}, added);
    EXPECT_EQ(window->Mode(), TPropertyMode::File);
}

TEST_F(PropertyEvents, SaveInModeItemShowsTheSavedRecord) {
    const qint32 id = AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30),
                                 {{QStringLiteral("Comment"), QStringLiteral("old")}});
    TPropertiesForm* window = ForID(id);
    window->ExecuteID(id);
    // Changing the memo's text is what enables Save, as asserted before the save is run.
    window->findChild<QPlainTextEdit*>(N::CommentMemo)->setPlainText(QStringLiteral("saved"));
    auto* save = window->findChild<QPushButton*>(N::BtSave);
    ASSERT_TRUE(save->isEnabled());
    window->BtSaveClick();
    // Reads the collection file itself, so a window that merely kept the typed text would not
    // pass.
    EXPECT_EQ(
        ReadValue(FFile, QStringLiteral("SELECT Comment FROM ImageTable WHERE ID=%1").arg(id)).toString(),
        QStringLiteral("saved"));
    EXPECT_EQ(Comment(window), QStringLiteral("saved"));
    // After the save the window must be back in its unedited state: Save disabled, the label no
    // longer bold and the memo open for typing again.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(window->findChild<QWidget*>(N::LabelComment)->font().bold());
    EXPECT_TRUE(window->findChild<QWidget*>(N::CommentMemo)->isEnabled());
}
