/*
 * Fits a second picture into the dragged rectangle and blends it with what lies there. The picture
 * comes from the clipboard, a file or SetPicture, and is held in FPicture as ARGB32 together with
 * the file name it came from. A change of a control passes through Changed to the editor, which is
 * asked to rebuild its view; DoEffect then computes the blend from the current picture, method and
 * transparency. While FLoading is set, control changes made by code start nothing.
 */
#include "InsertImageToolUnit.h"

#include "EffectsGeometry.h"
#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Graphics.Utils.h"
#include "uBitmapResample.h"
#include "uEditorTools.h"
#include "uFileAssociations.h"
#include "uFormatEx.h"
#include "uImageLoading.h"
#include "uInsertImageBlend.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uMessageBoxDB.h"
#include "uPictureConversion.h"
#include "uSelectionFrame.h"
#include "uSettings.h"
#include "uToolPanelLayout.h"

#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace {

const QString Section = QStringLiteral("Editor");
const QString TransparencyKey = QStringLiteral("InsertImageTransparency");

// A null picture stays null, which DoEffect takes as nothing to insert.
QImage To32(const QImage& image) {
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32);
}

// The picture of a file as "Load image" takes it; null when it does not load.
QImage LoadPictureFile(const QString& fileName) {
    QImage loaded;
    try {
        std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromFile(fileName);
        std::shared_ptr<ILoadImageInfo> info;
        if (LoadImageFromPath(*item, -1, QString(),
                              ilfGraphic | ilfICCProfile | ilfPassword | ilfAskUserPassword, info) &&
            info)
            if (std::unique_ptr<TGraphic> graphic = info->ExtractGraphic(); graphic && !graphic->Empty()) {
                // The pixels must be in place first, since the colour profile step works on the
                // loaded picture.
                AssignGraphic(loaded, *graphic);
                info->TryUpdateICCProfile(loaded);
            }
    } catch (const std::exception& e) {
        EventLogFileFailure(fileName, e);
        // The failure may come after the pixels were assigned; resetting to null lets callers test
        // for null alone.
        loaded = QImage();
    }
    return loaded;
}

} // namespace

QRect InsertImagePlacement(const QRect& rect, QSize picture, QSize& fitted) {
    // A drag may end on either side of its start, so the corners are sorted first. The sides are
    // plain differences without QRect's extra pixel: corners (10,20) and (110,70) give 100 by 50.
    const int left = std::min(rect.left(), rect.right()), right = std::max(rect.left(), rect.right());
    const int top = std::min(rect.top(), rect.bottom()), bottom = std::max(rect.top(), rect.bottom());
    const int fw = right - left, fh = bottom - top;
    fitted = QSize();
    // The product is taken in 64 bits so that two large sides cannot overflow to a false zero.
    if (int64_t(fw) * fh == 0 || picture.isEmpty())
        return QRect();
    int w = picture.width(), h = picture.height();
    ProportionalFit(fw, fh, w, h);
    fitted = QSize(w, h);
    const int cx = left + fw / 2, cy = top + fh / 2;
    // Halving and doubling drops the odd pixel: a fitted 75x50 around centre x 50 starts at 13 and
    // is 74 wide. A fitted side of 1 gives 0, an empty rectangle, and DoEffect then draws nothing.
    return QRect(cx - w / 2, cy - h / 2, 2 * (w / 2), 2 * (h / 2));
}

