/*
 * Lets the user edit the share settings and stores them only on OK. FormCreate builds the
 * controls, fills them from the settings and connects the signals last; ApplySizeRule then keeps
 * the size list and the width and height fields in step with each change. Confirm writes the
 * values back, while Cancel closes without writing. List positions are stored as numbers, so the
 * order in which entries are added is part of the settings' format.
 */
#include "uShareSettings.h"

#include "Zarvik.Controls.WebLink.h"
#include "uDriveUtils.h"
#include "uImportModal.h"
#include "uSettings.h"
#include "uShareImagesThread.h"
#include "uShareRules.h"
#include "uTranslate.h"
#include "uWindowInterfaces.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

namespace {

constexpr int ClientWidth = 378;
constexpr int ClientHeight = 273;

const QString ImageFormatKey = QStringLiteral("ImageFormat");
const QString ResizeImageKey = QStringLiteral("ResizeImage");
const QString ImageSizeKey = QStringLiteral("ImageSize");
const QString ImageWidthKey = QStringLiteral("ImageWidth");
const QString ImageHeightKey = QStringLiteral("ImageHeight");
const QString RAWPreviewKey = QStringLiteral("RAWPreview");
const QString AlbumAccessKey = QStringLiteral("AlbumAccess");

// Falls back to the first entry. Given an index out of range, a combo box would end up with no
// selection, and Confirm would then store -1.
int IndexWithin(int value, int count) {
    return value >= 0 && value < count ? value : 0;
}

} // namespace

TFormShareSettings::TFormShareSettings() {
    SetPosition(TPosition::poOwnerFormCenter);
}

