/*
 * Asks the user to close the programs in a list and reports whether to try again. Execute makes
 * the form, fills the list, lets the hook see it and then blocks in ShowModal until a button sets
 * the modal result. FillList writes into widgets that FormCreate makes, so it can only follow it.
 * The rows are painted by a delegate of fixed height, and their texts come from
 * BusyApplicationText.
 */
#include "uFormBusyApplications.h"

#include "uVersionUtils.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <memory>

namespace {

const QString FormID = QStringLiteral("Setup");
const QString CaptionText = QStringLiteral("Close applications");
const QString InfoText = QStringLiteral("Please close the following application to continue uninstall:");
const QString CancelText = QStringLiteral("Cancel");
const QString RetryText = QStringLiteral("Retry");
constexpr int FontPixels = 15;
constexpr int ItemHeight = 36;
constexpr int IconSize = 32;

// Empty until SetBusyApplicationsHook puts one in; Execute tests it first, since calling an empty
// std::function throws.
TBusyApplicationsHook BusyHook;

// Icon at the item's left + 1, top + 1; the text after it by the width of "W", centred on the icon.
class TApplicationsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The fixed height leaves the 32 pixel icon 1 pixel above it and 3 below.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {option.rect.width(), ItemHeight};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        // The base class's paint is not called, so the background, and with it the selection
        // colour, has to be laid down here before the icon and the text.
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        icon.paint(painter, QRect(option.rect.left() + 1, option.rect.top() + 1, IconSize, IconSize));
        painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
        const QFontMetrics metrics(option.font);
        const int x = option.rect.left() + IconSize + metrics.horizontalAdvance(u'W');
        // With a font 18 pixels high the text starts 16 - 9 = 7 pixels below the row's top.
        const int y = option.rect.top() + IconSize / 2 - metrics.height() / 2;
        painter->drawText(QRect(x, y, option.rect.right() - x, metrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
    }
};

} // namespace

// The form is the Qt parent of these widgets and deletes them; the pointers are null until
// FormCreate has run.
struct TFormBusyApplications::TWidgets {
    QLabel* Info = nullptr;
    QListWidget* Applications = nullptr;
    QPushButton* Cancel = nullptr;
    QPushButton* Retry = nullptr;
};

QString BusyApplicationText(const QString& programFile) {
    QString text;
    try {
        text = GetEXEVersionData(programFile).FileDescription;
    } catch (const std::exception&) {
        // A file we may not read is listed by its name.
    }
    // Reached with an empty text both after an exception and when the file has no description.
    return text.isEmpty() ? QFileInfo(programFile).fileName() : text;
}

TFormBusyApplications::TFormBusyApplications() : W(std::make_unique<TWidgets>()) {}

// Defined here because the unique_ptr needs the complete TWidgets to delete it, and the header
// only declares that type.
TFormBusyApplications::~TFormBusyApplications() = default;

QString TFormBusyApplications::GetFormID() const {
    return FormID;
}

void TFormBusyApplications::FormCreate() {
    setFixedSize(428, 298);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetPosition(TPosition::poMainFormCenter);
    setWindowTitle(L(CaptionText));
    QFont font = this->font();
    font.setPixelSize(FontPixels);

    W->Info = new QLabel(L(InfoText), this);
    W->Info->setObjectName(BusyApplicationsControls::Info);
    W->Info->setWordWrap(true);
    W->Info->setFont(font);
    W->Info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    W->Info->setGeometry(8, 8, 412, 57);

    W->Applications = new QListWidget(this);
    W->Applications->setObjectName(BusyApplicationsControls::Applications);
    W->Applications->setFont(font);
    W->Applications->setIconSize(QSize(IconSize, IconSize));
    // The list does not take ownership of its delegate, so the delegate gets the list as its
    // parent to be freed with it.
    W->Applications->setItemDelegate(new TApplicationsDelegate(W->Applications));
    W->Applications->setGeometry(8, 68, 412, 191);

    W->Cancel = new QPushButton(L(CancelText), this);
    W->Cancel->setObjectName(BusyApplicationsControls::Cancel);
    W->Cancel->setGeometry(264, 265, 75, 25);
    connect(W->Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });

    W->Retry = new QPushButton(L(RetryText), this);
    W->Retry->setObjectName(BusyApplicationsControls::Retry);
    W->Retry->setGeometry(345, 265, 75, 25);
    connect(W->Retry, &QPushButton::clicked, this, [this] { SetModalResult(mrRetry); });
}

void TFormBusyApplications::FillList(const QStringList& programs) {
    W->Applications->clear();
    const QFileIconProvider icons;
    for (const QString& program : programs) {
        // Made without a parent; addItem below hands the item to the list, and clear() deletes it
        // on the next filling.
        auto* item = new QListWidgetItem(icons.icon(QFileInfo(program)), BusyApplicationText(program));
        // Two programs can share one description, so the full path stays reachable as the tooltip.
        item->setToolTip(program);
        W->Applications->addItem(item);
    }
}

bool TFormBusyApplications::Execute(const QStringList& programs) {
    const std::unique_ptr<TFormBusyApplications> form(CreateForm<TFormBusyApplications>());
    form->FillList(programs);
    if (BusyHook)
        BusyHook(*form);
    // Any result other than mrRetry counts as a refusal. The form is freed after the comparison.
    return form->ShowModal() == mrRetry;
}

TBusyApplicationsHook SetBusyApplicationsHook(TBusyApplicationsHook hook) {
    // After the swap the parameter holds the former hook, which goes back to the caller so that it
    // can be restored.
    std::swap(BusyHook, hook);
    return hook;
}
