/*
 * Carries a tool's work from its computation to the editor's picture and history. A worker thread
 * hands its image over on the GUI thread through Deliver; DeliverResult compares the request
 * number and keeps the image as the preview, and MakeImage later records it with the tool's action
 * string and closes the panel. A replayed step takes the same path, but is applied as soon as the
 * result arrives and ends with its completion callback. The property functions write and read the
 * text of such steps, and two functions at the end choose the folder for file dialogs.
 */
#include "ToolsUnit.h"

#include "ImageHistoryUnit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uEditorAlpha.h"
#include "uEditorManager.h"
#include "uEditorTypes.h"
#include "uSpecialFolders.h"
#include "uTranslate.h"

#include <QDir>
#include <QFileInfo>

#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QUrl>

#include <atomic>
#include <utility>

TToolsPanelClass::TToolsPanelClass(QWidget* owner) : QWidget(owner) {}

// GetName is pure virtual in this class, so L must not be called before the derived class's own
// constructor runs.
QString TToolsPanelClass::L(const QString& text) const {
    return TranslateText(text, GetName());
}

// The tools' IDs already carry braces, so the ID stands in double braces in the result.
QString TToolsPanelClass::ActionString() {
    return QStringLiteral("{") + GetID() + QStringLiteral("}[") + GetProperties() + QStringLiteral("]");
}

// With "[Width=10;Height=20;]" and the name "Height", the part searched is "[Width=10;Height=20;"
// and the result is "20". An empty list "[]" has no ";]" and gives an empty string.
QString TToolsPanelClass::GetProperty(const QString& action, const QString& name) {
    const qsizetype p = action.indexOf(QLatin1Char('['));
    if (p < 0)
        return QString();
    const qsizetype q = action.indexOf(QStringLiteral(";]"), p);
    if (q < 0)
        return QString();
    // From the "[" to the ";" of ";]", both included.
    const QString part = action.mid(p, q - p + 1);
    const QString key = name + QLatin1Char('=');
    const qsizetype k = part.indexOf(key);
    if (k < 0)
        return QString();
    const qsizetype start = k + key.size();
    // This search always succeeds, because the part ends with a ";" that lies after the key.
    const qsizetype end = part.indexOf(QLatin1Char(';'), start);
    return part.mid(start, end - start);
}

// The whole value must be a number that fits an int: "12px" and an overflowing number both give
// the default.
int TToolsPanelClass::GetIntProperty(const QString& action, const QString& name, int defaultValue) {
    bool ok = false;
    const int value = GetProperty(action, name).toInt(&ok, 10);
    return ok ? value : defaultValue;
}

// The default covers only an empty or absent value; one such as "1" or "yes" counts as false.
bool TToolsPanelClass::GetBoolProperty(const QString& action, const QString& name, bool defaultValue) {
    const QString value = GetProperty(action, name);
    if (value.isEmpty())
        return defaultValue;
    return value.toUpper() == QStringLiteral("TRUE");
}

