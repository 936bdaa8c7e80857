/*
 * Keeps two corner points and two size edits in step, in both directions, and applies a subclass's
 * drawing to the rectangle between the corners. Typing moves one corner and asks for a redraw; a
 * setter, or a drag noticed at the next DrawOnView, rewrites the edits. FUpdating and the FShown
 * corners stop the two directions from answering each other. A replay sets the corners from the
 * recorded text and then takes the same MakeImage as Apply.
 */
#include "CustomSelectTool.h"

#include "Zarvik.Controls.WebLink.h"
#include "uEditorTypes.h"
#include "uPixelBudget.h"
#include "uTranslate.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cstdlib>

namespace {

const QString Scope = QStringLiteral("SelectionTool");
constexpr int EditWidth = 60;
// The side taken while the text gives no int, as when the field has just been cleared: the frame
// becomes 10 wide or high at once, and the field shows 10 only when it is left.
constexpr int NotANumberSide = 10;

} // namespace

// The side that was not typed comes in as a signed corner difference, so both are made positive,
// and zero counts as 1. An accepted size also clears the status bar, which removes the message of
// an earlier refusal.
bool TCustomSelectToolClass::AcceptsSize(qint64 width, qint64 height) {
    // The tools work on a picture of the selection's size; one over the budget is never made.
    width = std::max<qint64>(1, std::abs(width));
    height = std::max<qint64>(1, std::abs(height));
    const bool within = WithinPixelBudget(width, height);
    if (Editor())
        Editor()->SetStatusText(within ? QString() : SizeOverBudgetMessage(width, height));
    return within;
}

TCustomSelectToolClass::TCustomSelectToolClass(QWidget* owner) : TToolsPanelClass(owner) {
    FWidthLabel = new QLabel(TranslateText(QStringLiteral("Width"), Scope) + QLatin1Char(':'), this);
    FWidthLabel->move(8, 8);
    FWidthEdit = new QLineEdit(this);
    FWidthEdit->setObjectName(WidthEditName);
    FWidthEdit->setFixedWidth(EditWidth);
    const int editTop = 8 + FWidthLabel->sizeHint().height() + 5;
    FWidthEdit->move(8, editTop);
    FHeightEdit = new QLineEdit(this);
    FHeightEdit->setObjectName(HeightEditName);
    FHeightEdit->setFixedWidth(EditWidth);
    FHeightEdit->move(8 + EditWidth + 5, editTop);
    FHeightLabel = new QLabel(TranslateText(QStringLiteral("Height"), Scope) + QLatin1Char(':'), this);
    FHeightLabel->move(FHeightEdit->x(), 8);
    AcceptDigitsOnly(FWidthEdit);
    AcceptDigitsOnly(FHeightEdit);
    // textChanged fires for setText too, so WriteEdits raises FUpdating to keep its own writes
    // from being taken for typing.
    connect(FWidthEdit, &QLineEdit::textChanged, this, [this] { WidthChanged(); });
    connect(FHeightEdit, &QLineEdit::textChanged, this, [this] { HeightChanged(); });
    // A size refused (over the budget) or left empty: the field shows the rectangle's once left.
    for (QLineEdit* edit : {FWidthEdit, FHeightEdit})
        connect(edit, &QLineEdit::editingFinished, this, [this] { WriteEdits(); });
    // In the constructor L() takes this class's scope, "SelectionTool".
    CreateSaveSettingsLink(this, [this] { DoSaveSettings(); })->move(10, 120);
    CreateApplyLink(this)->move(10, 140);
    CreateCloseLink(this, false)->move(10, 160);
    setMinimumSize(180, 190);
}

void TCustomSelectToolClass::SetFirstPoint(QPoint point) {
    FState.FirstPoint = point;
    WriteEdits();
}

void TCustomSelectToolClass::SetSecondPoint(QPoint point) {
    FState.SecondPoint = point;
    WriteEdits();
}

double TCustomSelectToolClass::GetZoom() const {
    return Editor() ? Editor()->GetZoom() : 1.0;
}

void TCustomSelectToolClass::WriteEdits() {
    const QString width = QString::number(std::abs(FState.FirstPoint.x() - FState.SecondPoint.x()));
    const QString height = QString::number(std::abs(FState.FirstPoint.y() - FState.SecondPoint.y()));
    if (FWidthEdit->text() == width && FHeightEdit->text() == height)
        return;
    FShownFirst = FState.FirstPoint;
    FShownSecond = FState.SecondPoint;
    FUpdating = true;
    FWidthEdit->setText(width);
    FHeightEdit->setText(height);
    FUpdating = false;
}

