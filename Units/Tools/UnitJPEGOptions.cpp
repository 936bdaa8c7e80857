/*
 * Lets the user edit four JPEG settings kept per settings section, and offers the same reading and
 * writing as plain routines that need no window. Execute loads a section into the controls, places
 * the window and shows it modally. The OK button, or Enter in the size field, leads to Store,
 * which writes the controls back to the remembered section; Cancel and Escape hide the window
 * without writing. The slider counts in steps of 5 percent, and the target size check box decides
 * whether the slider or the size field is enabled and what the label says.
 */
#include "UnitJPEGOptions.h"

#include "uIconUtils.h"
#include "uSettings.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString KeyCompression = QStringLiteral("JPEGCompression");
const QString KeyProgressive = QStringLiteral("JPEGProgressiveMode");
const QString KeyOptimizeSize = QStringLiteral("JPEGOptimizeSize");
const QString KeyOptimizeMode = QStringLiteral("JPEGOptimizeMode");
// JpegQualityPosition divides by 5, while Store and CompressionText multiply by 5, so this limit
// and those factors must change together: 20 * 5 = 100.
constexpr int MaxPosition = 20;
const QString OptimizedCompressionText = QStringLiteral("JPEG compression: chosen to reach the size below");
// The dialog shows the program's picture icon beside its text.
const QString PictureIcon = QStringLiteral("PICTURE");
constexpr int PictureSize = 32;

} // namespace

// The initial values of TJpegOptionsValues are passed along as the defaults, so a default is
// changed in the struct and not here. The numbers are returned as read; the quality is brought
// into range only when JpegQualityPosition maps it to the slider.
TJpegOptionsValues ReadJpegOptions(const QString& section) {
    TAppSettings& settings = AppSettings();
    TJpegOptionsValues values;
    values.Quality = settings.ReadInteger(section, KeyCompression, values.Quality);
    values.Progressive = settings.ReadBool(section, KeyProgressive, values.Progressive);
    values.OptimizeSize = settings.ReadInteger(section, KeyOptimizeSize, values.OptimizeSize);
    values.OptimizeMode = settings.ReadBool(section, KeyOptimizeMode, values.OptimizeMode);
    return values;
}

// Uses the same keys and value types as ReadJpegOptions. Both quality and size are written
// whichever mode is on, so the setting not in use is kept for the next time.
void WriteJpegOptions(const QString& section, const TJpegOptionsValues& values) {
    TAppSettings& settings = AppSettings();
    settings.WriteInteger(section, KeyCompression, values.Quality);
    settings.WriteBool(section, KeyProgressive, values.Progressive);
    settings.WriteInteger(section, KeyOptimizeSize, values.OptimizeSize);
    settings.WriteBool(section, KeyOptimizeMode, values.OptimizeMode);
}

int JpegQualityPosition(int quality) {
    // Integer division takes the step below: 87 gives position 17, which Store would write back as
    // 85. The clamp catches values outside the scale: 130 / 5 = 26 becomes 20.
    return std::clamp(quality / 5, 0, MaxPosition);
}

int JpegSizeFromText(const QString& text) {
    bool ok = false;
    // ok is false for empty text, for text such as "12kb" and for a number beyond the range of
    // int.
    const int size = text.trimmed().toInt(&ok);
    return ok ? size : 100;
}

// The controls do not exist until FormCreate has run, so LoadSection and Store must not be called
// before it.
TFormJpegOptions::TFormJpegOptions() {
    setWindowFlag(Qt::Tool);
    SetPosition(TPosition::poScreenCenter);
}