InsertImageToolPanelClass::InsertImageToolPanelClass(QWidget* owner) : TCustomSelectToolClass(owner) {
    SetFreePlacement(true);
    // FPictureFile stays empty for a clipboard picture, which is how ApplyToolProperties later
    // tells that the step has no file to load.
    if (const QClipboard* clipboard = QGuiApplication::clipboard()) {
        const QImage pasted = clipboard->image();
        if (!pasted.isNull())
            FPicture = To32(pasted);
    }
    FLoadButton = new QPushButton(L(QStringLiteral("Load image")), this);
    FLoadButton->setObjectName(QStringLiteral("LoadImageButton"));
    FLoadButton->setGeometry(8, Below(WidthEdit(), 5), 150, 21);
    auto* methodCaption = new QLabel(L(QStringLiteral("Method")) + QLatin1Char(':'), this);
    methodCaption->setGeometry(8, Below(FLoadButton, 5), 160, methodCaption->sizeHint().height());
    FMethod = new QComboBox(this);
    FMethod->setObjectName(QStringLiteral("MethodList"));
    FMethod->setEditable(false);
    // The index in this list goes to BlendInsertImage and into recorded steps, so reordering the
    // entries would change what old steps do.
    for (const char* text : {"Overlay", "Sum", "Dark", "Light", "Luminosity", "Inverse Luminosity",
                             "Change color", "Difference"})
        FMethod->addItem(L(QString::fromLatin1(text)));
    FMethod->setGeometry(8, Below(methodCaption, 5), 150, std::max(20, FMethod->sizeHint().height()));
    FMethod->setCurrentIndex(0);
    FTransparencyCaption = new QLabel(this);
    FTransparencyCaption->setGeometry(8, Below(FMethod, 5), 160, methodCaption->height());
    FTransparency = new QSlider(Qt::Horizontal, this);
    FTransparency->setObjectName(QStringLiteral("TransparencyBar"));
    // The range has to be set before the value: a slider starts with a maximum of 99, and would
    // cut a stored 100 to 99. A stored 0 becomes 1.
    FTransparency->setRange(1, 100);
    FTransparency->setGeometry(8, Below(FTransparencyCaption, 5), 160, 25);
    FTransparency->setValue(AppSettings().ReadInteger(Section, TransparencyKey, 100));
    // The slider is not connected yet, so the caption gets its first text here.
    FTransparencyCaption->setText(
        FormatIntegers(L(QStringLiteral("Transparency [%d]")), {FTransparency->value()}));
    PlaceToolLinks(this, Below(FTransparency, 5));
    connect(FLoadButton, &QPushButton::clicked, this, [this] { LoadImage(); });
    connect(FMethod, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    connect(FTransparency, &QSlider::valueChanged, this, [this] { Changed(); });
    FLoading = false;
}

QString InsertImageToolPanelClass::ToolProperties() {
    // The encoded name is joined, not formatted: it holds "%" followed by digits.
    return QStringLiteral("Method=%1;Transparency=%2;")
               .arg(FMethod->currentIndex())
               .arg(FTransparency->value()) +
           QStringLiteral("ImageFile=") + TextPropertyValue(FPictureFile) + QLatin1Char(';');
}

// Returns an empty string on success, otherwise the reason for the user. The file is checked and
// loaded before a control or member changes, so a failed step leaves the tool as it was.
QString InsertImageToolPanelClass::ApplyToolProperties(const QString& action) {
    const QString fileName = GetTextProperty(action, QStringLiteral("ImageFile"));
    if (fileName.isEmpty())
        return L(QStringLiteral("the inserted picture was not taken from a file, so it was not kept"));
    if (!QFileInfo::exists(fileName))
        return L(QStringLiteral("the picture to insert, \"%s\", is gone"))
            .replace(QStringLiteral("%s"), fileName);
    const QImage loaded = LoadPictureFile(fileName);
    if (loaded.isNull())
        return L(QStringLiteral("the picture to insert, \"%s\", cannot be loaded"))
            .replace(QStringLiteral("%s"), fileName);
    // Both controls emit signals when set; without the flag the editor would rebuild with the new
    // method but the old picture.
    FLoading = true;
    // An index from outside the list is pulled to its nearest end: with eight methods, 12 becomes
    // 7.
    FMethod->setCurrentIndex(
        std::clamp(GetIntProperty(action, QStringLiteral("Method"), 0), 0, FMethod->count() - 1));
    // A step without a transparency keeps the slider's present value.
    FTransparency->setValue(GetIntProperty(action, QStringLiteral("Transparency"), FTransparency->value()));
    FLoading = false;
    FPicture = To32(loaded);
    FPictureFile = fileName;
    return QString();
}

// Picture and file name are replaced together, so a recorded step cannot name the file of an
// earlier picture. Without an editor the picture is just stored.
void InsertImageToolPanelClass::SetPicture(const QImage& picture, const QString& fileName) {
    FPicture = To32(picture);
    FPictureFile = fileName;
    if (Editor())
        Editor()->RecteareImageProc();
}

void InsertImageToolPanelClass::Changed() {
    if (FLoading)
        return;
    FTransparencyCaption->setText(
        FormatIntegers(L(QStringLiteral("Transparency [%d]")), {FTransparency->value()}));
    if (Editor())
        Editor()->RecteareImageProc();
}

bool InsertImageToolPanelClass::LoadImage() {
    DBOpenPictureDialog dialog(this);
    dialog.SetFilter(TFileAssociations::Instance().GetFullFilter());
    dialog.SetDirectory(EditorDialogFolder(Editor() ? Editor()->GetFileName() : QString()));
    if (!dialog.Execute())
        return false;
    const QString fileName = dialog.FileName();
    // Remembered before loading, so the next dialog opens in this folder even when the file turns
    // out to be unreadable.
    RememberEditorDialogFolder(fileName);
    const QImage loaded = LoadPictureFile(fileName);
    if (loaded.isNull()) {
        ShowMessageBoxDB(
            this,
            L(QStringLiteral("Unable to load image from file: %s")).replace(QStringLiteral("%s"), fileName),
            L(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
        return false;
    }
    SetPicture(loaded, fileName);
    return true;
}

// Works in a buffer of the fitted size: the background is stretched into it, the inserted picture
// is scaled to the same size, the two are blended and the result is stretched back. With no usable
// size the bitmap is left unchanged.
void InsertImageToolPanelClass::DoEffect(QImage& bitmap, const QRect& rect, bool final) {
    QSize fitted;
    const QRect place = InsertImagePlacement(rect, FPicture.size(), fitted);
    if (fitted.isEmpty() || bitmap.isNull())
        return;
    const int w = fitted.width(), h = fitted.height();
    // The stretch and blend buffers are 24-bit, so the caller's bitmap is brought to that format
    // too and stays in it.
    if (bitmap.format() != QImage::Format_BGR888)
        bitmap = bitmap.convertToFormat(QImage::Format_BGR888);
    // What lies under the placement, at the picture's size (stretched when a side is odd), and the
    // picture at that size; nothing when either cannot be made.
    QImage target(w, h, QImage::Format_BGR888);
    QImage copy(w, h, QImage::Format_BGR888);
    if (target.isNull() || copy.isNull() || place.isEmpty())
        return;
    // A new QImage holds undefined pixels; the fill makes whatever the stretches do not cover
    // black.
    target.fill(Qt::black);
    copy.fill(Qt::black);
    Zarvik::StretchRectNearest24(0, 0, w, h, place, bitmap, target);
    QImage picture = FPicture.convertToFormat(QImage::Format_BGR888);
    // The live view takes the quick nearest-pixel scaling, the final run a smoother one. Width
    // alone decides between reducing and enlarging because the fit keeps the proportions: 400 to
    // 100 is reduced, 50 to 100 or an equal width is interpolated.
    if (!final)
        Zarvik::StretchRectNearest24(0, 0, w, h, picture.rect(), picture, copy);
    else if (picture.width() > w) // a ratio above 1: reduced
        DoResize(w, h, picture, copy);
    else
        StretchInterpolate(0, 0, w, h, picture.rect(), picture, copy);
    BlendInsertImage(copy, target, FMethod->currentIndex(), FTransparency->value());
    // Here target holds the blend. The placement may be a pixel smaller than the buffer, so a 75
    // wide blend is squeezed into 74 columns.
    Zarvik::StretchRectNearest24(place.x(), place.y(), place.width(), place.height(), target.rect(), target,
                                 bitmap);
}

void InsertImageToolPanelClass::DoBorder(QImage& bitmap, const QRect& rect) {
    DrawSelectionFrame(bitmap, rect);
}

// The method is not stored; a new panel starts with the first one.
void InsertImageToolPanelClass::DoSaveSettings() {
    AppSettings().WriteInteger(Section, TransparencyKey, FTransparency->value());
}

void RegisterInsertImageTool() {
    TEditorToolInfo info;
    info.Kind = ekInsertImage;
    info.ToolID = InsertImageToolID;
    info.Create = [](QWidget* parent) -> TToolsPanelClass* { return new InsertImageToolPanelClass(parent); };
    // Goes with ToolProperties and ApplyToolProperties, which must keep reading what the other
    // writes.
    info.Replayable = true;
    RegisterEditorTool(info);
}
