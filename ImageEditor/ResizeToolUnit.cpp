/*
 * Lets the user choose a new size and a method, and shows the resized picture as a preview. Choice
 * reads the controls into one value, StartComputation checks it and either starts a
 * TResizeToolThread or calls Refuse with a reason. Settings and recorded steps use the same keys,
 * so the constructor, SaveSettings, GetProperties and ExecuteProperties have to agree on them.
 * FSuppress holds back computations while code fills the controls, and a replayed step must end in
 * FinishReplay even when it is refused.
 */
#include "ResizeToolUnit.h"

#include "Zarvik.Controls.WebLink.h"
#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uEditorAlpha.h"
#include "uEditorTools.h"
#include "uEditorTypes.h"
#include "uIconUtils.h"
#include "uLogger.h"
#include "uMath.h"
#include "uPixelBudget.h"
#include "uSettings.h"
#include "uStretch.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <algorithm>

namespace {

const QString Section = QStringLiteral("Editor");
// These names serve both as settings keys and as property names in recorded steps; renaming one
// would cut off values already stored.
const QString PercentKey = QStringLiteral("PercentValue");
const QString CustomWidthKey = QStringLiteral("CustomWidth");
const QString CustomHeightKey = QStringLiteral("CustomHeight");
const QString To100Key = QStringLiteral("ResizeTo100x100");
const QString To200Key = QStringLiteral("ResizeTo200x200");
const QString To600Key = QStringLiteral("ResizeTo600x800");
const QString CustomKey = QStringLiteral("ResizeToCustom");
const QString AspectKey = QStringLiteral("SaveProportions");
const QString PercentModeKey = QStringLiteral("ResizeToPercent");
const QString MethodKey = QStringLiteral("ResizeMethod");
constexpr int DefaultSide = 100;
const int ScaleItems[] = {500, 200, 95, 75, 66, 50, 33, 25, 15, 10, 5};
// These fill indexes 0 to 2 of the method list, and the resampling filters follow from 3.
// ResizeRoutineForMethod and the "method - 3" below depend on there being three.
const char* const MethodItems[] = {"Smooth resizing", "Base resizing", "Resizing with sharpness"};

// The fallback also covers an empty text and a number too large for an int.
int NumberOr(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : fallback;
}

QString BoolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Gives the factor for a typed percentage: "50", "50%" and " 50 % " give 0.5, and "12.5" gives
// 0.125. An empty text means unchanged size, 1.0. Texts such as "-50", "5e1", a lone "%" or seven
// digits before the point give nullopt, so the caller can refuse them.
std::optional<double> ResizeScaleFactor(const QString& text) {
    QString number = text.trimmed();
    if (number.isEmpty())
        return 1.0;
    if (number.endsWith(QLatin1Char('%')))
        number = number.chopped(1).trimmed();
    // Digits and one decimal point only: no sign, exponent or letters for the locale to read.
    static const QRegularExpression percent(QStringLiteral("^\\d{1,6}(\\.\\d*)?$"));
    if (!percent.match(number).hasMatch())
        return std::nullopt;
    // The C locale reads the point as decimal separator whatever the user's regional settings are.
    return QLocale::c().toDouble(number) / 100.0;
}

QSize ResizeTargetSize(const TResizeChoice& choice, QSize picture) {
    int width = 1, height = 1;
    switch (choice.Mode) {
    case TResizeChoice::To100:
        width = height = 100;
        break;
    case TResizeChoice::To200:
        width = height = 200;
        break;
    case TResizeChoice::To600x800:
        // As its caption says: 600 wide, 800 high.
        width = 600;
        height = 800;
        break;
    case TResizeChoice::Custom:
        width = choice.CustomWidth;
        height = choice.CustomHeight;
        break;
    case TResizeChoice::Percent:
        // A factor of 0.25 on 1001 pixels gives 250.25, rounded to 250.
        width = RoundToInt(choice.Factor * picture.width());
        height = RoundToInt(choice.Factor * picture.height());
        break;
    case TResizeChoice::None:
        break;
    }
    // Applies to the fixed sizes, the custom size and the scale alike: the chosen size acts as the
    // frame, and w and h go in as the picture's size and come back as the new one.
    if (choice.KeepAspect) {
        int w = picture.width(), h = picture.height();
        ProportionalSizeA(width, height, w, h);
        width = w;
        height = h;
    }
    // A side of 0 would make an empty picture.
    return QSize(std::max(1, width), std::max(1, height));
}

// Maps an index of the method list to its plain routine. The empty function returned for other
// indexes is the sign by which ResizeWithMethod turns to the filters.
TResizeRoutine ResizeRoutineForMethod(int method) {
    switch (method) {
    case 0:
        return [](int w, int h, QImage& s, QImage& d, const TResizeProgress& p) {
            StretchBilinear(w, h, s, d, p);
        };
    case 1:
        return
            [](int w, int h, QImage& s, QImage& d, const TResizeProgress& p) { BaseResize(w, h, s, d, p); };
    case 2:
        return
            [](int w, int h, QImage& s, QImage& d, const TResizeProgress& p) { SharpResize(w, h, s, d, p); };
    default:
        return {};
    }
}

TResizeToolPanelClass::TResizeToolPanelClass(QWidget* owner) : TPreviewToolPanelClass(owner) {
    // Held until the end of the constructor, so filling the controls cannot start a computation.
    FSuppress = true;
    auto* frame = new QGroupBox(L(QStringLiteral("Change size")), this);
    frame->setGeometry(3, 3, 180, 270);
    FModes = new QButtonGroup(this);
    int top = 20;
    // Places a button under the previous one and moves top on, so the calls must come in display
    // order. The mode becomes the button's id, which Choice casts back; it must not be negative,
    // as Choice reads a negative id as no mode.
    auto radio = [&](const QString& text, TResizeChoice::TMode mode) {
        auto* button = new QRadioButton(text, frame);
        button->setFixedWidth(170);
        button->move(8, top);
        top += button->sizeHint().height() + 2;
        FModes->addButton(button, mode);
        return button;
    };
    radio(L(QStringLiteral("Convert to 100x100")), TResizeChoice::To100);
    radio(L(QStringLiteral("Convert to 200x200")), TResizeChoice::To200);
    radio(L(QStringLiteral("Convert to 600x800")), TResizeChoice::To600x800);
    radio(L(QStringLiteral("Custom size")) + QLatin1Char(':'), TResizeChoice::Custom);
    auto* widthLabel = new QLabel(L(QStringLiteral("Width")) + QLatin1Char(':'), frame);
    widthLabel->move(8, top);
    auto* heightLabel = new QLabel(L(QStringLiteral("Height")) + QLatin1Char(':'), frame);
    heightLabel->move(85, top);
    top += widthLabel->sizeHint().height() + 2;
    FCustomWidth = new QLineEdit(frame);
    FCustomWidth->setObjectName(CustomWidthName);
    FCustomWidth->setFixedWidth(50);
    FCustomWidth->move(8, top);
    FCustomHeight = new QLineEdit(frame);
    FCustomHeight->setObjectName(CustomHeightName);
    FCustomHeight->setFixedWidth(50);
    FCustomHeight->move(85, top);
    for (QLineEdit* edit : {FCustomWidth, FCustomHeight})
        AcceptDigitsOnly(edit);
    top += FCustomWidth->sizeHint().height() + 4;
    FAspect = new QCheckBox(L(QStringLiteral("Save aspect ratio")), frame);
    FAspect->setObjectName(AspectName);
    FAspect->setFixedWidth(150);
    FAspect->move(8, top);
    top += FAspect->sizeHint().height() + 4;
    radio(L(QStringLiteral("Scale")), TResizeChoice::Percent);
    FScale = new QComboBox(frame);
    FScale->setObjectName(ScaleBoxName);
    FScale->setEditable(true);
    FScale->setFixedWidth(170);
    // Completing "50" to "500%" would resize to ten times what was typed.
    FScale->setCompleter(nullptr);
    // Otherwise Enter would add the typed text to the list of scales.
    FScale->setInsertPolicy(QComboBox::NoInsert);
    // Text that is no percentage stays as typed and is refused with the reason, not filtered down to
    // the digits in it.
    for (int percent : ScaleItems)
        FScale->addItem(QString::number(percent) + QLatin1Char('%'));
    FScale->move(8, top);
    top += FScale->sizeHint().height() + 4;
    auto* methodLabel = new QLabel(L(QStringLiteral("Method")) + QLatin1Char(':'), frame);
    methodLabel->move(8, top);
    top += methodLabel->sizeHint().height() + 2;
    FMethod = new QComboBox(frame);
    FMethod->setObjectName(MethodListName);
    FMethod->setFixedWidth(170);
    for (const char* item : MethodItems)
        FMethod->addItem(L(QString::fromLatin1(item)));
    // Keeps the order of ResampleFilters, since the list index minus 3 is used to look the filter
    // up again.
    for (const TResampleFilter& filter : ResampleFilters())
        FMethod->addItem(L(filter.Name));
    FMethod->move(8, top);

    FSizeWarning = new QLabel(this);
    FSizeWarning->setObjectName(SizeWarningName);
    FSizeWarning->setWordWrap(true);
    FSizeWarning->setFixedWidth(176);
    FSizeWarning->setStyleSheet(QStringLiteral("color: #e05050;"));
    // Starts just below the frame, which ends at 3 + 270, and overlaps the links' first position;
    // ShowSizeWarning moves them down before the text is seen.
    FSizeWarning->move(5, 3 + 270 + 4);
    FSizeWarning->hide();

    // ShowSizeWarning repeats this start and the gap of 5, with the links in the same order;
    // change both places together.
    int linksTop = 3 + 270 + 10;
    Zarvik::TWebLink* save = CreateSaveSettingsLink(this, [this] { SaveSettings(); });
    save->move(10, linksTop);
    linksTop += save->height() + 5;
    Zarvik::TWebLink* apply = CreateApplyLink(this);
    apply->move(10, linksTop);
    linksTop += apply->height() + 5;
    Zarvik::TWebLink* close = CreateCloseLink(this, true);
    close->move(10, linksTop);
    setMinimumSize(186, linksTop + close->height() + 5);

    TAppSettings& settings = AppSettings();
    FScale->setEditText(QString::number(settings.ReadInteger(Section, PercentKey, 100)) + QLatin1Char('%'));
    FCustomWidth->setText(QString::number(settings.ReadInteger(Section, CustomWidthKey, DefaultSide)));
    FCustomHeight->setText(QString::number(settings.ReadInteger(Section, CustomHeightKey, DefaultSide)));
    // One flag is stored for each mode. With nothing stored, 600x800 is the one that is on.
    const struct {
        const QString& Key;
        bool Default;
        TResizeChoice::TMode Mode;
    } modes[] = {{To100Key, false, TResizeChoice::To100},
                 {To200Key, false, TResizeChoice::To200},
                 {To600Key, true, TResizeChoice::To600x800},
                 {CustomKey, false, TResizeChoice::Custom},
                 {PercentModeKey, false, TResizeChoice::Percent}};
    // Clears the group first, so that if the settings hold no true flag no button is checked. If
    // several are true, the last in the table wins, because the group is exclusive.
    SetMode(TResizeChoice::None);
    for (const auto& m : modes)
        if (settings.ReadBool(Section, m.Key, m.Default))
            SetMode(m.Mode);
    FAspect->setChecked(settings.ReadBool(Section, AspectKey, true));
    const int method = settings.ReadInteger(Section, MethodKey, 0);
    // The stored index may lie outside the present list; the first method is then taken.
    FMethod->setCurrentIndex(method >= 0 && method < FMethod->count() ? method : 0);

    // Emitted for clicks but not for setChecked, so SetMode does not start a computation by
    // itself.
    connect(FModes, &QButtonGroup::idClicked, this, [this] { StartComputation(); });
    connect(FAspect, &QCheckBox::toggled, this, [this] { StartComputation(); });
    connect(FMethod, &QComboBox::currentIndexChanged, this, [this] { StartComputation(); });
    // Picking an entry also selects the scale mode; editing the text recomputes with whichever
    // mode is checked.
    connect(FScale, &QComboBox::activated, this, [this] {
        SetMode(TResizeChoice::Percent);
        StartComputation();
    });
    connect(FScale, &QComboBox::editTextChanged, this, [this] { StartComputation(); });
    // textEdited reports typing but not setText, so filling in the other field below does not come
    // back here and alter the one being typed in.
    for (QLineEdit* edit : {FCustomWidth, FCustomHeight})
        connect(edit, &QLineEdit::textEdited, this, [this, edit] {
            SetMode(TResizeChoice::Custom);
            // With the aspect ratio kept the other side follows the typed one: the fields show the size
            // the picture gets. A side set to 0 stays, and the size is refused for it.
            const QSize picture = Image().size();
            const bool width = edit == FCustomWidth;
            QLineEdit* other = width ? FCustomHeight : FCustomWidth;
            // An emptied field counts as 0, which leaves the other side alone while the user is
            // between two numbers.
            const int typed = NumberOr(edit->text(), 0);
            if (FAspect->isChecked() && typed > 0 && NumberOr(other->text(), 0) > 0 && !picture.isEmpty()) {
                // For an 800x600 picture a typed width of 400 gives a height of 300. The product
                // is taken in double, so it neither overflows nor loses the fraction before
                // rounding.
                const double side = width ? double(typed) * picture.height() / picture.width()
                                          : double(typed) * picture.width() / picture.height();
                // For a very flat picture the side may round to 0: 800x2 at width 100 gives 0.25,
                // shown as 1.
                other->setText(QString::number(std::max(1, RoundToInt(side))));
            }
            StartComputation();
        });
    FSuppress = false;
}

// Checks the button of the mode, or none.
void TResizeToolPanelClass::SetMode(TResizeChoice::TMode mode) {
    if (mode == TResizeChoice::None) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for the loop and then restored.
        FModes->setExclusive(false);
        for (QAbstractButton* button : FModes->buttons())
            button->setChecked(false);
        FModes->setExclusive(true);
        return;
    }
    if (QAbstractButton* button = FModes->button(mode))
        button->setChecked(true);
}