void TFormJpegOptions::FormCreate() {
    setWindowTitle(L(QStringLiteral("JPEG compression")));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setObjectName(JpegOptionsNames::Picture);
    picture->setPixmap(QPixmap::fromImage(LoadIconFromResourceEx(PictureIcon, PictureSize)));
    picture->setFixedSize(PictureSize, PictureSize);
    auto* info = new QLabel(L(QStringLiteral("Choose JPEG mode and compression rate")) + u':', this);
    info->setObjectName(QStringLiteral("LbInfo"));
    info->setWordWrap(true);
    header->addWidget(picture);
    header->addWidget(info, 1);
    layout->addLayout(header);

    auto* group = new QGroupBox(L(QStringLiteral("JPEG")), this);
    group->setObjectName(QStringLiteral("GbJPEGOption"));
    auto* groupLayout = new QVBoxLayout(group);
    FLbCompressionRate = new QLabel(group);
    FLbCompressionRate->setObjectName(JpegOptionsNames::CompressionLabel);
    FTbCompressionRate = new QSlider(Qt::Horizontal, group);
    FTbCompressionRate->setObjectName(JpegOptionsNames::Compression);
    FTbCompressionRate->setRange(0, MaxPosition);
    // Position 15 is quality 75, the default in TJpegOptionsValues.
    FTbCompressionRate->setValue(15);
    FTbCompressionRate->setTickPosition(QSlider::TicksBelow);
    FCbProgressive = new QCheckBox(L(QStringLiteral("Progressive mode")), group);
    FCbProgressive->setObjectName(JpegOptionsNames::Progressive);
    groupLayout->addWidget(FLbCompressionRate);
    groupLayout->addWidget(FTbCompressionRate);
    groupLayout->addWidget(FCbProgressive);
    layout->addWidget(group);

    auto* sizeRow = new QHBoxLayout;
    FCbOptimizeToSize = new QCheckBox(L(QStringLiteral("Optimize to size")) + u':', this);
    FCbOptimizeToSize->setObjectName(JpegOptionsNames::OptimizeToSize);
    FEdit1 = new QLineEdit(QStringLiteral("100"), this);
    FEdit1->setObjectName(JpegOptionsNames::Size);
    FEdit1->setEnabled(false);
    auto* kb = new QLabel(L(QStringLiteral("Kb")), this);
    kb->setObjectName(QStringLiteral("LbKb"));
    sizeRow->addWidget(FCbOptimizeToSize);
    sizeRow->addWidget(FEdit1);
    sizeRow->addWidget(kb);
    layout->addLayout(sizeRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    FBtOK = new QPushButton(L(QStringLiteral("Ok")), this);
    FBtOK->setObjectName(JpegOptionsNames::Ok);
    FBtCancel = new QPushButton(L(QStringLiteral("Cancel")), this);
    FBtCancel->setObjectName(JpegOptionsNames::Cancel);
    buttons->addWidget(FBtCancel);
    buttons->addWidget(FBtOK);
    layout->addLayout(buttons);

    // Connected only now, when every control exists, because the handlers read several of them.
    connect(FTbCompressionRate, &QSlider::valueChanged, this, [this] { UpdateLabel(); });
    connect(FCbOptimizeToSize, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(FBtOK, &QPushButton::clicked, this, [this] { Store(); });
    connect(FEdit1, &QLineEdit::returnPressed, this, [this] { Store(); });
    connect(FBtCancel, &QPushButton::clicked, this, [this] {
        SetModalResult(mrCancel);
        hide();
    });
    // The starting values were set before the signals were connected, so the label and the
    // enabling are brought in line by hand.
    UpdateLabel();
    UpdateEnabling();
    // Wide enough for the label's longest text from the start: the window would otherwise widen when
    // the size takes over, and Ok and Cancel would move under the pointer.
    const QFontMetrics metrics(FLbCompressionRate->font());
    // The last position gives the longest percentage, "100". Both texts are measured after
    // translation, since their length depends on the language.
    FLbCompressionRate->setMinimumWidth(std::max(metrics.horizontalAdvance(L(OptimizedCompressionText)),
                                                 metrics.horizontalAdvance(CompressionText(MaxPosition))));
}

void TFormJpegOptions::UpdateLabel() {
    // While the size chooses the quality, the slider's value is not what the file gets.
    if (FCbOptimizeToSize && FCbOptimizeToSize->isChecked()) {
        FLbCompressionRate->setText(L(OptimizedCompressionText));
        return;
    }
    FLbCompressionRate->setText(CompressionText(FTbCompressionRate->value()));
}

QString TFormJpegOptions::CompressionText(int position) const {
    // Position 15 turns "(%d%%)" into "(75%%)" and then into "(75%)". A translation has to keep
    // both marks.
    return L(QStringLiteral("JPEG compression (%d%%):"))
        .replace(QStringLiteral("%d"), QString::number(position * 5))
        .replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// Exactly one of slider and size field is enabled at a time. The disabled one keeps its value, and
// Store saves that too.
void TFormJpegOptions::UpdateEnabling() {
    FEdit1->setEnabled(FCbOptimizeToSize->isChecked());
    FTbCompressionRate->setEnabled(!FCbOptimizeToSize->isChecked());
    UpdateLabel();
}

void TFormJpegOptions::LoadSection(const QString& section) {
    // Store takes no argument and writes to the section remembered here.
    FSection = section;
    const TJpegOptionsValues values = ReadJpegOptions(section);
    FTbCompressionRate->setValue(JpegQualityPosition(values.Quality));
    FCbProgressive->setChecked(values.Progressive);
    FEdit1->setText(QString::number(values.OptimizeSize));
    FCbOptimizeToSize->setChecked(values.OptimizeMode);
    // setValue and setChecked emit their signals only on a change, so a section equal to what the
    // controls already show would otherwise leave this undone.
    UpdateLabel();
    UpdateEnabling();
}

void TFormJpegOptions::Execute(const QString& section) {
    // The window is reused, so loading first replaces what a cancelled edit left in the controls.
    LoadSection(section);
    // Centred on the screen of the window it was asked from, not where the window system drops it.
    FixFormPosition();
    ShowModal();
}

void TFormJpegOptions::Store() {
    TJpegOptionsValues values;
    values.Quality = FTbCompressionRate->value() * 5;
    values.Progressive = FCbProgressive->isChecked();
    values.OptimizeSize = JpegSizeFromText(FEdit1->text());
    values.OptimizeMode = FCbOptimizeToSize->isChecked();
    WriteJpegOptions(FSection, values);
    SetModalResult(mrOk);
    hide();
}

void TFormJpegOptions::keyPressEvent(QKeyEvent* event) {
    // Does the same as the Cancel button and returns before the base class sees the key.
    if (event->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        hide();
        return;
    }
    TDBForm::keyPressEvent(event);
}
