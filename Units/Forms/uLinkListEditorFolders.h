#pragma once
// The editor of the explorer's favourite folders in the link-list editor dialog: each object is a
// folder's title, path, icon location and place in the list. GUI thread only.

#include "uFormInterfaces.h"
#include "uLinkEditorTypes.h"

#include <QPointer>

class TDBForm;
namespace Zarvik {
class TWebLink;
}

// One favourite folder. (The picture links' descriptor of the collection layer is TLinkInfo.)
class TFolderLinkInfo : public TDataObject {
public:
    TFolderLinkInfo() = default;
    TFolderLinkInfo(const QString& title, const QString& path, const QString& icon, int sortOrder);
    std::unique_ptr<TDataObject> Clone() const override;
    // The four values of another TFolderLinkInfo; another class changes nothing.
    void Assign(const TDataObject* source) override;

    QString Title;
    QString Path;
    QString Icon; // an icon location ("file,index") or ""
    int SortOrder = 0;
};

// The tags of the editor panel's controls.
enum TFolderEditorTag {
    FolderEditorIconTag = 1,
    FolderEditorTitleTag = 2,
    FolderEditorLocationTag = 3,
    FolderEditorPathTag = 4,
};

class TLinkListEditorFolder : public ILinkEditor {
public:
    // owner: whose scope translates the texts; currentPath: the explorer's current folder. The
    // location picker comes from the registry; while none is registered "Add directory" adds
    // nothing and "Change location" is disabled.
    TLinkListEditorFolder(TDBForm* owner, const QString& currentPath,
                          TFormInterfaces& registry = FormInterfaces());

    void SetForm(IFormLinkItemEditorData* editorData) override { FForm = editorData; }
    std::unique_ptr<TDataObject> CreateNewItem(ILinkItemSelectForm* sender, TDataObject* data,
                                               const QString& actionName,
                                               const TListElements& elements) override;
    void CreateEditorForItem(ILinkItemSelectForm* sender, TDataObject* data,
                             IFormLinkItemEditorData* editorData) override;
    void UpdateItemFromEditor(ILinkItemSelectForm* sender, TDataObject* data,
                              IFormLinkItemEditorData* editorData) override;
    void FillActions(const TAddActionProcedure& addActions) override;
    bool OnDelete(ILinkItemSelectForm* sender, TDataObject* data, QWidget* editor) override;
    // Counts one use of the favourite folders ("QL").
    bool OnApply(ILinkItemSelectForm* sender) override;

private:
    QString L(const QString& text) const;
    // A descriptor of the place at the path; nullptr when no provider makes one.
    static std::unique_ptr<TFolderLinkInfo> InfoFromPath(const QString& path);
    // The location picked by the user; nullptr when cancelled or no picker is registered.
    std::unique_ptr<TFolderLinkInfo> PickLocation(const QString& initialPath);
    void ChangeIcon(Zarvik::TWebLink* link);
    void ChangeLocation();
    TFolderLinkInfo* EditingInfo() const;

    QPointer<TDBForm> FOwner;
    QString FCurrentPath;
    TFormInterfaces& FRegistry;
    IFormLinkItemEditorData* FForm = nullptr;
};

// The link shows the icon location's small icon when there is one, else the image of the path's place.
void LoadFolderLinkIcon(Zarvik::TWebLink& link, const QString& path, const QString& icon);
