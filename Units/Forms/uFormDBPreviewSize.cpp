/*
 * Edits a collection's thumbnail size and JPEG quality and shows what they cost in bytes.
 * FormCreate builds the controls and loads the sample, Execute reads the stored settings and the
 * record count, and a change in either box goes through its text parser into FSettings and on to
 * Recalculate, which resamples the sample and refills both labels. The preview links resample once
 * more and hand the picture to a hint window. The settings are written back only by Ok, which also
 * announces the change; Cancel and Escape just close the window.
 */
#include "uFormDBPreviewSize.h"

#include "UnitHintCeator.h"
#include "Zarvik.Controls.WebLink.h"
#include "uCollectionEvents.h"
#include "uDBContext.h"
#include "uDBEntities.h"
#include "uExceptions.h"
#include "uJpegUtils.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uResources.h"
#include "uSettingsRepository.h"
#include "uTextFormats.h"

#include <QBuffer>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace {

const QString CaptionText = QStringLiteral("Preview settings");
const QString SizeLabelText = QStringLiteral("Default thumbnail size in collection");
const QString QualityLabelText = QStringLiteral("Compression quality of images stored in the collection");
const QString PreviewText = QStringLiteral("Preview");
const QString ImageSizeText = QStringLiteral("Image size: %s");
const QString DatabaseSizeText = QStringLiteral("The size of new collection (approximately): %s");
const QString OkText = QStringLiteral("OK");
const QString CancelText = QStringLiteral("Cancel");
const QString SampleResource = QStringLiteral("BIGPATTERN");
const QString PreviewIcon = QStringLiteral("PICTURE");
const QStringList SizeItems = {QStringLiteral("85"),  QStringLiteral("90"),  QStringLiteral("100"),
                               QStringLiteral("125"), QStringLiteral("150"), QStringLiteral("175"),
                               QStringLiteral("200"), QStringLiteral("250"), QStringLiteral("300"),
                               QStringLiteral("350"), QStringLiteral("400"), QStringLiteral("450"),
                               QStringLiteral("500")};
const QStringList QualityItems = {QStringLiteral("25"), QStringLiteral("30"), QStringLiteral("40"),
                                  QStringLiteral("50"), QStringLiteral("60"), QStringLiteral("75"),
                                  QStringLiteral("80"), QStringLiteral("85"), QStringLiteral("90"),
                                  QStringLiteral("95"), QStringLiteral("100")};
constexpr int DefaultSize = 200, MinSize = 50, MaxSize = 500;
constexpr int DefaultQuality = 75, MinQuality = 1, MaxQuality = 100;
constexpr int PreviewQuality = 100;

// toInt fails on an empty text and on a number too large for an int alike, so both give the
// fallback.
int NumberOr(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Returns an object even when the resource is missing; the picture is then empty and Resampled
// reports 0 bytes for it.
std::unique_ptr<TJPEGImage> LoadSample() {
    auto sample = std::make_unique<TJPEGImage>();
    if (const auto stream = GetRCDATAResourceStream(SampleResource))
        sample->LoadFromBytes(stream->data());
    return sample;
}

} // namespace

// An empty box gives 200, "30" gives 50 and "9999" gives 500.
int PreviewSizeFromText(const QString& text) {
    return std::clamp(NumberOr(text, DefaultSize), MinSize, MaxSize);
}

// "0" gives 1 and "250" gives 100, so the result fits the quint8 that QualityChanged casts it to.
int PreviewQualityFromText(const QString& text) {
    return std::clamp(NumberOr(text, DefaultQuality), MinQuality, MaxQuality);
}

QString PreviewSizeLabel(const QString& textTemplate, qint64 bytes) {
    QString text = textTemplate;
    return text.replace(QStringLiteral("%s"), SizeInText(bytes));
}

