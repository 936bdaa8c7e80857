/*
 * Gives effects their shared machinery: computing a picture on a worker, plus small controls and
 * text helpers for their settings. StartComputation takes a new number and starts a
 * TExEffectThread, which waits, checks that it is still current, computes and passes the result to
 * Deliver, which calls OnDone. Workers hold a bare pointer to the effect, so they ask the object
 * manager about it through SynchronizeEx before each use.
 */
#include "ExEffects.h"

#include "ToolsUnit.h"
#include "uEditorManager.h"
#include "uEditorTypes.h"
#include "uLogger.h"
#include "uManagerObjects.h"
#include "uTranslate.h"

#include "Zarvik.Controls.StyleServices.h"
#include "uColorDialogService.h"

#include <QGroupBox>
#include <QScopeGuard>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QSlider>

#include <mutex>
#include <random>

namespace {

// Numbers of computations count up across all effects, so a worker of a freed effect never matches
// an effect made later at the same address.
std::atomic<int> LastToken{0};
std::atomic<int> RoutineRuns{0};
// Counts workers from construction, so one that has yet to start is included.
std::atomic<int> WorkersRunning{0};

struct TSeedSource {
    std::mutex Lock;
    std::function<uint32_t()> Source;
    std::random_device Device;
};

TSeedSource& Seeds() {
    static TSeedSource seeds;
    return seeds;
}

} // namespace

// TExEffect ----------------------------------------------------------------------------------------

TExEffect::TExEffect() {
    GOM().AddObj(this);
}

TExEffect::~TExEffect() {
    GOM().RemoveObj(this);
    if (FEditor && EditorsManager().IsEditor(FEditor))
        FEditor->SetStatusText(QString());
}

QString TExEffect::GetID() const {
    return QStringLiteral("{005943F7-CD7E-4B79-8D1A-0489C47C85A0}");
}

bool TExEffect::Execute(const QImage& source, QGroupBox* panel, bool start) {
    (void)source, (void)panel, (void)start;
    return false;
}

void TExEffect::GetPreview(QImage& source, QImage& dest) {
    dest = source.copy();
}

QString TExEffect::ReadProperty(const QString& text, const QString& key) {
    return TToolsPanelClass::GetProperty(text, key);
}

int TExEffect::ReadIntProperty(const QString& text, const QString& key, int defaultValue) {
    return TToolsPanelClass::GetIntProperty(text, key, defaultValue);
}

bool TExEffect::ReadBoolProperty(const QString& text, const QString& key, bool defaultValue) {
    return TToolsPanelClass::GetBoolProperty(text, key, defaultValue);
}

QString TExEffect::TranslateEffectText(const QString& text) {
    return TranslateText(text, QStringLiteral("Effects"));
}

void TExEffect::ShowProgress(int percent) {
    if (FEditor && EditorsManager().IsEditor(FEditor))
        if (QProgressBar* bar = FEditor->ProgressBar())
            bar->setValue(percent);
}

// A null picture, the sign of a failed computation, is passed on too, so OnDone must handle it.
void TExEffect::Deliver(const QImage& result, int token) {
    if (token == FToken && OnDone)
        OnDone(result);
}

void TExEffect::StartComputation(int waitMs, TCompute compute) {
    // The new number outdates earlier workers at once: when 7 becomes 8, worker 7 fails its next
    // check and its result is dropped.
    FToken = ++LastToken;
    auto worker =
        CreateSuspendedThread<TExEffectThread>(this, FToken, waitMs, FSource.copy(), std::move(compute));
    if (FEditor && EditorsManager().IsEditor(FEditor))
        FEditor->StartWorker(std::move(worker));
    else
        StartFreeOnTerminate(std::move(worker));
}

// TExEffectThread ----------------------------------------------------------------------------------

TExEffectThread::TExEffectThread(TExEffect* effect, int token, int waitMs, QImage copy,
                                 std::function<QImage(QImage&, const TEffectProgressCallback&)> compute)
    : TDBThread(nullptr), FEffect(effect), FToken(token), FWaitMs(waitMs), FCopy(std::move(copy)),
      FCompute(std::move(compute)) {
    ++WorkersRunning;
}

TExEffectThread::~TExEffectThread() {
    // A worker destroyed without running is counted down here; otherwise the guard in Execute has
    // done it.
    if (!HasRunEnded())
        --WorkersRunning;
}

bool TExEffectThread::IsCurrent() {
    bool current = false;
    // IsObj must come first: the effect may be freed, and reading its Token would then touch dead
    // memory.
    SynchronizeEx([&] { current = GOM().IsObj(FEffect) && FEffect->Token() == FToken; });
    return current;
}