// The corner with the larger x moves and the other stays. With first x 100 and second x 40, typing
// 30 puts the first at 70; with equal corners the first one moves. A refused size leaves the
// corners alone.
void TCustomSelectToolClass::WidthChanged() {
    if (FUpdating)
        return;
    bool ok = false;
    int value = FWidthEdit->text().toInt(&ok, 10);
    if (!ok)
        value = NotANumberSide;
    if (!AcceptsSize(value, FState.SecondPoint.y() - FState.FirstPoint.y()))
        return;
    if (FState.FirstPoint.x() < FState.SecondPoint.x())
        FState.SecondPoint.setX(FState.FirstPoint.x() + value);
    else
        FState.FirstPoint.setX(FState.SecondPoint.x() + value);
    // Noting the corners here tells DrawOnView that the edits are up to date, so the redraw below
    // does not overwrite a half-typed or empty field.
    FShownFirst = FState.FirstPoint;
    FShownSecond = FState.SecondPoint;
    Redraw();
}

void TCustomSelectToolClass::HeightChanged() {
    if (FUpdating)
        return;
    bool ok = false;
    int value = FHeightEdit->text().toInt(&ok, 10);
    if (!ok)
        value = NotANumberSide;
    if (!AcceptsSize(FState.SecondPoint.x() - FState.FirstPoint.x(), value))
        return;
    if (FState.FirstPoint.y() < FState.SecondPoint.y())
        FState.SecondPoint.setY(FState.FirstPoint.y() + value);
    else
        FState.FirstPoint.setY(FState.SecondPoint.y() + value);
    FShownFirst = FState.FirstPoint;
    FShownSecond = FState.SecondPoint;
    Redraw();
}

// A callback that has been set replaces the editor's redraw; the two are not both run.
void TCustomSelectToolClass::Redraw() {
    if (FRedraw)
        FRedraw();
    else if (Editor())
        Editor()->RecteareImageProc();
}

QRect TCustomSelectToolClass::ApplyRect(QPoint first, QPoint second, QSize size, bool freePlacement) {
    const QRect drawn = NormalizeRect(first, second);
    if (freePlacement)
        return drawn;
    // Corners (-5, 0) and (900, 300) on a picture of 800 x 600 give left 1, top 1, right 800 and
    // bottom 300.
    return QRect(QPoint(std::max(1, drawn.left()), std::max(1, drawn.top())),
                 QPoint(std::min(drawn.right(), size.width()), std::min(drawn.bottom(), size.height())));
}

void TCustomSelectToolClass::MakeImage() {
    BeforeApply();
    // From here on DrawOnView draws neither preview nor border.
    FBusy = true;
    // convertToFormat can return the same shared picture when the format already matches; the copy
    // gives DoEffect pixels of its own.
    QImage copy = Image().convertToFormat(QImage::Format_BGR888).copy();
    const QRect rect = ApplyRect(FState.FirstPoint, FState.SecondPoint, copy.size(), FFreePlacement);
    DoEffect(copy, rect, true);
    ApplyImage(copy);
}

// Records the corners as they stand, not the rectangle cut to the picture: a replay cuts them
// again, to the size of the picture it then has.
QString TCustomSelectToolClass::GetProperties() {
    return QStringLiteral("FirstX=%1;FirstY=%2;SecondX=%3;SecondY=%4;")
               .arg(FState.FirstPoint.x())
               .arg(FState.FirstPoint.y())
               .arg(FState.SecondPoint.x())
               .arg(FState.SecondPoint.y()) +
           ToolProperties();
}

// Only FirstX decides whether the step has a rectangle; another missing coordinate is read as 0.
// The tool's settings are tried before the corners are set, so refused settings leave the
// rectangle as it was. onDone is called after a failure as well.
void TCustomSelectToolClass::ExecuteProperties(const QString& action, TNotifyEvent onDone) {
    if (GetProperty(action, QStringLiteral("FirstX")).isEmpty()) {
        SetReplayFailure(TranslateText(QStringLiteral("the step was recorded without its rectangle"), Scope));
    } else if (const QString why = ApplyToolProperties(action); !why.isEmpty()) {
        SetReplayFailure(why);
    } else {
        const auto corner = [&](const char* x, const char* y) {
            return QPoint(GetIntProperty(action, QString::fromLatin1(x), 0),
                          GetIntProperty(action, QString::fromLatin1(y), 0));
        };
        FState.FirstPoint = corner("FirstX", "FirstY");
        FState.SecondPoint = corner("SecondX", "SecondY");
        MakeImage();
    }
    if (onDone)
        onDone(this);
}

// Draws at the corners passed in, while the edits go by those in FState. The edits are brought up
// to date even when busy, and the border comes after the effect so that it lies on top.
void TCustomSelectToolClass::DrawOnView(QImage& view, QPoint first, QPoint second) {
    // The editor moved the corners itself: the edits follow.
    if (FState.FirstPoint != FShownFirst || FState.SecondPoint != FShownSecond)
        WriteEdits();
    if (FBusy)
        return;
    const QRect rect = NormalizeRect(first, second);
    DoEffect(view, rect, false);
    DoBorder(view, rect);
}
