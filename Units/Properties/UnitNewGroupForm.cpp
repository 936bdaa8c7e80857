/*
 * Creates a group through a modal dialog and reports whether it was stored. The three Create
 * methods decide the code and any preset name or picture, then share Run, which resets the outcome
 * and blocks until the window closes. BtnOkClick checks the name, adds the group, fills FCreated
 * and FCreatedName and raises the event. The window normally frees itself on closing, but Run
 * suspends that while it is active, and FRunning tells InterfaceDestroyed to keep out meanwhile.
 */
#include "UnitNewGroupForm.h"

#include "GraphicSelectEx.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "uBitmapResample.h"
#include "uCollectionEvents.h"
#include "uGroupsRepository.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uPictureConversion.h"
#include "uProgramStatistics.h"
#include "uSettingsRepository.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>

TNewGroupForm::TNewGroupForm() {
    setObjectName(GetFormID());
    setAttribute(Qt::WA_DeleteOnClose);
}

TNewGroupForm::~TNewGroupForm() = default;

void TNewGroupForm::FormCreate() {
    TGroupFormBase::FormCreate();
    // FQuality keeps its initial 75 if there is no context or no settings record.
    if (FContext)
        if (const std::unique_ptr<TSettings> settings = FContext->SettingsRepository()->Get())
            FQuality = settings->JpegCompressionQuality;
    FCbInclude->setChecked(true);
    FCbPrivateGroup->setChecked(true);
    LoadLanguage();
    ReloadGroups();
}

void TNewGroupForm::LoadLanguage() {
    BeginTranslate();
    setWindowTitle(L(QStringLiteral("Create new group")));
    LoadCommonLanguage();
    // The two other items keep their designed captions.
    FLoadFromFile->setText(L(QStringLiteral("Load from file")));
    EndTranslate();
}

void TNewGroupForm::Run() {
    FCreated = false;
    FCreatedName.clear();
    FRunning = true;
    FixFormPosition();
    // Closing frees the window, but never before its run has returned what it made: a close inside a
    // nested loop would take it away under the run.
    setAttribute(Qt::WA_DeleteOnClose, false);
    ShowModal();
    FRunning = false;
    setAttribute(Qt::WA_DeleteOnClose, true);
    // deleteLater frees the form only when control is back in an event loop, so
    // CreateGroupFromImage can still read the outcome after Run returns.
    if (isHidden())
        deleteLater();
}

void TNewGroupForm::CreateGroup() {
    FFixedCode.clear();
    Run();
}

void TNewGroupForm::CreateFixedGroup(const QString& groupName, const QString& groupCode) {
    FFixedCode = groupCode;
    FEdName->setText(groupName);
    // The name belongs to the given code, so the user may fill in the rest but not change it.
    FEdName->setReadOnly(true);
    Run();
}

void TNewGroupForm::CreateGroupFromImage(const QString& /*groupCode*/, const TJPEGImage* picture,
                                         QString& newGroupName, bool& created) {
    // The given code is never kept: the new group gets one of its own.
    FFixedCode.clear();
    if (picture && !picture->Empty()) {
        try {
            // Decoding works on a copy of the bytes, so the caller's picture stays untouched.
            TJPEGImage copy(picture->Bytes());
            QImage bitmap;
            AssignGraphic(bitmap, copy);
            if (!bitmap.isNull())
                SetPicture(bitmap);
        } catch (const std::exception& e) {
            EventLogException(e);
        }
    }
    Run();
    newGroupName = FCreatedName;
    created = FCreated;
}

void TNewGroupForm::BtnOkClick() {
    // Without a repository nothing can be stored; the window closes with FCreated still false.
    if (!FGroupsRepository) {
        close();
        return;
    }
    const QString name = FEdName->text();
    if (RefusedAtOk(FFixedCode))
        return;
    if (FGroupsRepository->HasGroupWithName(name)) {
        ShowMessageBoxDB(this, L(QStringLiteral("Group with this name already exists!")),
                         L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
        return;
    }
    ProgramStatistics().GroupsUsed();
    std::unique_ptr<TGroup> group = GroupFromControls(FQuality);
    // Only CreateFixedGroup leaves a code here; the other two ways clear it and get a generated
    // one.
    group->GroupCode = FFixedCode.isEmpty() ? GenerateGroupCode() : FFixedCode;
    group->GroupDate = 0;
    // A failed Add closes the window as well, and the caller learns of it from FCreated staying
    // false.
    if (FGroupsRepository->Add(*group)) {
        FCreatedName = name;
        FCreated = true;
        TEventValues values;
        // Points at the local group, which is freed when this method returns, so receivers must
        // not hold on to it.
        values.Data = group.get();
        CollectionEvents().DoIDEvent(this, 0, {cfGroupList, cfGroupAdded}, values);
    }
    close();
}

void TNewGroupForm::PictureClick(const QPoint& globalPos) {
    if (!FGraphicSelect->Galeries().isEmpty())
        FGraphicSelect->RequestPicture(globalPos.x(), globalPos.y());
}

void TNewGroupForm::ReduceGalleryPicture(QImage& source, int width, int height, QImage& dest) {
    SmoothResize(width, height, source, dest);
}

void TNewGroupForm::InterfaceDestroyed() {
    // Made only to learn whether a group can be created: the window goes with its last reference.
    if (!FRunning)
        close();
}

void RegisterGroupCreateForm(TFormInterfaces& registry) {
    // Makes a repeated call harmless: the first registration stays.
    if (!registry.IsRegistered<IGroupCreateForm>())
        registry.RegisterFormInterface<IGroupCreateForm, TNewGroupForm>();
}