void TFormShareSettings::FormCreate() {
    const auto make = [this](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    FLbOutputFormat = make(new QLabel(this), "LbOutputFormat");
    FCbOutputFormat = make(new QComboBox(this), "CbOutputFormat");
    FWlJpegSettings = make(new Zarvik::TWebLink(this), "WlJpegSettings");
    FCbResizeToSize = make(new QCheckBox(this), "CbResizeToSize");
    FCbImageSize = make(new QComboBox(this), "CbImageSize");
    FLbWidth = make(new QLabel(this), "LbWidth");
    FSeWidth = make(new QSpinBox(this), "SeWidth");
    FLbHeight = make(new QLabel(this), "LbHeight");
    FSeHeight = make(new QSpinBox(this), "SeHeight");
    FCbPreviewForRAW = make(new QCheckBox(this), "CbPreviewForRAW");
    FLbAccess = make(new QLabel(this), "LbAccess");
    FCbDefaultAlbumAccess = make(new QComboBox(this), "CbDefaultAlbumAccess");
    FBtnOk = make(new QPushButton(this), "BtnOk");
    FBtnCancel = make(new QPushButton(this), "BtnCancel");
    // Has to come before any value is set: a spin box starts with a maximum of 99 and would cut
    // 1920 down to that. The smallest side of a preset is 480, so the presets fit the range
    // unchanged.
    for (QSpinBox* box : {FSeWidth, FSeHeight})
        box->setRange(400, 9999);

    setWindowTitle(L(QStringLiteral("Share settings")));
    FLbOutputFormat->setText(L(QStringLiteral("Output format")) + u':');
    FWlJpegSettings->SetText(L(QStringLiteral("JPEG settings")));
    FCbResizeToSize->setText(L(QStringLiteral("Resize images")) + u':');
    FLbWidth->setText(L(QStringLiteral("Width")));
    FLbHeight->setText(L(QStringLiteral("Height")));
    FCbPreviewForRAW->setText(L(QStringLiteral("Try to use preview image for RAW images")));
    FLbAccess->setText(L(QStringLiteral("Access")));
    FBtnOk->setText(L(QStringLiteral("Ok")));
    FBtnCancel->setText(L(QStringLiteral("Cancel")));

    TAppSettings& settings = AppSettings();
    // The order fixes the stored number: 0 is JPEG, 1 is PNG. extension + 1 steps over the dot, so
    // ".jpg" also passes on "JPG".
    for (const char* extension : {".jpg", ".png"})
        FCbOutputFormat->addItem(
            TranslateText(GetExtensionDescription(QString::fromLatin1(extension),
                                                  QString::fromLatin1(extension + 1).toUpper()),
                          QStringLiteral("Associations")));
    FCbOutputFormat->setCurrentIndex(settings.ReadInteger(ShareSection, ImageFormatKey, 0) == 1 ? 1 : 0);
    FCbResizeToSize->setChecked(settings.ReadBool(ShareSection, ResizeImageKey, true));
    for (const char* text : {"Full HD (1920x1080)", "HD (1280x720)", "Big (1024x768)", "Medium (800x600)",
                             "Small (640x480)", "Custom size:"})
        FCbImageSize->addItem(L(QString::fromLatin1(text)));
    FCbImageSize->setCurrentIndex(ShareSizeIndex(settings.ReadInteger(ShareSection, ImageSizeKey, 0)));
    FCbPreviewForRAW->setChecked(settings.ReadBool(ShareSection, RAWPreviewKey, true));
    // The positions follow the coding of AlbumAccessFromSetting: 0 public, 1 protected, 2 private.
    // Reordering them would change the meaning of values already stored.
    for (const char* text : {"Public on web", "Limited, anyone with the link", "Only you"})
        FCbDefaultAlbumAccess->addItem(L(QString::fromLatin1(text)));
    FCbDefaultAlbumAccess->setCurrentIndex(
        IndexWithin(settings.ReadInteger(ShareSection, AlbumAccessKey, 0), 3));
    // Must run before the stored width and height are set, since it writes the chosen preset into
    // both fields. For a custom size it leaves them alone, and the two lines below bring the
    // user's own numbers back.
    ApplySizeRule();
    FSeWidth->setValue(settings.ReadInteger(ShareSection, ImageWidthKey, 1920));
    FSeHeight->setValue(settings.ReadInteger(ShareSection, ImageHeightKey, 1080));

    // The JPEG options window may not be there: the link stays disabled then.
    FWlJpegSettings->setEnabled(FormInterfaces().IsRegistered<IJpegOptionsForm>());

    FLbOutputFormat->setGeometry(8, 8, 200, 17);
    FCbOutputFormat->setGeometry(8, 27, 200, 23);
    FWlJpegSettings->RefreshBuffer(true);
    FWlJpegSettings->move(220, 31);
    FCbResizeToSize->setGeometry(8, 60, 360, 20);
    FCbImageSize->setGeometry(8, 84, 200, 23);
    FLbWidth->adjustSize();
    FLbWidth->move(220, 88);
    // QRect::right() is the last column inside the label, so + 1 gives its edge and + 5 the gap.
    // The field starts from the label's real width, which varies with the translation.
    FSeWidth->setGeometry(FLbWidth->geometry().right() + 1 + 5, 84, 60, 23);
    FLbHeight->adjustSize();
    FLbHeight->move(220, 116);
    FSeHeight->setGeometry(FLbHeight->geometry().right() + 1 + 5, 112, 60, 23);
    FCbPreviewForRAW->setGeometry(8, 144, 360, 20);
    FLbAccess->setGeometry(8, 172, 360, 17);
    FCbDefaultAlbumAccess->setGeometry(8, 191, 360, 23);
    // Both buttons are placed from the right edge: Cancel starts at 378 - 8 - 75 = 295 and OK at
    // 212, ending at 287, which leaves 8 pixels between them.
    FBtnCancel->setGeometry(ClientWidth - 8 - 75, ClientHeight - 8 - 25, 75, 25);
    FBtnOk->setGeometry(ClientWidth - 16 - 150, ClientHeight - 8 - 25, 75, 25);
    setFixedSize(ClientWidth, ClientHeight);

    // Connected after loading, so that filling the check box and the list does not set off
    // ApplySizeRule, which could overwrite the width and height.
    connect(FCbResizeToSize, &QCheckBox::toggled, this, [this] { ApplySizeRule(); });
    connect(FCbImageSize, &QComboBox::currentIndexChanged, this, [this] { ApplySizeRule(); });
    connect(FWlJpegSettings, &Zarvik::TWebLink::OnClick, this, [] {
        // The JPEG options go by a section of their own, not the one this window's keys are in, so
        // Confirm has no part in storing them.
        if (const auto form = JpegOptionsForm())
            form->Execute(ShareImagesJpegSection);
    });
    connect(FBtnOk, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(FBtnCancel, &QPushButton::clicked, this, [this] {
        SetModalResult(mrCancel);
        close();
    });
}

void TFormShareSettings::ApplySizeRule() {
    // Only the enabled state depends on the check box. The preset's numbers are filled in even
    // while resizing is off.
    const TShareSizeState state = ShareSizeState(FCbResizeToSize->isChecked(), FCbImageSize->currentIndex());
    FCbImageSize->setEnabled(state.ListEnabled);
    FSeWidth->setEnabled(state.FieldsEnabled);
    FSeHeight->setEnabled(state.FieldsEnabled);
    const QSize preset = ShareSizePreset(FCbImageSize->currentIndex());
    // Custom gives an invalid size, so the last numbers stay as a starting point: after "HD
    // (1280x720)", choosing "Custom size:" opens the fields at 1280 and 720.
    if (preset.isValid()) {
        FSeWidth->setValue(preset.width());
        FSeHeight->setValue(preset.height());
    }
}

void TFormShareSettings::Confirm() {
    TAppSettings& settings = AppSettings();
    settings.WriteInteger(ShareSection, ImageFormatKey, FCbOutputFormat->currentIndex());
    settings.WriteBool(ShareSection, ResizeImageKey, FCbResizeToSize->isChecked());
    settings.WriteInteger(ShareSection, ImageSizeKey, FCbImageSize->currentIndex());
    settings.WriteBool(ShareSection, RAWPreviewKey, FCbPreviewForRAW->isChecked());
    // Written for presets too, so these keys hold the size last shown, whichever entry is chosen.
    settings.WriteInteger(ShareSection, ImageWidthKey, FSeWidth->value());
    settings.WriteInteger(ShareSection, ImageHeightKey, FSeHeight->value());
    settings.WriteInteger(ShareSection, AlbumAccessKey, FCbDefaultAlbumAccess->currentIndex());
    SetModalResult(mrOk);
    close();
}

// True only when the dialog ended with OK, so a caller can tell whether to read the settings
// again. The form is owned here and is destroyed after its result has been read.
bool ShowShareSettings() {
    std::unique_ptr<TFormShareSettings> dialog(CreateForm<TFormShareSettings>());
    return RunImportModal(*dialog) == TDBForm::mrOk;
}
