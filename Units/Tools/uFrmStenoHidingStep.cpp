/*
 * Builds the form shared by the hiding steps and keeps its picture, file and password input in
 * step with the wizard. After creation, each showing goes through Init to StartLoad, which takes
 * the picture's name from the landing step and starts a worker under a new request number.
 * OnImageLoaded stores the result that ValidateStep later demands, and OnLoadError sends the
 * wizard back one step. FRequest ties replies to loads: StartLoad and Unload raise it, so replies
 * under an older number are ignored. The derived step supplies the file chooser and its own
 * readiness test, and is told when a load starts and when it has been taken.
 */
#include "uFrmStenoHidingStep.h"

#include "uFormatEx.h"

#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uCryptImageForm.h"
#include "uDBContext.h"
#include "uDBIcons.h"
#include "uDBManager.h"
#include "uFormSteganography.h"
#include "uDBPopupMenu.h"
#include "uDevicePaths.h"
#include "uFileAssociations.h"
#include "uFileUtils.h"
#include "uFrmSteganographyLanding.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uMessageBoxDB.h"
#include "uSteganographyNames.h"
#include "uTextFormats.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace {

constexpr TColor PaleYellow = 0x00E1FFFF;
constexpr TColor White = 0x00FFFFFF;
constexpr int LoadOtherImageIcon = 33;

// The parent widget owns the edit, so the pointers kept in the fields are never deleted by this
// class.
Zarvik::TWatermarkedEdit* Edit(QWidget* parent, const QString& name, const QRect& place) {
    auto* edit = new Zarvik::TWatermarkedEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(place);
    edit->SetColor(PaleYellow);
    return edit;
}

QLabel* Label(QWidget* parent, const QRect& place, const QString& name = QString()) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(place);
    return label;
}

} // namespace

// Controls sit at fixed pixel positions and get their texts in LoadLanguage, not here. The cipher
// chooser is not made here either: it waits for the first Init.
TFrmStenoHidingStep::TFrmStenoHidingStep(QWidget* parent, const QString& previewName,
                                         const QString& fileSizeName)
    : TFrameWizardBase(parent) {
    namespace N = SteganographyNames;
    resize(503, 304);
    // A plain child widget does not paint its own background, so without this the Window colour
    // set below would not show.
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, SteganographyWindowColor());
    setPalette(back);

    FLbFileInfo = Label(this, {0, 0, 150, 16});
    // The two extra pixels leave room for the one-pixel box frame on each side, so a preview of
    // StenoPreviewSize is not cut.
    FPreview = Label(this, {0, 18, StenoPreviewSize + 2, StenoPreviewSize + 2}, previewName);
    FPreview->setFrameShape(QFrame::Box);
    FPreview->setAlignment(Qt::AlignCenter);
    // Created after the preview label under the same parent, so it is stacked above the label and
    // stays visible over an empty preview.
    FLsImage = new Zarvik::TLoadingSign(this);
    FLsImage->setObjectName(N::LoadingSign);
    FLsImage->setGeometry(58, 76, 32, 32);
    FLsImage->setVisible(false);
    FLbImageFileSize = Label(this, {0, 170, 156, 16}, fileSizeName);
    FLbImageSize = Label(this, {0, 188, 156, 16}, N::ImageSize);
    FLbImageSize->setVisible(false);

    FLbSelectFile = Label(this, {164, 0, 300, 16});
    FEdDataFileName = Edit(this, N::DataFileName, {164, 18, 300, 22});
    FBtnChooseFile = new QPushButton(QStringLiteral("..."), this);
    FBtnChooseFile->setObjectName(N::ChooseFile);
    FBtnChooseFile->setGeometry(468, 18, 28, 22);
    connect(FBtnChooseFile, &QPushButton::clicked, this, [this] { ChooseDataFile(); });
    // Needed for the double click, for which QLineEdit has no signal; eventFilter below picks it
    // up.
    FEdDataFileName->installEventFilter(this);
    FLbFileSize = Label(this, {164, 44, 330, 16}, N::DataFileSize);

    FGbOptions = new QGroupBox(this);
    FGbOptions->setGeometry(164, 96, 332, 158);
    FCbIncludeCRC = new QCheckBox(FGbOptions);
    FCbIncludeCRC->setObjectName(N::IncludeCRC);
    FCbIncludeCRC->setGeometry(8, 20, 316, 20);
    FCbIncludeCRC->setChecked(true);
    FCbEncryptdata = new QCheckBox(FGbOptions);
    FCbEncryptdata->setObjectName(N::EncryptData);
    FCbEncryptdata->setGeometry(8, 42, 316, 20);
    FLbPassword = Label(FGbOptions, {8, 70, 120, 16});
    FEdPassword = Edit(FGbOptions, N::Password, {130, 66, 194, 22});
    FLbPasswordConfirm = Label(FGbOptions, {8, 98, 120, 16});
    FEdPasswordConfirm = Edit(FGbOptions, N::PasswordConfirm, {130, 94, 194, 22});
    // Both edits start disabled to match the unchecked encryption box; the toggled handler below
    // enables them together with the cipher link.
    for (Zarvik::TWatermarkedEdit* edit : {FEdPassword, FEdPasswordConfirm}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setEnabled(false);
        connect(edit, &QLineEdit::textChanged, this, [this] { Changed(); });
    }
    FWblMethod = new Zarvik::TWebLink(FGbOptions);
    FWblMethod->setObjectName(CipherLinkName);
    FWblMethod->setGeometry(8, 126, 316, 20);
    FWblMethod->setEnabled(false);
    FPmCryptMethod = new QMenu(this);
    FPmCryptMethod->setObjectName(CipherMenuName);
    connect(FWblMethod, &Zarvik::TWebLink::OnClick, this,
            [this] { FPmCryptMethod->popup(FWblMethod->mapToGlobal(QPoint(0, FWblMethod->height()))); });
    // Switching encryption off only disables the edits, and their text stays for switching it on
    // again. DataPassword() asks the box first, so a password left in a disabled edit is not used.
    connect(FCbEncryptdata, &QCheckBox::toggled, this, [this](bool on) {
        FEdPassword->setEnabled(on);
        FEdPasswordConfirm->setEnabled(on);
        FWblMethod->setEnabled(on);
        Changed();
    });
}

