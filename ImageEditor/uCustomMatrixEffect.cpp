/*
 * Fills an effect panel with a 5 x 5 grid of weights, a divider, a preset list and controls for
 * saved configurations, then filters the picture with whatever the edits hold. Execute makes the
 * controls the other instance methods work on, so it has to run before them. A typed change goes
 * through Changed to Compute; a preset, a property string or a saved configuration first writes
 * its values into the edits. FFilling is set during such a bulk write, so that the edits' signals
 * do not each start a computation, and one Compute follows it.
 */
#include "uCustomMatrixEffect.h"

#include "EffectsFilters.h"
#include "uPixelFormat.h"
#include "uSettings.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Base 10 only: an empty text, a lone "-" while a negative number is being typed, "1.5" or a
// number too large for an int gives the default.
int IntOf(const QLineEdit* edit, int defaultValue) {
    bool ok = false;
    const int value = edit->text().toInt(&ok, 10);
    return ok ? value : defaultValue;
}

QString SectionOf(const QString& name) {
    return TCustomMatrixEffect::ConfigurationSection() + QLatin1Char('\\') + name;
}

} // namespace

// One for one replacement, so "a/b" and "a:b" both become "a_b" and share one saved configuration;
// the later save overwrites the earlier.
QString TCustomMatrixEffect::ConfigurationName(const QString& text) {
    QString name = text;
    for (QChar c : {QLatin1Char('/'), QLatin1Char(':'), QLatin1Char(';'), QLatin1Char('\\')})
        name.replace(c, QLatin1Char('_'));
    return name;
}

// Lays the controls out in fixed coordinates, each placed from the edges of those made before it,
// so the order of creation matters. It ends with a first Compute on the starting values.
bool TCustomMatrixEffect::Execute(const QImage& source, QGroupBox* panel, bool start) {
    (void)start; // always computes at once
    FSource = source;
    FFilling = true;
    panel->setTitle(GetName());
    auto* matrixLabel =
        new QLabel(TranslateEffectText(QStringLiteral("Matrix 5x5")) + QLatin1Char(':'), panel);
    matrixLabel->setGeometry(8, 18, 100, 15);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: 18 + 15 gives 33. The
    // first cell then lies at x = 8, y = 38 and the last at x = 128, y = 138.
    const int labelBottom = matrixLabel->geometry().bottom() + 1;
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) {
            // A lone 1 in the centre with a divider of 1 is the identity kernel.
            auto* cell = new QLineEdit(i == 3 && j == 3 ? QStringLiteral("1") : QStringLiteral("0"), panel);
            cell->setGeometry(30 * j - 22, labelBottom + 25 * i - 20, 25, 20);
            // The edit is also the connection's context object, so the connection ends when the
            // edit is destroyed.
            QObject::connect(cell, &QLineEdit::textChanged, cell, [this] { Changed(); });
            // Row by row from 0: row 2, column 3 is cell 7. Cell(), the presets and the saved keys
            // rely on the same order.
            FCells[5 * (i - 1) + (j - 1)] = cell;
        }
    const int gridBottom = FCells[24]->geometry().bottom() + 1;
    const int gridRight = FCells[24]->geometry().right() + 1;
    auto* dividerLabel = new QLabel(TranslateEffectText(QStringLiteral("Divider")) + QLatin1Char(':'), panel);
    dividerLabel->setGeometry(8, gridBottom + 8, 100, 21);
    FDivider = new QLineEdit(QStringLiteral("1"), panel);
    FDivider->setGeometry(8, BelowOf(dividerLabel), 100, 21);
    QObject::connect(FDivider, &QLineEdit::textChanged, FDivider, [this] { Changed(); });
    auto* sampleLabel =
        new QLabel(TranslateEffectText(QStringLiteral("Sample effect")) + QLatin1Char(':'), panel);
    sampleLabel->setGeometry(dividerLabel->geometry().right() + 1 + 5, dividerLabel->y(), 150, 21);
    FPresets = new QComboBox(panel);
    FPresets->setGeometry(sampleLabel->x(), BelowOf(sampleLabel), 140, 21);
    FPresets->setMaxVisibleItems(15);
    for (const char* name : MatrixPresetNames)
        FPresets->addItem(TranslateEffectText(QString::fromLatin1(name)));
    FPresets->setCurrentIndex(0);
    // activated comes only from the user's choice, so filling the list and selecting its first
    // entry load no preset. The index is the position in MatrixPresetNames; translation changes
    // the text alone.
    QObject::connect(FPresets, &QComboBox::activated, FPresets, [this](int index) { PresetChosen(index); });

    const int column = gridRight + 5;
    auto* nameLabel =
        new QLabel(TranslateEffectText(QStringLiteral("Configuration name")) + QLatin1Char(':'), panel);
    nameLabel->setGeometry(column, 18, 100, 15);
    FName = new QLineEdit(TranslateEffectText(QStringLiteral("Configuration name")), panel);
    FName->setGeometry(column, BelowOf(nameLabel), 100, 21);
    FSave = new QPushButton(TranslateEffectText(QStringLiteral("Save")), panel);
    FSave->setGeometry(column, BelowOf(FName, 3), 100, 21);
    FSaved = new QComboBox(panel);
    FSaved->setGeometry(column, BelowOf(FSave, 3), 100, 21);
    FLoad = new QPushButton(TranslateEffectText(QStringLiteral("Load")), panel);
    FLoad->setGeometry(column, BelowOf(FSaved, 3), 100, 21);
    FDelete = new QPushButton(TranslateEffectText(QStringLiteral("Delete")), panel);
    FDelete->setGeometry(column, BelowOf(FLoad, 3), 100, 21);
    QObject::connect(FSave, &QPushButton::clicked, FSave, [this] { SaveClick(); });
    QObject::connect(FLoad, &QPushButton::clicked, FLoad, [this] { LoadClick(); });
    QObject::connect(FDelete, &QPushButton::clicked, FDelete, [this] { DeleteClick(); });
    // Connected after FLoad and FDelete exist, since UpdateButtons uses both.
    QObject::connect(FSaved, &QComboBox::currentIndexChanged, FSaved, [this] { UpdateButtons(); });
    // Widgets added to a parent that is already visible stay hidden until they are shown.
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->show();
    ReloadList();
    FFilling = false;
    Compute();
    return true;
}