void TExEffectThread::Progress(int percent, bool& stop) {
    bool current = false;
    SynchronizeEx([&] {
        current = GOM().IsObj(FEffect) && FEffect->Token() == FToken;
        if (current)
            FEffect->ShowProgress(percent);
    });
    // The computation is only asked to stop; it has to look at the flag itself.
    if (!current)
        stop = true;
}

void TExEffectThread::Execute() {
    // The guard counts down on every way out. The wait below goes in steps of 10 ms so that
    // termination is noticed soon; 25 ms becomes three steps.
    const auto ended = qScopeGuard([] { --WorkersRunning; });
    // A slider being dragged starts a worker per step: only the last one's computation runs.
    for (int waited = 0; waited < FWaitMs && !Terminated(); waited += 10)
        QThread::msleep(10);
    if (Terminated() || !IsCurrent())
        return;
    ++RoutineRuns;
    QImage result;
    try {
        result = FCompute(FCopy, [this](int percent, bool& stop) { Progress(percent, stop); });
    } catch (const std::exception& e) {
        // The failure is still delivered, as a null picture, so the receiver learns that the run
        // has ended.
        EventLogException(e);
        result = QImage();
    }
    FCopy = QImage();
    TExEffect* effect = FEffect;
    const int token = FToken;
    SynchronizeEx([&] {
        if (GOM().IsObj(effect))
            effect->Deliver(result, token);
    });
}

int ExEffectRoutineRuns() {
    return RoutineRuns.load();
}

int ExEffectWorkersRunning() {
    return WorkersRunning.load();
}

uint32_t NextEffectSeed() {
    TSeedSource& seeds = Seeds();
    // The lock is held while the source runs, so a source must not call this function or
    // SetEffectSeedSource: the mutex is not recursive.
    std::lock_guard guard(seeds.Lock);
    return seeds.Source ? seeds.Source() : seeds.Device();
}

// An empty function brings back the random device.
void SetEffectSeedSource(std::function<uint32_t()> source) {
    TSeedSource& seeds = Seeds();
    std::lock_guard guard(seeds.Lock);
    seeds.Source = std::move(source);
}

QString FormatEffectInt(const QString& format, int value) {
    QString text = format;
    // Only the first %d is replaced and other percent signs stay: "%d %" with 40 gives "40 %". A
    // text without it comes back unchanged.
    const qsizetype at = text.indexOf(QStringLiteral("%d"));
    return at < 0 ? text : text.replace(at, 2, QString::number(value));
}

QString FormatEffectFloat(const QString& format, double value) {
    QString text = format;
    const QString spec = QStringLiteral("%2.1f");
    const qsizetype at = text.indexOf(spec);
    return at < 0 ? text : text.replace(at, spec.size(), QString::asprintf("%2.1f", value));
}

// Controls -----------------------------------------------------------------------------------------

TEffectColorSwatch::TEffectColorSwatch(QWidget* parent, TColor color) : QWidget(parent), FColor(color) {
    setCursor(Qt::PointingHandCursor);
}

void TEffectColorSwatch::SetColor(TColor color) {
    FColor = color;
    update();
}

void TEffectColorSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Zarvik::ToQColor(FColor));
    painter.setPen(palette().color(QPalette::WindowText));
    // The outline reaches one pixel past the rectangle's size, so without the -1 the right and
    // bottom edges would be cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TEffectColorSwatch::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        Ask();
}

// OnChange is called here and not by SetColor, so setting the colour from code notifies nobody.
void TEffectColorSwatch::Ask() {
    const std::optional<QColor> chosen = AskColor(this, Zarvik::ToQColor(FColor));
    if (!chosen)
        return;
    SetColor(Zarvik::ToTColor(*chosen));
    if (OnChange)
        OnChange();
}

QLabel* AddEffectLabel(QWidget* panel, int top, const QString& text) {
    auto* label = new QLabel(text, panel);
    label->setGeometry(8, top, 250, 15);
    // A child added to a panel already on screen stays hidden until it is shown.
    label->show();
    return label;
}

QSlider* AddEffectSlider(QWidget* panel, int top, int minimum, int maximum, int position) {
    auto* slider = new QSlider(Qt::Horizontal, panel);
    slider->setGeometry(8, top, 250, 22);
    slider->setMaximum(maximum);
    slider->setValue(position);
    slider->setMinimum(minimum);
    slider->show();
    return slider;
}

// The bottom of a QRect is top + height - 1, hence the + 1: a label at 20, 15 high, has bottom 34,
// and a gap of 5 gives 40.
int BelowOf(const QWidget* control, int gap) {
    return control->geometry().bottom() + 1 + gap;
}