TResizeChoice TResizeToolPanelClass::Choice() const {
    TResizeChoice choice;
    const int id = FModes->checkedId();
    choice.Mode = id < 0 ? TResizeChoice::None : TResizeChoice::TMode(id);
    // An empty field counts as 100, while a typed 0 stays 0 and is refused by StartComputation.
    choice.CustomWidth = NumberOr(FCustomWidth->text(), DefaultSide);
    choice.CustomHeight = NumberOr(FCustomHeight->text(), DefaultSide);
    const std::optional<double> factor = ResizeScaleFactor(FScale->currentText());
    // An unreadable scale becomes 1.0, with FactorRead false to tell it from a real 100%.
    // StartComputation looks at that flag; the saved values take the 1.0.
    choice.Factor = factor.value_or(1.0);
    choice.FactorRead = factor.has_value();
    choice.KeepAspect = FAspect->isChecked();
    return choice;
}

// Writes the choice as "name=value;" pairs, the form ExecuteProperties reads. At most one mode is
// true, since the five flags come from one value.
QString TResizeToolPanelClass::GetProperties() {
    const TResizeChoice c = Choice();
    QString result;
    const auto pair = [&result](const QString& name, const QString& value) {
        result += name + QLatin1Char('=') + value + QLatin1Char(';');
    };
    pair(To100Key, BoolText(c.Mode == TResizeChoice::To100));
    pair(To200Key, BoolText(c.Mode == TResizeChoice::To200));
    pair(To600Key, BoolText(c.Mode == TResizeChoice::To600x800));
    pair(CustomKey, BoolText(c.Mode == TResizeChoice::Custom));
    pair(AspectKey, BoolText(c.KeepAspect));
    pair(PercentModeKey, BoolText(c.Mode == TResizeChoice::Percent));
    pair(MethodKey, QString::number(FMethod->currentIndex()));
    pair(CustomWidthKey, QString::number(c.CustomWidth));
    pair(CustomHeightKey, QString::number(c.CustomHeight));
    pair(PercentKey, QString::number(RoundToInt(c.Factor * 100)));
    return result;
}

