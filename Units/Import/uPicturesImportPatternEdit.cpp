/*
 * Lays out a fixed-size dialog in code, loads the stored import patterns into a memo and writes
 * them back on Ok. FormCreate builds all the controls, so it must run before the other methods,
 * which use them without null checks. MemoChanged and Confirm both filter the memo through
 * ImportPatternLines, so the state of the Ok button and the stored list follow the same rule.
 */
#include "uPicturesImportPatternEdit.h"

#include "Zarvik.Controls.WatermarkedMemo.h"
#include "uImportSettingsKeys.h"
#include "uSettings.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int InfoWidth = 365;
constexpr int InfoMinHeight = 100;
constexpr int MemoHeight = 150;
constexpr int Margin = 10;
constexpr int ImageSize = 32;

// These lines are joined into the single text handed to L, so editing one of them changes the
// whole text to be translated.
const QStringList HelpLines = {
    QStringLiteral("Please use the following format for pattern list:"),
    QStringLiteral("  Each line is a separated pattern"),
    QStringLiteral("  YYYY - year as \"2010\""),
    QStringLiteral("  YY - year as \"10\""),
    QStringLiteral("  mmmm - month as \"january\""),
    QStringLiteral("  MMMM - month as \"January\""),
    QStringLiteral("  mmm - month as \"january\""),
    QStringLiteral("  MMM - month as \"January\""),
    QStringLiteral("  MM - month as \"07\""),
    QStringLiteral("  M - month as \"7\""),
    QStringLiteral("  ddd - day as \"monday\""),
    QStringLiteral("  DDD - day as \"Monday\""),
    QStringLiteral("  DD - day as \"07\""),
    QStringLiteral("  D - day as \"7\""),
};

} // namespace

TPicturesImportPatternEdit::TPicturesImportPatternEdit() {
    SetPosition(TPosition::poOwnerFormCenter);
}

void TPicturesImportPatternEdit::FormCreate() {
    setWindowTitle(L(QStringLiteral("Edit directory fotmats")));
    FImInfo = new QLabel(this);
    FImInfo->setObjectName(QStringLiteral("ImInfo"));
    FImInfo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(ImageSize, ImageSize));
    FImInfo->setGeometry(Margin, Margin, ImageSize, ImageSize);

    FLbInfo = new QLabel(this);
    FLbInfo->setObjectName(QStringLiteral("LbInfo"));
    FLbInfo->setWordWrap(true);
    // Translated as one text; the line-break marks come back as carriage returns.
    QString help = L(HelpLines.join(QStringLiteral("$nl$")));
    help.replace(u'\r', u'\n');
    FLbInfo->setText(help);
    const int infoLeft = Margin * 2 + ImageSize;
    // The label needs its text and word wrap set by now, as the height is measured from them; a
    // longer translation pushes down everything below.
    const int infoHeight = std::max(InfoMinHeight, FLbInfo->heightForWidth(InfoWidth));
    FLbInfo->setGeometry(infoLeft, Margin, InfoWidth, infoHeight);

    FWmPatterns = new Zarvik::TWatermarkedMemo(this);
    FWmPatterns->setObjectName(PatternEditMemoName);
    FWmPatterns->SetWatermarkText(L(QStringLiteral("Please enter any directory format")));
    FWmPatterns->setLineWrapMode(QPlainTextEdit::NoWrap);
    FWmPatterns->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FWmPatterns->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a label 100 high at 10
    // has its bottom at 109, and the memo starts at 120.
    const int memoTop = FLbInfo->geometry().bottom() + 1 + Margin;
    // 52 + 365 + 10 = 427, which leaves the memo 407 wide between its margins.
    const int width = infoLeft + InfoWidth + Margin;
    FWmPatterns->setGeometry(Margin, memoTop, width - 2 * Margin, MemoHeight);
    FWmPatterns->setPlainText(ReadImportPatternList().join(u'\n'));
    // Connected after the memo is filled, because MemoChanged uses FBtnOk, which does not exist
    // yet.
    connect(FWmPatterns, &QPlainTextEdit::textChanged, this, [this] { MemoChanged(); });

    FBtnOk = new QPushButton(L(QStringLiteral("Ok")), this);
    FBtnOk->setObjectName(QStringLiteral("BtnOk"));
    FBtnCancel = new QPushButton(L(QStringLiteral("Cancel")), this);
    FBtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    const int buttonHeight = 25;
    const int height = memoTop + buttonHeight + 162;
    const int buttonTop = memoTop + MemoHeight + Margin;
    FBtnCancel->setGeometry(width - Margin - 75, buttonTop, 75, buttonHeight);
    // Ends one margin before Cancel: with a width of 427, Ok spans 257 to 332 and Cancel starts at
    // 342.
    FBtnOk->setGeometry(width - 2 * Margin - 150, buttonTop, 75, buttonHeight);
    connect(FBtnOk, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(FBtnCancel, &QPushButton::clicked, this, [this] {
        SetModalResult(mrCancel);
        close();
    });
    // The second operand keeps a full margin below the buttons.
    setFixedSize(width, std::max(height, buttonTop + buttonHeight + Margin));
    // Sets the initial state of Ok, since loading the text raised no call.
    MemoChanged();
}

void TPicturesImportPatternEdit::MemoChanged() {
    FBtnOk->setEnabled(!ImportPatternLines(FWmPatterns->toPlainText()).isEmpty());
}

bool TPicturesImportPatternEdit::OkEnabled() const {
    return FBtnOk->isEnabled();
}

void TPicturesImportPatternEdit::Confirm() {
    const QStringList lines = ImportPatternLines(FWmPatterns->toPlainText());
    // Confirm is public and can be reached without the button, so the disabled Ok alone does not
    // keep an empty list out.
    if (lines.isEmpty())
        return;
    AppSettings().WriteString(ImportSettingsSection, ImportPatternListKey, lines.join(u'\n'));
    SetModalResult(mrOk);
    close();
}

void TPicturesImportPatternEdit::AfterFramePainted() {
    // A scroll area shows its content on the viewport, so that is the widget to repaint; update()
    // only queues the paint.
    FWmPatterns->viewport()->update();
}
