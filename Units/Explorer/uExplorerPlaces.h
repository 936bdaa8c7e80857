#pragma once
// The user's places of the current collection (the Locations drop-down of the bottom bar's folder
// button, "Edit list" and "Open image location") and the folder tree of the explorer's first left tab:
// made on first use, following the current place, with its menu, F5, its drops and the delayed
// reload. The places live under the collection's key in "\Places" and are read afresh each time the
// drop-down opens. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QMenu;
class TExplorerForm;
class TPathProvideTreeView;

struct TExplorerPlace {
    QString Title;
    QString Path;
    QString Icon;
    int SortOrder = 0;
};
using TExplorerPlaceList = std::vector<TExplorerPlace>;

// The collection's "\Places" key.
QString PlacesKey(const QString& collectionFile);
// Places with both Title and Path, by SortOrder; the key is made when missing.
TExplorerPlaceList ReadPlacesList(const QString& collectionFile);
// Replaces every stored place; place i goes under the sub-key "i" with SortOrder i.
void WritePlacesList(const QString& collectionFile, const TExplorerPlaceList& places);
// My pictures, My documents, Desktop and My Computer (empty path), titles through `translate`.
TExplorerPlaceList DefaultPlaces(const std::function<QString(const QString&)>& translate);
// Whether the drop-down offers "Open image location" for the selection in that place.
bool OffersImageLocation(int placeType, int selectedCount, int itemKind);

class TExplorerPlaces : public QObject {
    Q_OBJECT
public:
    static inline const QString EditListText = QStringLiteral("Edit list");
    static inline const QString OpenImageLocationText = QStringLiteral("Open image location");
    static inline const QString ListOfDirectoriesText = QStringLiteral("List of directories");
    static constexpr int EditListWidth = 450;
    static constexpr int PlaceIconSize = 16;

    explicit TExplorerPlaces(TExplorerForm& form);

    // Hooks the drop-down, the tree's menu and tab, and the reload timer.
    void FormCreate();
    // Rebuilds the Locations drop-down.
    void PmLocationsPopup();
    // The places the drop-down shows now, by the entries' tags.
    const TExplorerPlaceList& Places() const { return FPlaces; }
    void PlaceClick(int index);
    // Blocks while the dialog is open; stores the list only when confirmed.
    void EditListClick();

    // The tree, made and loading on the first call.
    TPathProvideTreeView* GetFolderTree();
    // The tree shows the current place (a search only makes sure the tree exists).
    void FollowCurrentPlace();
    // Empties and refills the tree, then selects the current place (not on a search).
    void ReloadTree();
    void TreeOpenInNewWindowClick();
    void TreeRefreshClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SelectCurrentInTree();
    QString CollectionFile() const;

    TExplorerForm& FForm;
    TExplorerPlaceList FPlaces;
    QPointer<QObject> FTree;
};
