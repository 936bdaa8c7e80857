#pragma once
// The related-groups list of the group and person dialogs: one 16 x 16 image per related group and a
// link list with "Edit related groups" and one link per group. GUI thread only.

#include <QObject>
#include <QString>

#include <functional>

class IGroupsRepository;
class TDBForm;
class TSIImageList;
namespace Zarvik {
class TWebLinkList;
}

struct TRelatedGroupsActions {
    std::function<void()> EditRelatedGroups;             // the "Edit related groups" link
    std::function<void(const QString& name)> GroupClick; // a group's link
};

// Image 0 is the edit link's (the program icon 65 on a panel-coloured square); then one per group of
// the string: its picture centred on a transparent square, or a blank panel-coloured one when the
// collection lacks the group or it has no picture.
void FillRelatedGroupsImageList(TSIImageList& images, const QString& relatedGroups,
                                IGroupsRepository* groups);
// Rebuilds both: "There are no related groups" first when there are none, then "Edit related groups"
// on a new line and one link per group (image i + 1, tag i). Texts in the form's scope.
void ReloadRelatedGroups(Zarvik::TWebLinkList& list, TSIImageList& images, const QString& relatedGroups,
                         IGroupsRepository* groups, const TDBForm& form,
                         const TRelatedGroupsActions& actions);
// Opens the groups dialog on the group string (keywords not kept), without the group of `ownCode`;
// false when none is registered.
bool EditRelatedGroupsString(QString& relatedGroups, bool canNew, const QString& ownCode);

// Scrolls the list by the wheel and reports double clicks on it; made as the list's child.
class TRelatedGroupsListFilter : public QObject {
    Q_OBJECT
public:
    TRelatedGroupsListFilter(Zarvik::TWebLinkList& list, std::function<void()> doubleClick);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Zarvik::TWebLinkList& FList;
    std::function<void()> FDoubleClick;
};