// The false flags are written too: an old true one left in the settings could win over the new
// choice when the next panel opens.
void TResizeToolPanelClass::SaveSettings() {
    const TResizeChoice c = Choice();
    TAppSettings& settings = AppSettings();
    settings.WriteBool(Section, To100Key, c.Mode == TResizeChoice::To100);
    settings.WriteBool(Section, To200Key, c.Mode == TResizeChoice::To200);
    settings.WriteBool(Section, To600Key, c.Mode == TResizeChoice::To600x800);
    settings.WriteBool(Section, CustomKey, c.Mode == TResizeChoice::Custom);
    settings.WriteBool(Section, AspectKey, c.KeepAspect);
    settings.WriteBool(Section, PercentModeKey, c.Mode == TResizeChoice::Percent);
    settings.WriteInteger(Section, MethodKey, FMethod->currentIndex());
    settings.WriteInteger(Section, CustomWidthKey, c.CustomWidth);
    settings.WriteInteger(Section, CustomHeightKey, c.CustomHeight);
    settings.WriteInteger(Section, PercentKey, RoundToInt(c.Factor * 100));
}

void TResizeToolPanelClass::ExecuteProperties(const QString& action, TNotifyEvent onDone) {
    // Must come first: StartComputation may finish or refuse the step at once, and by then the
    // replay and its callback have to be in place.
    BeginReplay(std::move(onDone));
    // Filling the controls fires their signals; without this, computations would start from
    // half-filled controls.
    FSuppress = true;
    SetMode(TResizeChoice::None);
    const struct {
        const QString& Key;
        TResizeChoice::TMode Mode;
    } modes[] = {{To100Key, TResizeChoice::To100},
                 {To200Key, TResizeChoice::To200},
                 {To600Key, TResizeChoice::To600x800},
                 {CustomKey, TResizeChoice::Custom},
                 {PercentModeKey, TResizeChoice::Percent}};
    // Missing flags count as false here, with no default mode as in the constructor, so a step is
    // not given a size it did not record.
    for (const auto& m : modes)
        if (GetBoolProperty(action, m.Key, false))
            SetMode(m.Mode);
    FAspect->setChecked(GetBoolProperty(action, AspectKey, false));
    const int method = GetIntProperty(action, MethodKey, 0);
    FMethod->setCurrentIndex(method >= 0 && method < FMethod->count() ? method : 0);
    FCustomWidth->setText(QString::number(GetIntProperty(action, CustomWidthKey, DefaultSide)));
    FCustomHeight->setText(QString::number(GetIntProperty(action, CustomHeightKey, DefaultSide)));
    // The number is recorded without a percent sign, which ResizeScaleFactor accepts.
    FScale->setEditText(GetProperty(action, PercentKey));
    FSuppress = false;
    StartComputation();
}

