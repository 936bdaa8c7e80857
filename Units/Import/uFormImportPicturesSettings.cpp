/*
 * Builds the settings dialog in code and moves values between its controls and the application
 * settings. FormCreate makes the controls, fills them from the store, sets the texts, computes the
 * layout and connects the buttons last. The controls then hold the user's choices, and only
 * Confirm writes them back. LoadPatterns fills the pattern list both at creation and after the
 * pattern editor closes with Ok, so both paths select the pattern in the same way.
 */
#include "uFormImportPicturesSettings.h"

#include "Zarvik.Controls.WebLink.h"
#include "uControlHelpers.h"
#include "uImportModal.h"
#include "uImportSettingsKeys.h"
#include "uPicturesImportPatternEdit.h"
#include "uSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

// Sizes in pixels. Only the width is fixed here; the height follows from the rows laid out in
// FormCreate.
constexpr int Margin = 10;
constexpr int RowHeight = 23;
constexpr int ClientWidth = 420;

} // namespace

// Only the position is set here; the control pointers stay null until FormCreate runs.
TFormImportPicturesSettings::TFormImportPicturesSettings() {
    SetPosition(TPosition::poOwnerFormCenter);
}

void TFormImportPicturesSettings::FormCreate() {
    FLbDirectoryFormat = new QLabel(this);
    FLbDirectoryFormat->setObjectName(QStringLiteral("LbDirectoryFormat"));
    FCbFormatCombo = new QComboBox(this);
    FCbFormatCombo->setObjectName(QStringLiteral("CbFormatCombo"));
    FCbFormatCombo->setEditable(false);
    FBtnChangePatterns = new QPushButton(QStringLiteral("..."), this);
    FBtnChangePatterns->setObjectName(QStringLiteral("BtnChangePatterns"));
    FCbOnlyImages = new QCheckBox(this);
    FCbOnlyImages->setObjectName(QStringLiteral("CbOnlyImages"));
    FWlFilter = new Zarvik::TWebLink(this);
    FWlFilter->setObjectName(QStringLiteral("WlFilter"));
    FWlFilter->hide();
    FCbDeleteAfterImport = new QCheckBox(this);
    FCbDeleteAfterImport->setObjectName(QStringLiteral("CbDeleteAfterImport"));
    FCbAddToCollection = new QCheckBox(this);
    FCbAddToCollection->setObjectName(QStringLiteral("CbAddToCollection"));
    FCbOpenDestination = new QCheckBox(this);
    FCbOpenDestination->setObjectName(QStringLiteral("CbOpenDestination"));
    FBtnOk = new QPushButton(this);
    FBtnOk->setObjectName(QStringLiteral("BtnOk"));
    FBtnCancel = new QPushButton(this);
    FBtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    // Values first, then the texts.
    LoadPatterns();
    TAppSettings& settings = AppSettings();
    // The last argument is the value shown while nothing is stored, so a first Ok writes these
    // defaults unless the user changes them.
    FCbOnlyImages->setChecked(settings.ReadBool(ImportSettingsSection, ImportOnlyImagesKey, false));
    FCbDeleteAfterImport->setChecked(
        settings.ReadBool(ImportSettingsSection, ImportDeleteFilesKey, ImportDeleteFilesDefault));
    FCbAddToCollection->setChecked(settings.ReadBool(ImportSettingsSection, ImportAddToCollectionKey, true));
    FCbOpenDestination->setChecked(settings.ReadBool(ImportSettingsSection, ImportOpenDestinationKey, true));

    setWindowTitle(L(QStringLiteral("Import settings")));
    FLbDirectoryFormat->setText(L(QStringLiteral("Directory format")) + u':');
    FCbOnlyImages->setText(L(QStringLiteral("Import only supported images")));
    FWlFilter->SetText(L(QStringLiteral("(filter: *.*)")));
    FCbDeleteAfterImport->setText(L(QStringLiteral("Delete files after import")));
    FCbAddToCollection->setText(L(QStringLiteral("Add files to collection after copying files")));
    FCbOpenDestination->setText(L(QStringLiteral("Open destination directory after import")));
    FBtnOk->setText(L(QStringLiteral("Ok")));
    FBtnCancel->setText(L(QStringLiteral("Cancel")));

    // `top` walks down the window: label at 10, combo at 30, first check box at 63, the other
    // three at 86, 109 and 132, buttons at 165, which gives a height of 165 + 25 + 10 = 200.
    int top = Margin;
    FLbDirectoryFormat->setGeometry(Margin, top, ClientWidth - 2 * Margin, 17);
    top += 20;
    // The combo spans 10 to 370 and the button 380 to 410, which leaves one margin between them
    // and one at the right edge.
    FCbFormatCombo->setGeometry(Margin, top, ClientWidth - 3 * Margin - 30, RowHeight);
    FBtnChangePatterns->setGeometry(ClientWidth - Margin - 30, top, 30, RowHeight);
    top += RowHeight + Margin;
    FCbOnlyImages->move(Margin, top);
    // The width has to be settled first, because the filter link is placed from this box's right
    // edge.
    AdjustCheckBoxWidth(FCbOnlyImages, 20);
    FCbOnlyImages->setFixedHeight(RowHeight);
    FWlFilter->RefreshBuffer(true);
    // QRect::right() is the last pixel inside the box, hence the + 1 before the gap of 10.
    FWlFilter->move(FCbOnlyImages->geometry().right() + 1 + 10,
                    top + (FCbOnlyImages->height() - FWlFilter->height()) / 2);
    // `top` still points at the first check box, so each pass steps down a row before placing its
    // box.
    for (QCheckBox* box : {FCbDeleteAfterImport, FCbAddToCollection, FCbOpenDestination}) {
        top += RowHeight;
        box->setGeometry(Margin, top, ClientWidth - 2 * Margin, RowHeight);
    }
    top += RowHeight + Margin;
    FBtnCancel->setGeometry(ClientWidth - Margin - 75, top, 75, 25);
    FBtnOk->setGeometry(ClientWidth - 2 * Margin - 150, top, 75, 25);
    setFixedSize(ClientWidth, top + 25 + Margin);

    connect(FBtnChangePatterns, &QPushButton::clicked, this, [this] { ChangePatterns(); });
    connect(FBtnOk, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(FBtnCancel, &QPushButton::clicked, this, [this] {
        SetModalResult(mrCancel);
        close();
    });
}

// Rebuilds the list and selects the stored pattern. A choice made in the combo but not yet
// confirmed is replaced, since the selection comes from the settings.
void TFormImportPicturesSettings::LoadPatterns() {
    FCbFormatCombo->clear();
    FCbFormatCombo->addItems(ReadImportPatternList());
    if (FCbFormatCombo->count() > 0)
        FCbFormatCombo->setCurrentIndex(0);
    // Comes after index 0 is selected; in the other order the first entry would override the
    // stored pattern.
    SetComboBoxValue(FCbFormatCombo,
                     AppSettings().ReadString(ImportSettingsSection, ImportPatternKey, ImportDefaultPattern));
}

// The editor is owned here and destroyed on return. Any result but mrOk leaves the list and its
// current selection as they are.
void TFormImportPicturesSettings::ChangePatterns() {
    std::unique_ptr<TPicturesImportPatternEdit> editor(CreateForm<TPicturesImportPatternEdit>());
    const int result = RunImportModal(*editor);
    if (result == mrOk)
        LoadPatterns();
}

// Stores all five values whether or not they changed, and sets the result before closing so that
// it is in place when the window goes away.
void TFormImportPicturesSettings::Confirm() {
    TAppSettings& settings = AppSettings();
    settings.WriteString(ImportSettingsSection, ImportPatternKey, GetComboBoxValue(FCbFormatCombo));
    settings.WriteBool(ImportSettingsSection, ImportOnlyImagesKey, FCbOnlyImages->isChecked());
    settings.WriteBool(ImportSettingsSection, ImportDeleteFilesKey, FCbDeleteAfterImport->isChecked());
    settings.WriteBool(ImportSettingsSection, ImportAddToCollectionKey, FCbAddToCollection->isChecked());
    settings.WriteBool(ImportSettingsSection, ImportOpenDestinationKey, FCbOpenDestination->isChecked());
    SetModalResult(mrOk);
    close();
}
