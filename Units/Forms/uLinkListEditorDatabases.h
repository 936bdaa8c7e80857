#pragma once
// The editor of the registered collections in the link-list editor dialog and in the single-item
// window: create and add collection files, rename and describe a collection, give it an icon, point
// it at another file, open its folder and preview settings, compact it, remove it (its file goes to
// the trash when the list is saved). It writes no settings itself. GUI thread only, except the
// compact worker.

#include "uFormInterfaces.h"
#include "uLinkEditorTypes.h"

#include <QPointer>
#include <QStringList>

class TDBForm;
class TDatabaseInfo;
namespace Zarvik {
class TWebLink;
}

enum TCollectionEditorTag {
    CollectionEditorIconTag = 1,
    CollectionEditorTitleTag = 2,
    CollectionEditorFileTag = 3,
    CollectionEditorPathTag = 4,
    CollectionEditorDescriptionTag = 5,
    CollectionEditorDescriptionLabelTag = 6,
    CollectionEditorSettingsTag = 7, // the synchronisation and the preview links both
    CollectionEditorCompactTag = 8,
    CollectionEditorBackUpsTag = 9,
};

// How long the compact waits for the file's connections to go.
constexpr int CompactLockWaitMs = 10000;

// The link's icon from the descriptor's Icon: an icon location's small icon, the program's own icon
// for "<program>,index", or a picture fitted on a transparent square; otherwise it stays.
void LoadCollectionLinkIcon(Zarvik::TWebLink& link, const QString& icon);

class TLinkListEditorDatabases : public ILinkEditor {
public:
    // Object names of the panel's links, which the tests share.
    static inline const QString SyncLinkName = QStringLiteral("WlSyncSettings");
    static inline const QString PreviewLinkName = QStringLiteral("WlPreviewSettings");
    static inline const QString CompactLinkName = QStringLiteral("WlCompact");
    static inline const QString BackUpsLinkName = QStringLiteral("WlBackUps");

    // owner: whose scope translates the texts. The folder editor, the preview settings and the status
    // window come from the registry.
    explicit TLinkListEditorDatabases(TDBForm* owner, TFormInterfaces& registry = FormInterfaces(),
                                      int lockWaitMs = CompactLockWaitMs);

    void SetForm(IFormLinkItemEditorData* editorData) override { FForm = editorData; }
    std::unique_ptr<TDataObject> CreateNewItem(ILinkItemSelectForm* sender, TDataObject* data,
                                               const QString& actionName,
                                               const TListElements& elements) override;
    void CreateEditorForItem(ILinkItemSelectForm* sender, TDataObject* data,
                             IFormLinkItemEditorData* editorData) override;
    void UpdateItemFromEditor(ILinkItemSelectForm* sender, TDataObject* data,
                              IFormLinkItemEditorData* editorData) override;
    // Refuses an empty title, and the title of another row: a row without a caption of its own could
    // not be told from the others, and the list is kept by title.
    bool CanApplyEdit(IFormLinkItemEditorData* editorData) override;
    void FillActions(const TAddActionProcedure& addActions) override;
    // Refuses the current collection; keeps an existing file for deletion at Save.
    bool OnDelete(ILinkItemSelectForm* sender, TDataObject* data, QWidget* editor) override;
    // Asks once whether the removed collections' files go to the trash; Cancel keeps the dialog.
    bool OnApply(ILinkItemSelectForm* sender) override;

    const QStringList& DeletionList() const { return FDeletionList; }

    // The panel's actions, also for tests: blocking.
    void ChangeIcon();
    void ChangeFile();
    void EditSyncSettings();
    void EditPreviewSettings();
    void CompactCollection();
    // The window of the collection's backup copies.
    void ShowBackUps();

private:
    QString L(const QString& text) const;
    std::unique_ptr<TDataObject> CreateCollection();
    std::unique_ptr<TDataObject> OpenCollection();
    // Whether the chosen file may stand in the list (an old one upgraded when the user agrees); tells
    // the user why not, naming the file.
    bool AcceptCollectionFile(const QString& fileName);
    TDatabaseInfo* EditingInfo() const;
    void UpdateCompactLink();
    // The titles of the list's rows; of the registered collections where there is no list.
    QStringList RowTitles() const;
    // A new row whose title another row has gets one of its own, and the user is told.
    void GiveOwnTitle(TDatabaseInfo& info) const;

    QPointer<TDBForm> FOwner;
    TFormInterfaces& FRegistry;
    int FLockWaitMs;
    QStringList FDeletionList;
    IFormLinkItemEditorData* FForm = nullptr;
    ILinkItemSelectForm* FList = nullptr; // the list dialog, once it asked for a row
};