// Checks the choice step by step and starts the worker, or refuses with a reason. Each exit must
// finish a running replay: directly here when there is no picture, through Refuse otherwise, or
// after the worker delivers.
void TResizeToolPanelClass::StartComputation() {
    if (FSuppress)
        return;
    const QImage& picture = Image();
    if (picture.isNull() || !Editor()) {
        // A replayed step without a picture is done at once.
        if (IsReplay())
            FinishReplay();
        return;
    }
    const TResizeChoice choice = Choice();
    if (choice.Mode == TResizeChoice::Percent && !choice.FactorRead) {
        Refuse(L(QStringLiteral("The scale is a number of percent, such as 50.")));
        return;
    }
    // A side of 0 (typed, or a scale that rounds to nothing) is no size for a picture: refused, not
    // turned into one pixel.
    const bool tooSmall =
        (choice.Mode == TResizeChoice::Custom && (choice.CustomWidth <= 0 || choice.CustomHeight <= 0)) ||
        (choice.Mode == TResizeChoice::Percent && (RoundToInt(choice.Factor * picture.width()) <= 0 ||
                                                   RoundToInt(choice.Factor * picture.height()) <= 0));
    // Tested on the raw sides, because ResizeTargetSize lifts a 0 to 1 and would hide it. A scale
    // of 1% on a side of 40 gives 0.4, rounds to 0 and is refused.
    if (tooSmall) {
        Refuse(L(QStringLiteral("The width and the height must be at least 1 pixel.")));
        return;
    }
    const QSize target = ResizeTargetSize(choice, picture.size());
    // Tested on the final size, after the aspect ratio has been applied, and before memory is
    // taken for the result.
    if (!WithinPixelBudget(target.width(), target.height())) {
        Refuse(SizeOverBudgetMessage(target.width(), target.height()));
        return;
    }
    // The size is accepted, so a message from an earlier refusal goes away.
    ShowSizeWarning(QString());
    const int method = FMethod->currentIndex();
    // Shared, not copied: the worker only reads it, and whoever writes to the picture detaches first.
    QImage source = picture;
    // The new number makes requests still running stale, so quick changes of the controls end with
    // the latest result.
    const int request = NewPreviewRequest();
    // Filters start at list index 3, so index 5 asks for filter 2. For the plain methods the
    // difference is negative and becomes 0, which is not used because a routine is given.
    Editor()->StartWorker(
        CreateSuspendedThread<TResizeToolThread>(this, Editor(), request, target, std::move(source),
                                                 ResizeRoutineForMethod(method), std::max(0, method - 3)));
}