QString TToolsPanelClass::TextPropertyValue(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString TToolsPanelClass::GetTextProperty(const QString& action, const QString& name) {
    return QUrl::fromPercentEncoding(GetProperty(action, name).toLatin1());
}

// The step is recorded before the panel closes, since the action string is built from the panel's
// current settings.
void TToolsPanelClass::ApplyImage(const QImage& image) {
    RecordImage(image);
    ClosePanel();
}

void TToolsPanelClass::RecordImage(const QImage& image) {
    QImage step = image;
    // When the editor's picture has a transparency plane, the result is reduced to its plain
    // colours and given the plane that AlphaAfter returns. History and editor then receive the
    // same image.
    if (FEditor && !image.isNull())
        if (const QImage& alpha = FEditor->CurrentAlpha(); !alpha.isNull())
            step = WithAlpha(image.convertToFormat(QImage::Format_BGR888), AlphaAfter(alpha, image));
    if (FImageHistory)
        FImageHistory->Add(step, ActionString());
    SetImagePointer(step);
}

QImage TToolsPanelClass::AlphaAfter(const QImage& alpha, const QImage& result) {
    return alpha.size() == result.size() ? alpha : QImage();
}

void TToolsPanelClass::CancelAndClose() {
    CancelTempImage(true);
    ClosePanel();
}

namespace {

// The object name matters beyond looks: a derived panel finds its shared links through it.
Zarvik::TWebLink* ToolLink(QWidget* parent, const QString& name, const QString& text, const QString& icon) {
    auto* link = new Zarvik::TWebLink(parent);
    link->setObjectName(name);
    link->SetText(text);
    link->LoadFromResource(icon);
    link->ForceRefresh();
    return link;
}

} // namespace

Zarvik::TWebLink* TToolsPanelClass::CreateApplyLink(QWidget* parent) {
    Zarvik::TWebLink* link =
        ToolLink(parent, ApplyLinkName, L(QStringLiteral("Apply")), QStringLiteral("DOIT"));
    // With the panel as context the connection ends when the panel is destroyed. MakeImage is
    // virtual, so the link runs the tool's own version.
    connect(link, &Zarvik::TWebLink::OnClick, this, [this] { MakeImage(); });
    return link;
}

Zarvik::TWebLink* TToolsPanelClass::CreateCloseLink(QWidget* parent, bool withPreview) {
    Zarvik::TWebLink* link =
        ToolLink(parent, CloseLinkName, L(QStringLiteral("Close tool")), QStringLiteral("CANCELACTION"));
    connect(link, &Zarvik::TWebLink::OnClick, this, [this, withPreview] {
        if (withPreview)
            CancelAndClose();
        else
            ClosePanel();
    });
    return link;
}

Zarvik::TWebLink* TToolsPanelClass::CreateSaveSettingsLink(QWidget* parent, std::function<void()> save) {
    Zarvik::TWebLink* link = ToolLink(parent, SaveSettingsLinkName, L(QStringLiteral("Save settings")),
                                      QStringLiteral("SAVETOFILE"));
    connect(link, &Zarvik::TWebLink::OnClick, this, [save = std::move(save)] {
        if (save)
            save();
    });
    return link;
}

void TToolsPanelClass::SetImagePointer(const QImage& image) {
    if (FSetImagePointer)
        FSetImagePointer(image);
}

void TToolsPanelClass::SetTempImage(const QImage& image) {
    if (FSetTempImage)
        FSetTempImage(image);
}

void TToolsPanelClass::CancelTempImage(bool freeCurrent) {
    if (FCancelTempImage)
        FCancelTempImage(freeCurrent);
}

void TToolsPanelClass::CallOnClosePanel() {
    if (FOnClosePanel)
        FOnClosePanel(this);
}

// One counter serves all panels. It starts handing out at 1, so the 0 of a panel that has not
// computed yet matches no request.
int TToolsPanelClass::NewRequest() {
    static std::atomic<int> last{0};
    FRequest = ++last;
    return FRequest;
}

// The order of the tests matters: the editor may be gone, so it is looked up in the manager's list
// before it is dereferenced.
bool IsCurrentToolRequest(TImageEditorForm* editor, const TToolsPanelClass* panel, int request) {
    if (!editor || !panel || !EditorsManager().IsEditor(editor))
        return false;
    if (editor->OpenTool() != panel)
        return false;
    return panel->CurrentRequest() == request;
}

void TPreviewToolPanelClass::MakeImage() {
    // The preview shown is of the settings before the last change: what is applied is what the
    // controls say, once it is computed.
    if (FAwaited && !FReplay) {
        FApplyWhenDone = true;
        return;
    }
    // Without a preview there is nothing to record, and Apply simply closes the tool.
    if (FPreview.isNull()) {
        ClosePanel();
        return;
    }
    // The member is emptied before the image is applied, so a repeated call finds no preview and
    // cannot record the step twice.
    const QImage preview = FPreview;
    FPreview = QImage();
    ApplyImage(preview);
}

void TPreviewToolPanelClass::DeliverResult(const QImage& result, int request) {
    if (request != CurrentRequest())
        return;
    // Both flags are cleared before MakeImage runs below. With FAwaited still set, an Apply that
    // had waited for this result would only be postponed again.
    FAwaited = false;
    const bool apply = std::exchange(FApplyWhenDone, false);
    if (!result.isNull()) {
        FPreview = result;
        SetTempImage(result);
        if (FReplay || apply)
            MakeImage();
    } else if (FReplay) {
        SetReplayFailure(L(QStringLiteral("the tool could not compute its result")));
    } else if (apply) {
        // Nothing computed for what the controls say: the older preview is not applied in its place.
        FPreview = QImage();
        MakeImage();
    }
    if (FReplay)
        FinishReplay();
}

void TPreviewToolPanelClass::BeginReplay(TNotifyEvent onDone) {
    FReplay = true;
    FOnDone = std::move(onDone);
}

// The callback is moved to a local and the replay state reset before the call, because the
// callback may free this panel. Nothing may follow it.
void TPreviewToolPanelClass::FinishReplay() {
    FReplay = false;
    TNotifyEvent done = std::move(FOnDone);
    FOnDone = nullptr;
    if (done)
        done(this);
}

TToolWorkerThread::TToolWorkerThread(TPreviewToolPanelClass* panel, TImageEditorForm* editor, int request)
    : TDBThread(editor), FPanel(panel), FEditor(editor), FRequest(request) {}

bool TToolWorkerThread::PanelIsOpen() const {
    return EditorsManager().IsEditor(FEditor) && FEditor->OpenTool() == FPanel;
}

// The answer starts as false and is written through a reference to a local, so the bridge call
// must have finished before this returns.
bool TToolWorkerThread::IsCurrent() {
    bool current = false;
    SynchronizeEx([&] { current = IsCurrentToolRequest(FEditor, FPanel, FRequest); });
    return current;
}

// The returned function keeps a pointer to this worker and must not outlive it.
TResizeProgress TToolWorkerThread::Progress() {
    return [this](int value, bool& stop) {
        // Routines report every 50 rows, each time a wait for the GUI thread: of a quick run of reports
        // only the first crosses, so the bar still moves many times a second and a stop is seen within
        // the interval.
        if (FSinceReport.isValid() && FSinceReport.elapsed() < ReportIntervalMs) {
            stop = false;
            return;
        }
        // The interval counts from the start of a crossing, its wait included. Of reports at 0, 8,
        // 16 and 24 ms, those at 0 and 24 cross; the others are told to go on.
        FSinceReport.start();
        bool go = false;
        SynchronizeEx([&] {
            go = IsCurrentToolRequest(FEditor, FPanel, FRequest);
            // The bar is touched only when the value differs. FLastProgress starts at -1, so a
            // first report of 0 is shown too.
            if (go && value != FLastProgress) {
                FLastProgress = value;
                FEditor->ProgressBar()->setValue(value);
            }
        });
        stop = !go;
    };
}

// The panel is tested again for the second call, because the delivery may have applied the result
// and closed the tool.
void TToolWorkerThread::Deliver(const QImage& result) {
    SynchronizeEx([&] {
        if (PanelIsOpen())
            FPanel->DeliverResult(result, FRequest);
    });
    SynchronizeEx([&] {
        if (PanelIsOpen())
            FEditor->ProgressBar()->setValue(0);
    });
}

// Six digits give the pattern \d{0,6}, which also accepts an empty field. The validator is a child
// of the edit and is destroyed with it.
void AcceptDigitsOnly(QLineEdit* edit, int digits) {
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,%1}").arg(digits)), edit));
}

namespace {

// Lives as long as the process and is shared by all editors; it is empty until a file has been
// chosen.
QString& LastEditorDialogFolder() {
    static QString folder;
    return folder;
}

} // namespace

// A candidate must still exist as a folder, so one deleted in the meantime is passed over for the
// next.
QString EditorDialogFolder(const QString& pictureFile) {
    const QString picture = pictureFile.isEmpty() ? QString() : QFileInfo(pictureFile).absolutePath();
    for (const QString& folder : {picture, LastEditorDialogFolder(), GetMyPicturesFolder()})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QDir::homePath();
}

// An empty name leaves the remembered folder as it is.
void RememberEditorDialogFolder(const QString& chosenFile) {
    if (!chosenFile.isEmpty())
        LastEditorDialogFolder() = QFileInfo(chosenFile).absolutePath();
}
