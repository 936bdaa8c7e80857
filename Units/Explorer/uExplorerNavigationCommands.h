#pragma once
// The commands that start a move of an explorer window (up, back, forward, a new window, refresh, the
// shelf, the folder of an item, another collection) and the window's answer to a change of its history.
// Every move ends in the window's central navigation (SetNewPathW), which also records the history.
// GUI thread only.

#include "uExplorerTypes.h"

#include <QImage>
#include <QObject>
#include <QPointer>

class QMenu;
class TExplorerForm;

class TExplorerNavigationCommands : public QObject {
    Q_OBJECT
public:
    static inline const QString HistoryIcon = QStringLiteral("SEARCH");
    static inline const QString LoadingText = QStringLiteral("Loading...");
    static inline const QString ErrorCaption = QStringLiteral("Error");
    static inline const QString ShelfPath = QStringLiteral("Shelf");
    static constexpr int HistoryIconSize = 16;

    explicit TExplorerNavigationCommands(TExplorerForm& form);

    // To the parent place; home when there is none (home itself has no parent: it stays).
    void GoUpClick();
    void GoBackClick();
    void GoForwardClick();
    // The buttons follow the history; both drop-downs hold only "Loading..." until they open.
    void HistoryChanged();
    void OpenInNewWindow1Click();
    void Refresh2Click();
    void WlGoToShelfClick();
    // The focused item's folder, with the item selected there.
    void OpenImageLocationClick();
    // The collection at the index of the window's collection list becomes the current one; a failure
    // is shown in an "Error" box and the current collection stays. Blocks while the box is shown.
    void SwitchCollectionClick(int index);

    // The drop-downs of the back and forward buttons, once the tool bar has made them.
    void SetHistoryMenus(QMenu* back, QMenu* forward);
    QMenu* PopupMenuBack() const { return FPopupMenuBack; }
    QMenu* PopupMenuForward() const { return FPopupMenuForward; }
    // The pictures of the drop-downs' entries (ImPathDropDownMenu).
    const QList<QImage>& DropDownImages() const { return FDropDownImages; }

    // Whether Back, Forward and Up may run (the keys ask; the tool bar mirrors them).
    bool BackEnabled() const { return FBackEnabled; }
    bool ForwardEnabled() const { return FForwardEnabled; }
    bool UpEnabled() const { return FUpEnabled; }
    // Navigation tells whether the place shown has a parent.
    void SetUpEnabled(bool enabled);

signals:
    // Back, Forward or Up changed its state.
    void ButtonsChanged();

private:
    void ResetHistoryMenu(QMenu* menu);

    TExplorerForm& FForm;
    QPointer<QMenu> FPopupMenuBack;
    QPointer<QMenu> FPopupMenuForward;
    QList<QImage> FDropDownImages;
    bool FBackEnabled = false;
    bool FForwardEnabled = false;
    bool FUpEnabled = true;
};