// Sends the transparency through the same method as the colours, to the size the result really
// has, so that the two match at the edges. The method list must still show the method that made
// the result.
QImage TResizeToolPanelClass::AlphaAfter(const QImage& alpha, const QImage& result) {
    const int method = FMethod->currentIndex();
    // Leaves the stop flag alone, so the resize runs to its end.
    const TResizeProgress quiet = [](int, bool&) {};
    // Taken by value because ResizeWithMethod may convert its source in place.
    return MovedAlpha(alpha, [&](QImage grey) {
        return ResizeWithMethod(grey, result.size(), ResizeRoutineForMethod(method), std::max(0, method - 3),
                                quiet);
    });
}

void TResizeToolPanelClass::Refuse(const QString& message) {
    // No worker for it, and no older one may still deliver: Apply keeps the picture as it is.
    NewRequest();
    ForgetPreview();
    CancelTempImage(true);
    // A replay has nobody to read the warning: the reason goes to the log, and the step is
    // finished so the replay can go on with the picture unchanged.
    if (IsReplay()) {
        EventLog(QStringLiteral("Editor: replay skips a resize: ") + message);
        FinishReplay();
        return;
    }
    ShowSizeWarning(message);
}

// Shows the message under the frame, or hides it when the text is empty, and lays out the links to
// suit. A message 30 pixels high shifts them by 34, so the first link moves from 283 to 317.
void TResizeToolPanelClass::ShowSizeWarning(const QString& message) {
    FSizeWarning->setText(message);
    FSizeWarning->setVisible(!message.isEmpty());
    // The links move below the message while it shows.
    const int shift = message.isEmpty() ? 0 : FSizeWarning->sizeHint().height() + 4;
    int top = 3 + 270 + 10 + shift;
    // Looked up by name among direct children, in display order; a link that is not found takes no
    // room.
    for (const QString& name : {SaveSettingsLinkName, ApplyLinkName, CloseLinkName})
        if (auto* link = findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)) {
            link->move(link->x(), top);
            top += link->height() + 5;
        }
    // Grows and shrinks with the message, so the last link keeps its place inside the panel.
    setMinimumHeight(top);
}

void RegisterResizeTool() {
    TEditorToolInfo info;
    info.Kind = ekResize;
    info.ToolID = TResizeToolPanelClass::ToolID;
    info.Icon = LoadIconFromResourceEx(QStringLiteral("RESIZE"), 16);
    info.Create = [](QWidget* parent) -> TToolsPanelClass* { return new TResizeToolPanelClass(parent); };
    // Replays go through ExecuteProperties with the text GetProperties wrote.
    info.Replayable = true;
    RegisterEditorTool(info);
}