void TCustomMatrixEffect::Changed() {
    if (!FFilling)
        Compute();
}

// Reads the edits here, in the caller, and hands the routine its own copy of the matrix. The
// routine therefore touches no widget, and later typing cannot alter a computation already
// started.
void TCustomMatrixEffect::Compute() {
    TMatrix5x5 matrix;
    for (int i = 0; i < 25; ++i)
        matrix.Weights[i] = IntOf(FCells[i], 0);
    matrix.Divisor = IntOf(FDivider, 1);
    StartComputation(100, [matrix](QImage& copy, const TEffectProgressCallback& progress) {
        // Both pictures must be 24-bit before ScanLines24 takes their rows.
        SetPixelFormat(copy, TPixelFormat::pf24bit);
        QImage dest = NewBitmap(TPixelFormat::pf24bit, copy.width(), copy.height());
        if (dest.isNull())
            return dest;
        // The limits are the last column and row, not the size: 639 and 479 for a 640 x 480
        // picture.
        MatrixFilter(0, 100, Zarvik::ScanLines24(copy), Zarvik::ScanLines24(dest), copy.width() - 1,
                     copy.height() - 1, matrix, progress);
        return dest;
    });
}

// Without FFilling each edit whose text changes would start a computation of a half-loaded matrix,
// up to 26 of them.
void TCustomMatrixEffect::PresetChosen(int index) {
    TMatrix5x5 matrix;
    LoadMatrixPreset(index, matrix);
    FFilling = true;
    for (int i = 0; i < 25; ++i)
        FCells[i]->setText(QString::number(matrix.Weights[i]));
    FDivider->setText(QString::number(matrix.Divisor));
    FFilling = false;
    Compute();
}

// Writes "Devider=1;v1&1=0;" and so on, row before column, both from 1; the centre is "v3&3".
// SetProperties looks up these exact keys, the spelling "Devider" included, so both must change
// together.
QString TCustomMatrixEffect::GetProperties() {
    QString text = QStringLiteral("Devider=") + QString::number(IntOf(FDivider, 1)) + QLatin1Char(';');
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j)
            text += QStringLiteral("v%1&%2=").arg(i).arg(j) +
                    QString::number(IntOf(FCells[5 * (i - 1) + (j - 1)], 1)) + QLatin1Char(';');
    return text;
}

void TCustomMatrixEffect::SetProperties(const QString& properties) {
    FFilling = true;
    FDivider->setText(ReadProperty(properties, QStringLiteral("Devider")));
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j)
            FCells[5 * (i - 1) + (j - 1)]->setText(
                ReadProperty(properties, QStringLiteral("v%1&%2").arg(i).arg(j)));
    FFilling = false;
    Compute();
}

// Stores the texts as typed, not the parsed numbers, under the keys "0" to "24" and "Divider";
// LoadClick reads the same keys. Reloading the list afterwards also clears its selection.
void TCustomMatrixEffect::SaveClick() {
    const QString section = SectionOf(ConfigurationName(FName->text()));
    for (int i = 0; i < 25; ++i)
        AppSettings().WriteString(section, QString::number(i), FCells[i]->text());
    AppSettings().WriteString(section, QStringLiteral("Divider"), FDivider->text());
    ReloadList();
}

void TCustomMatrixEffect::LoadClick() {
    const QString name = FSaved->currentText();
    if (FSaved->currentIndex() < 0)
        return;
    // The name is used as listed: ConfigurationName was applied when it was saved.
    const QString section = SectionOf(name);
    FFilling = true;
    for (int i = 0; i < 25; ++i)
        FCells[i]->setText(AppSettings().ReadString(section, QString::number(i)));
    FDivider->setText(AppSettings().ReadString(section, QStringLiteral("Divider")));
    FFilling = false;
    Compute();
}

// An empty name is refused because SectionOf would then give "Editor\CustomEffect\", the parent of
// the configurations instead of one of them.
void TCustomMatrixEffect::DeleteClick() {
    const QString name = FSaved->currentText();
    if (FSaved->currentIndex() < 0 || name.isEmpty())
        return;
    AppSettings().DeleteKey(SectionOf(name));
    ReloadList();
}

void TCustomMatrixEffect::ReloadList() {
    FSaved->clear();
    FSaved->addItems(AppSettings().ReadKeys(ConfigurationSection()));
    // A combo box selects its first item when an empty list is filled; this undoes that, so
    // nothing can be loaded or deleted until the user picks an entry.
    FSaved->setCurrentIndex(-1);
    // Called directly too, because an index that was -1 and stays -1 sends no signal.
    UpdateButtons();
}

void TCustomMatrixEffect::UpdateButtons() {
    const bool selected = FSaved->currentIndex() >= 0;
    FLoad->setEnabled(selected);
    FDelete->setEnabled(selected);
}
