/*
 * Edits one stored group in a blocking dialog and carries a changed name or changed keywords into
 * the photo records. EditGroup makes the form, and Execute reads the group by its code, fills the
 * controls and keeps the old name, keywords, code and date. BtnOkClick compares the controls with
 * those kept values, so it depends on Execute having run. It stores the group first, then rewrites
 * the records, then raises the collection events. FSaving is set once the questions are answered
 * and blocks a second Ok, the picture menu and the gallery.
 */
#include "UnitFormChangeGroup.h"

#include "CmpUnit.h"
#include "GraphicSelectEx.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WatermarkedMemo.h"
#include "Zarvik.Controls.WebLinkList.h"
#include "uBitmapResample.h"
#include "uCollectionEvents.h"
#include "uExplorerGroupsProvider.h"
#include "uGroupsRepository.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uPictureConversion.h"
#include "uProgramStatistics.h"
#include "uSettingsRepository.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>

TFormChangeGroup::TFormChangeGroup() {
    setObjectName(GetFormID());
}

TFormChangeGroup::~TFormChangeGroup() = default;

void TFormChangeGroup::FormCreate() {
    // The base class has to run first, as LoadLanguage sets captions on items this class does not
    // create.
    TGroupFormBase::FormCreate();
    LoadLanguage();
}

void TFormChangeGroup::LoadLanguage() {
    BeginTranslate();
    setWindowTitle(L(QStringLiteral("Edit group")));
    LoadCommonLanguage();
    FLoadFromFile->setText(L(QStringLiteral("Load from file")));
    FUseCurrentImage->setText(L(QStringLiteral("Use current image")));
    FLoadFromMiniGallery->setText(L(QStringLiteral("Load from mini gallery")));
    EndTranslate();
}

void TFormChangeGroup::Execute(const QString& groupCode) {
    // Without a repository the result is null too, so both cases end in the same message and the
    // dialog is never shown.
    const std::unique_ptr<TGroup> group =
        FGroupsRepository ? FGroupsRepository->GetByCode(groupCode, true) : nullptr;
    if (!group) {
        ShowMessageBoxDB(this, L(QStringLiteral("Group not found!")), L(QStringLiteral("Warning")),
                         TD_ICON_WARNING, TD_BUTTON_OK);
        return;
    }
    if (group->GroupImage && !group->GroupImage->Empty()) {
        // A picture that cannot be decoded is only logged, and the rest of the group can still be
        // edited.
        try {
            QImage bitmap;
            AssignGraphic(bitmap, *group->GroupImage);
            if (!bitmap.isNull())
                SetPicture(bitmap);
        } catch (const std::exception& e) {
            EventLogException(e);
        }
    }
    FEdName->setText(group->GroupName);
    FMemComments->setPlainText(group->GroupComment);
    FMemKeywords->setPlainText(group->GroupKW);
    FCbAddkeywords->setChecked(group->GroupAddKW);
    FCbPrivateGroup->setChecked(group->GroupAccess == 1);
    FCbInclude->setChecked(group->IncludeInQuickList);
    FRelatedGroups = group->RelatedGroups;
    // These values are the reference for BtnOkClick: the name and keywords show what changed, the
    // code and date go back into the stored group.
    FOldName = group->GroupName;
    FOldKeyWords = group->GroupKW;
    FOldAddKeyWords = group->GroupAddKW;
    FGroupCode = group->GroupCode;
    FGroupDate = group->GroupDate;
    ReloadGroups();
    FixFormPosition();
    ShowModal();
}

// There is no way back from this state, so each path that follows it in BtnOkClick ends in
// close().
void TFormChangeGroup::SetSaving() {
    FSaving = true;
    for (QWidget* control :
         std::initializer_list<QWidget*>{FEdName, FMemComments, FMemKeywords, FCbAddkeywords, FCbInclude,
                                         FCbPrivateGroup, FWllGroups, FBtnOk, FBtnCancel})
        control->setEnabled(false);
    FLoadFromFile->setVisible(false);
}