// The controls belong to the window as their Qt parent. This struct only points to them, so
// destroying it deletes none, and the pointers are null until FormCreate has run.
struct TFormDBPreviewSize::TWidgets {
    QLabel* LbDBImageSize = nullptr;
    QComboBox* CbDBImageSize = nullptr;
    Zarvik::TWebLink* WlPreviewDBSize = nullptr;
    QLabel* LbDBImageQuality = nullptr;
    QComboBox* CbDBJpegquality = nullptr;
    Zarvik::TWebLink* WlPreviewDBJpegQuality = nullptr;
    QLabel* LbSingleImageSize = nullptr;
    QLabel* LbDatabaseSize = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

// FSettings exists from the start because the change handlers and the Edited getters use it
// without a null check; Execute replaces it with the stored settings.
TFormDBPreviewSize::TFormDBPreviewSize()
    : FWidgets(std::make_unique<TWidgets>()), FSettings(std::make_unique<TSettings>()) {}

// Defined here, where TWidgets, TSettings and TJPEGImage are complete types, as their unique_ptr
// members need for deletion.
TFormDBPreviewSize::~TFormDBPreviewSize() = default;

void TFormDBPreviewSize::FormCreate() {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(380, 177);
    SetPosition(TPosition::poScreenCenter);
    TWidgets& w = *FWidgets;
    auto label = [this](int x, int y, int width, const QString& text) {
        auto* result = new QLabel(L(text), this);
        result->setGeometry(x, y, width, 16);
        return result;
    };
    // Digits only, as every number box of the program; the value stored shows once the box is left.
    auto combo = [this](const QString& name, const QStringList& items, int y,
                        int (*valueOf)(const QString&)) {
        auto* result = new QComboBox(this);
        result->setObjectName(name);
        result->setEditable(true);
        // Without this, pressing Enter on a typed number would add it to the drop-down list.
        result->setInsertPolicy(QComboBox::NoInsert);
        result->addItems(items);
        // Lets through an empty box and values outside the range, such as 0 or 9999; the range is
        // kept by valueOf, not by the validator.
        result->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), result));
        result->setGeometry(8, y, 121, 23);
        // The text is not corrected during typing, since on the way to 125 the size box holds "1",
        // which already counts as 50. Rewriting it at that moment would make 125 impossible to
        // type.
        connect(result->lineEdit(), &QLineEdit::editingFinished, result, [result, valueOf] {
            const QString shown = QString::number(valueOf(result->currentText()));
            if (result->currentText() != shown)
                result->setCurrentText(shown);
        });
        return result;
    };
    auto link = [this](const QString& name, int y) {
        auto* result = new Zarvik::TWebLink(this);
        result->setObjectName(name);
        result->SetText(L(PreviewText));
        result->LoadFromResource(PreviewIcon);
        result->move(137, y);
        result->ForceRefresh(); // takes the size of its icon and text now
        connect(result, &Zarvik::TWebLink::OnClick, this, [this] { ShowPreview(); });
        return result;
    };
    w.LbDBImageSize = label(8, 8, 364, SizeLabelText);
    w.CbDBImageSize = combo(PreviewSizeControls::CbDBImageSize, SizeItems, 27, PreviewSizeFromText);
    w.WlPreviewDBSize = link(PreviewSizeControls::WlPreviewDBSize, 30);
    w.LbDBImageQuality = label(8, 55, 364, QualityLabelText);
    w.CbDBJpegquality = combo(PreviewSizeControls::CbDBJpegquality, QualityItems, 74, PreviewQualityFromText);
    w.WlPreviewDBJpegQuality = link(PreviewSizeControls::WlPreviewDBJpegQuality, 77);
    w.LbSingleImageSize = label(8, 103, 364, QString());
    w.LbSingleImageSize->setObjectName(PreviewSizeControls::LbSingleImageSize);
    w.LbDatabaseSize = label(8, 122, 364, QString());
    w.LbDatabaseSize->setObjectName(PreviewSizeControls::LbDatabaseSize);
    w.BtnOk = new QPushButton(L(OkText), this);
    w.BtnOk->setObjectName(PreviewSizeControls::BtnOk);
    w.BtnOk->setGeometry(216, 146, 75, 25);
    w.BtnOk->setDefault(true);
    w.BtnCancel = new QPushButton(L(CancelText), this);
    w.BtnCancel->setObjectName(PreviewSizeControls::BtnCancel);
    w.BtnCancel->setGeometry(297, 146, 75, 25);
    // Connected only after the boxes have their items and both labels exist: addItems selects the
    // first item and so changes the text, and the handlers end in Recalculate, which writes to the
    // labels.
    connect(w.CbDBImageSize, &QComboBox::currentTextChanged, this, [this] { SizeChanged(); });
    connect(w.CbDBJpegquality, &QComboBox::currentTextChanged, this, [this] { QualityChanged(); });
    connect(w.BtnOk, &QPushButton::clicked, this, [this] { Ok(); });
    connect(w.BtnCancel, &QPushButton::clicked, this, [this] { close(); });
    setWindowTitle(L(CaptionText));
    // Kept for the life of the window, since each recalculation starts again from this picture and
    // not from an already reduced one.
    FSample = LoadSample();
}

