#pragma once
// The editor of a collection's synchronised folders in the link-list editor dialog: add a folder,
// rename it, point it at another place, remove it, and rescan every folder. Its texts are in the
// scope "CollectionSettings". GUI thread only.

#include "uFormInterfaces.h"
#include "uLinkEditorTypes.h"

class TDatabaseDirectory;

// The tags of the editor panel's controls.
enum TSyncEditorTag {
    SyncEditorIconTag = 1,
    SyncEditorNameTag = 2,
    SyncEditorLocationTag = 3,
    SyncEditorPathTag = 4,
};

inline const QString CollectionSettingsScope = QStringLiteral("CollectionSettings");

class TLinkListEditorUpdateDirectories : public ILinkEditor {
public:
    // The location picker comes from the registry; while none is registered "Add directory" adds
    // nothing and "Change location" is disabled.
    explicit TLinkListEditorUpdateDirectories(TFormInterfaces& registry = FormInterfaces());

    // Builds the header in the host's top panel.
    void SetForm(IFormLinkItemEditorData* editorData) override;
    std::unique_ptr<TDataObject> CreateNewItem(ILinkItemSelectForm* sender, TDataObject* data,
                                               const QString& actionName,
                                               const TListElements& elements) override;
    void CreateEditorForItem(ILinkItemSelectForm* sender, TDataObject* data,
                             IFormLinkItemEditorData* editorData) override;
    void UpdateItemFromEditor(ILinkItemSelectForm* sender, TDataObject* data,
                              IFormLinkItemEditorData* editorData) override;
    void FillActions(const TAddActionProcedure& addActions) override;
    bool OnDelete(ILinkItemSelectForm* sender, TDataObject* data, QWidget* editor) override;
    bool OnApply(ILinkItemSelectForm* sender) override;

private:
    std::unique_ptr<TDataObject> AddDirectory(ILinkItemSelectForm* sender);
    void Rescan();
    void ChangeLocation();

    TFormInterfaces& FRegistry;
    IFormLinkItemEditorData* FForm = nullptr;
};

// Blocking: edits the collection file's folders in the dialog (480 wide) and stores them on Save,
// which announces cfCollectionFolders. False when not saved or no dialog is registered.
bool EditCollectionSyncDirectories(const QString& collectionFile,
                                   TFormInterfaces& registry = FormInterfaces());

// Start-up: the collection manager opens this editor through its seam (with this registry, which
// must outlive the installation).
void InstallCollectionSyncEditor(TFormInterfaces& registry);