void TFormChangeGroup::BtnOkClick() {
    if (FSaving || !FGroupsRepository)
        return;
    const QString name = FEdName->text();
    // The comparison is case-sensitive, so changing "Trip" to "trip" counts as a rename.
    const bool renamed = name != FOldName;
    if (RefusedAtOk(FGroupCode))
        return;
    // Asked only on a rename, because an unchanged name would find the group itself.
    if (renamed && FGroupsRepository->HasGroupWithName(name)) {
        ShowMessageBoxDB(this, L(QStringLiteral("Group with this name already exists!")),
                         L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
        return;
    }
    // Any answer but Ok returns before SetSaving, which leaves the dialog usable.
    if (renamed &&
        ShowMessageBoxDB(this, L(QStringLiteral("Do you really want to change name of this group?")),
                         L(QStringLiteral("Warning")), TD_ICON_WARNING,
                         TD_BUTTON_OK | TD_BUTTON_CANCEL) != ID_OK)
        return;
    ProgramStatistics().GroupsUsed();
    SetSaving();
    std::unique_ptr<TGroup> group = GroupFromControls(PictureQuality());
    // Code and date stay those Execute read, whatever GroupFromControls put there.
    group->GroupCode = FGroupCode;
    group->GroupDate = FGroupDate;
    // The keyword that is the group's name is renamed with it, in the group and in its photos.
    const bool keyWordRenamed = renamed && RenameGroupKeyWords(FOldName, name, group->GroupKW);
    // Keywords the group gave its photos follow its new ones there, as they do on a rename.
    const bool keyWordsChanged = FOldAddKeyWords && WordsDiffer(FOldKeyWords, group->GroupKW);
    // The keyword rename above may still alter GroupKW, so storing has to wait until it is done.
    if (!FGroupsRepository->Update(*group)) {
        // The group went meanwhile: nothing was stored, so nothing is announced.
        ShowMessageBoxDB(this, L(QStringLiteral("Group not found!")), L(QStringLiteral("Warning")),
                         TD_ICON_WARNING, TD_BUTTON_OK);
        close();
        return;
    }
    if (renamed || keyWordsChanged) {
        TGroup old;
        old.GroupName = FOldName;
        old.GroupCode = FGroupCode;
        // Changed keywords replace the whole old set in the photos. Otherwise a rename from "Trip"
        // to "Tour" swaps just that keyword, and only if the group's own keywords had it; an empty
        // old keyword is passed if not.
        if (keyWordsChanged)
            RenameGroupInRecords(FContext, old, name, FOldKeyWords, group->GroupKW);
        else
            RenameGroupInRecords(FContext, old, name, keyWordRenamed ? FOldName : QString(), name);
        CollectionEvents().DoIDEvent(this, 0, {cfRepaint, cfReload, cfGroupsView}, TEventValues());
    }
    TEventValues values;
    values.FileName = FOldName;
    values.NewName = name;
    // The pointer refers to the group owned by this method and dies with it, so a receiver must
    // not keep it.
    values.Data = group.get();
    CollectionEvents().DoIDEvent(this, 0, {cfGroupList, cfGroupChanged}, values);
    close();
}

void TFormChangeGroup::PictureClick(const QPoint& globalPos) {
    if (PictureMenuAllowed())
        FPmAvatar->popup(globalPos);
}

// Falls back to 75 when there is no context or no settings record.
int TFormChangeGroup::PictureQuality() {
    if (FContext)
        if (const std::unique_ptr<TSettings> settings = FContext->SettingsRepository()->Get())
            return settings->JpegCompressionQuality;
    return 75;
}

void TFormChangeGroup::ReduceGalleryPicture(QImage& source, int width, int height, QImage& dest) {
    DoResize(width, height, source, dest);
}

void EditGroup(const TGroup& group) {
    TFormChangeGroup* form = CreateForm<TFormChangeGroup>();
    form->Execute(group.GroupCode);
    // The constructor does not set WA_DeleteOnClose, so the form outlives its close() and is
    // released here; setting it would free the form twice.
    delete form;
}