// Defined here and not in the header, where TPasswordMethodChanger is only declared: unique_ptr
// needs the full type to delete it.
TFrmStenoHidingStep::~TFrmStenoHidingStep() = default;

bool TFrmStenoHidingStep::eventFilter(QObject* watched, QEvent* event) {
    // A double click on the file edit browses as the button does.
    if (watched == FEdDataFileName && event->type() == QEvent::MouseButtonDblClick) {
        ChooseDataFile();
        // The event is swallowed, so the edit does not also select a word on the double click.
        return true;
    }
    return TFrameWizardBase::eventFilter(watched, event);
}

void TFrmStenoHidingStep::LoadLanguage() {
    FLbFileInfo->setText(L(QStringLiteral("Original image preview")) + u':');
    FLbSelectFile->setText(L(QStringLiteral("File to hide:")));
    FEdDataFileName->SetWatermarkText(L(QStringLiteral("Please select a file")));
    FGbOptions->setTitle(L(QStringLiteral("Options")));
    FCbIncludeCRC->setText(L(QStringLiteral("Add checksum (CRC)")));
    FCbEncryptdata->setText(L(QStringLiteral("Encrypt data")));
    FLbPassword->setText(L(QStringLiteral("Password:")));
    FLbPasswordConfirm->setText(L(QStringLiteral("Password confirm:")));
    FEdPassword->SetWatermarkText(L(QStringLiteral("Password")));
    FEdPasswordConfirm->SetWatermarkText(L(QStringLiteral("Password confirm")));
    FLbFileSize->setText(L(QStringLiteral("File size: %s")).replace(QStringLiteral("%s"), SizeInText(0)));
}

// The name is asked from the landing step at each call and no copy is kept, so both hiding steps
// follow a change made in either. Empty when there is no manager or no landing step.
QString TFrmStenoHidingStep::ImageFileName() const {
    auto* landing =
        Manager()
            ? dynamic_cast<TFrmSteganographyLanding*>(Manager()->GetStepByType(SteganographyLandingStep()))
            : nullptr;
    return landing ? landing->ImageFileName() : QString();
}

QString TFrmStenoHidingStep::DataFileName() const {
    return FEdDataFileName->text();
}

QString TFrmStenoHidingStep::DataPassword() const {
    return FCbEncryptdata->isChecked() ? FEdPassword->text() : QString();
}