bool TFormDBPreviewSize::Execute(const QString& collectionFile) {
    try {
        // False means that the dialog was not shown: the file is missing, the collection's version
        // is not accepted, or reading from it threw.
        if (collectionFile.isEmpty() || !QFileInfo(collectionFile).isFile())
            return false;
        auto context = std::make_shared<TDBContext>(collectionFile);
        if (!context->VersionOk())
            return false;
        // Stored only after the version check, because Ok later writes through this same context.
        FContext = context;
        FSettings = FContext->SettingsRepository()->Get();
        FActiveRecords = FContext->MediaRepository()->CountActiveRecords();
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":TFormDBPreviewSize::Execute() throw exception: ") + ExceptionMessage(e));
        return false;
    }
    // Only the size is applied now: the quality stays the stored one until the user changes it.
    {
        // Filling the boxes must not count as an edit. Unblocked, a stored quality of 0 would turn
        // into 1 in FSettings just because the window was opened.
        const QSignalBlocker blockSize(FWidgets->CbDBImageSize);
        const QSignalBlocker blockQuality(FWidgets->CbDBJpegquality);
        FWidgets->CbDBImageSize->setCurrentText(QString::number(FSettings->ThumbnailSize));
        FWidgets->CbDBJpegquality->setCurrentText(QString::number(FSettings->JpegCompressionQuality));
    }
    // Called by hand because the signals were blocked above. It also fills the two labels before
    // the window appears.
    SizeChanged();
    ShowModal();
    return true;
}

int TFormDBPreviewSize::EditedSize() const {
    return FSettings->ThumbnailSize;
}

int TFormDBPreviewSize::EditedQuality() const {
    return FSettings->JpegCompressionQuality;
}

void TFormDBPreviewSize::SizeChanged() {
    FSettings->ThumbnailSize = PreviewSizeFromText(FWidgets->CbDBImageSize->currentText());
    Recalculate();
}

void TFormDBPreviewSize::QualityChanged() {
    FSettings->JpegCompressionQuality =
        static_cast<quint8>(PreviewQualityFromText(FWidgets->CbDBJpegquality->currentText()));
    Recalculate();
}

// Makes the thumbnail of the sample at the edited settings, leaves its size in FBytes and returns
// the picture. Recalculate wants only the size, ShowPreview both.
std::unique_ptr<TJPEGImage> TFormDBPreviewSize::Resampled() {
    std::unique_ptr<TJPEGImage> result;
    // Cleared first, so that an empty sample or an exception leaves 0 and not the size of the
    // previous settings.
    FBytes = 0;
    try {
        if (FSample && !FSample->Empty())
            FBytes = CalcJpegResampledSize(*FSample, FSettings->ThumbnailSize,
                                           FSettings->JpegCompressionQuality, result);
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":TFormDBPreviewSize::Resampled() throw exception: ") + ExceptionMessage(e));
        // The call may have filled the result before it threw; ShowPreview relies on null to show
        // nothing.
        result.reset();
    }
    return result;
}

void TFormDBPreviewSize::Recalculate() {
    Resampled();
    FWidgets->LbSingleImageSize->setText(PreviewSizeLabel(L(ImageSizeText), FBytes));
    // The estimate is the one sample size times the record count. Both factors are qint64: 300,000
    // records of 12,000 bytes make 3,600,000,000, more than a 32-bit int holds.
    FWidgets->LbDatabaseSize->setText(PreviewSizeLabel(L(DatabaseSizeText), FActiveRecords * FBytes));
}

void TFormDBPreviewSize::ShowPreview() {
    std::unique_ptr<TJPEGImage> picture = Resampled();
    if (!picture)
        return;
    // FBytes was measured before this line, so the FileSize set below tells the size at the edited
    // quality, not at PreviewQuality.
    picture->SetCompressionQuality(PreviewQuality);
    auto item = std::make_unique<TMediaItem>();
    item->Image = std::move(picture);
    item->FileName = InMemoryImageFileName;
    item->Name = L(PreviewText);
    item->FileSize = FBytes;
    // The item is moved into the call together with its picture, so neither may be used here
    // afterwards.
    HintManager().CreateHintWindow(
        this, std::move(item), [](const TMediaItem&) { return true; }, QCursor::pos());
}

void TFormDBPreviewSize::Ok() {
    try {
        const auto settings = FContext->SettingsRepository();
        // Read again from the collection because FSettings already holds the edits and cannot tell
        // whether the size has changed.
        const std::unique_ptr<TSettings> stored = settings->Get();
        // A new size: the refresh pass rebuilds every thumbnail at it.
        if (stored->ThumbnailSize != FSettings->ThumbnailSize)
            FContext->MediaRepository()->ResetDateUpdated();
        // Comes after the reset on purpose: if the reset throws, the new size is not stored
        // either, and a later OK with that size still sees a difference and resets again.
        settings->Update(*FSettings);
        CollectionEvents().DoIDEvent(this, 0, {cfCollection}, TEventValues());
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":TFormDBPreviewSize::Ok() throw exception: ") + ExceptionMessage(e));
    }
    SetModalResult(mrOk);
    close();
}

void TFormDBPreviewSize::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TDBForm::keyPressEvent(event);
}

// Deletion waits for the event loop, so a slot of this window that is still running can finish
// first.
void TFormDBPreviewSize::InterfaceDestroyed() {
    deleteLater();
}

void RegisterPreviewSettingsForm(TFormInterfaces& registry) {
    registry.RegisterFormInterface<IFormCollectionPreviewSettings, TFormDBPreviewSize>();
}