// The first call only prepares the cipher chooser and returns; calls with false start a load.
// LoadOtherImage relies on this and calls it with false to reload.
void TFrmStenoHidingStep::Init(TWizardManagerBase* manager, bool firstInitialization) {
    TFrameWizardBase::Init(manager, firstInitialization);
    // Made once on creation; every showing after it loads the picture.
    if (firstInitialization) {
        FMethodChanger = std::make_unique<TPasswordMethodChanger>(FWblMethod, FPmCryptMethod);
        FWblMethod->LoadFromResource(QStringLiteral("PASSWORD"));
        return;
    }
    StartLoad();
}

void TFrmStenoHidingStep::StartLoad() {
    const QString fileName = ImageFileName();
    // The size of an item on a device is asked from the device, as it has no file to open. A
    // negative answer is kept in the field but shown as 0, as ImageFileSize() does too.
    FImageFileSize = IsDevicePath(fileName) ? GetDeviceItemSize(fileName) : GetFileSizeByStream(fileName);
    ImageLoading();
    FLbImageFileSize->setText(
        L(QStringLiteral("File size: %s"))
            .replace(QStringLiteral("%s"), SizeInText(std::max<qint64>(0, FImageFileSize))));
    // Dropped before the new load starts, so ValidateStep refuses the step until the new picture
    // is there. FPreviewLoaded stays set, and the old preview remains on screen meanwhile, which
    // is why the loading sign appears only while no preview was ever shown.
    FFullBitmap = QImage();
    FLoadInfo.reset();
    if (!FPreviewLoaded) {
        FLsImage->setVisible(true);
        FLsImage->SetActive(true);
    }
    // Example: if load 1 is still running when another picture is chosen, FRequest becomes 2, and
    // the late reply carrying 1 no longer matches and is dropped.
    const int request = ++FRequest;
    // The step may be destroyed before the worker answers; the guarded pointer is null then, and
    // both callbacks do nothing.
    QPointer<TFrmStenoHidingStep> self(this);
    TStenoLoadImageThread::Start(
        this,
        [self, request](const TStenoLoadedImage& image) {
            if (self)
                self->OnImageLoaded(request, image);
        },
        [self, request] {
            if (self)
                self->OnLoadError(request);
        },
        White, fileName);
    SetBusy(true);
    Changed();
}

void TFrmStenoHidingStep::OnImageLoaded(int request, const TStenoLoadedImage& image) {
    if (request != FRequest || image.Preview.isNull() || image.Full.isNull())
        return;
    FFullBitmap = image.Full;
    FLoadInfo = image.Info;
    FImagePassword = image.Password;
    FPreview->setPixmap(QPixmap::fromImage(image.Preview));
    FPreviewLoaded = true;
    // Each "%d" in turn, as the translation places them.
    QString size = L(QStringLiteral("Image size: %dx%d px."));
    // For 640 by 480 the text goes from "%dx%d" to "640x%d" and then "640x480". A translation with
    // fewer placeholders just leaves out the remaining value.
    for (int value : {image.Width, image.Height})
        if (const qsizetype at = size.indexOf(QStringLiteral("%d")); at >= 0)
            size.replace(at, 2, QString::number(value));
    FLbImageSize->setText(size);
    FLbImageSize->setVisible(true);
    FLsImage->SetActive(false);
    FLsImage->setVisible(false);
    // The derived step is told only once the bitmap, load info and password are stored, so it can
    // read all of them, and before Changed() reports the new state.
    ImageLoaded();
    SetBusy(false);
    Changed();
}

// The bitmap cleared by StartLoad stays null, so the step remains invalid while the wizard goes
// back.
void TFrmStenoHidingStep::OnLoadError(int request) {
    if (request != FRequest)
        return;
    FLsImage->SetActive(false);
    FLsImage->setVisible(false);
    SetBusy(false);
    Changed();
    if (Manager())
        Manager()->PrevStep();
}

void TFrmStenoHidingStep::Unload() {
    ++FRequest; // a load still running is no longer waited for
    // The chooser was given the link and the menu, so it is destroyed while both widgets still
    // exist.
    FMethodChanger.reset();
    FFullBitmap = QImage();
    FLoadInfo.reset();
    TFrameWizardBase::Unload();
}

// With encryption on, an empty password fails even when both edits agree. A call that is not
// silent opens a dialog for the first missing thing, the picture before the file. The answer was
// worked out before that dialog, so it is still false after a successful choice, and the step must
// be validated again.
bool TFrmStenoHidingStep::ValidateStep(bool silent) {
    const bool passwordsOk =
        !FCbEncryptdata->isChecked() ||
        (!FEdPassword->text().isEmpty() && FEdPassword->text() == FEdPasswordConfirm->text());
    const bool valid = FPreviewLoaded && !FFullBitmap.isNull() && DataFileReady() && passwordsOk;
    if (!valid && !silent) {
        if (!FPreviewLoaded || FFullBitmap.isNull())
            LoadOtherImage();
        else if (!FileExistsSafe(DataFileName()))
            ChooseDataFile();
    }
    return valid;
}

// Cancelling the dialog leaves picture and step as they were. Otherwise the new name goes to the
// landing step first, because the load started by Init reads it from there.
void TFrmStenoHidingStep::LoadOtherImage() {
    DBOpenPictureDialog dialog(window());
    dialog.SetFilter(TFileAssociations::Instance().GetFullFilter());
    if (!dialog.Execute())
        return;
    auto* landing =
        Manager()
            ? dynamic_cast<TFrmSteganographyLanding*>(Manager()->GetStepByType(SteganographyLandingStep()))
            : nullptr;
    if (!landing)
        return;
    landing->SetImageFileName(dialog.FileName());
    Init(Manager(), false);
}

void TFrmStenoHidingStep::contextMenuEvent(QContextMenuEvent* event) {
    if (!FPreview->geometry().contains(event->pos()) || ImageFileName().isEmpty())
        return;
    auto item = TMediaItem::CreateFromFile(ImageFileName());
    try {
        // The collection's record only enriches the item: if reading it throws, the error is
        // logged and the menu still opens for the bare file.
        if (const auto context = CurrentCollectionContext())
            context->MediaRepository()->ReadItemInfo(*item, false);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    item->Selected = true;
    TMediaItemCollection items;
    items.Add(std::move(item));
    items.SetCurrentIndex(0);
    auto* other = new QAction(L(QStringLiteral("Load other image")), this);
    other->setIcon(Icons().GetQIcon(LoadOtherImageIcon));
    connect(other, &QAction::triggered, this, [this] { LoadOtherImage(); });
    DBPopupMenu().ExecutePlus(window(), event->globalPos().x(), event->globalPos().y(), {other}, items);
    // The action is a child of the step, so without this each right click would leave one more
    // behind until the step dies. Deferred deletion also keeps it valid while its signal is being
    // handled.
    other->deleteLater();
}

void TFrmStenoHidingStep::WarnWhenPlain() {
    if (!FCbEncryptdata->isChecked())
        ShowInformation(L(QStringLiteral("Information in the file will not be encrypted!")));
}

void TFrmStenoHidingStep::ShowDone(const QString& fileName) {
    ShowMessageBoxDB(window(),
                     FormatStrings(L(QStringLiteral("The file \"%s\" was hidden in the picture \"%s\".")),
                                   {DataFileName(), fileName}),
                     L(QStringLiteral("Information")), TD_ICON_INFORMATION, TD_BUTTON_OK);
}

void TFrmStenoHidingStep::ShowError(const QString& text) {
    ShowMessageBoxDB(window(), text, L(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
}

// True only when the work itself returned true. On false the box shows what the work put in error;
// on an exception its message replaces that text. Exceptions not derived from std::exception pass
// through to the caller.
bool TFrmStenoHidingStep::Attempt(const std::function<bool(QString& error)>& work) {
    QString error;
    try {
        if (work(error))
            return true;
    } catch (const std::exception& e) {
        EventLogException(e);
        error = QString::fromUtf8(e.what());
    }
    ShowError(error);
    return false;
}

void TFrmStenoHidingStep::ShowInformation(const QString& text) {
    ShowMessageBoxDB(window(), text, L(QStringLiteral("Information")), TD_ICON_WARNING, TD_BUTTON_OK);
}

// Only the last extension is replaced: "/pics/a.b.jpg" with ".png" gives "/pics/a.b.png". The
// extension must bring its own dot.
QString TFrmStenoHidingStep::ImagePathWithExtension(const QString& extension) const {
    const QFileInfo info(ImageFileName());
    return info.path() + u'/' + info.completeBaseName() + extension;
}
