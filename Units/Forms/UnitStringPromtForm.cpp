#include "UnitStringPromtForm.h"

#include "Zarvik.Controls.WatermarkedEdit.h"
#include "uPictureConversion.h"

#include <QLabel>
#include <QPushButton>

namespace {

constexpr int Margin = 8;
constexpr int ButtonGap = 3;
constexpr int DesignedClientWidth = 255;
constexpr int MinimumWidth = 200;

} // namespace

void UseFontWhenAvailable(QWidget& window, const QString& family, int pixelHeight) {
    QFont font(family);
    font.setPixelSize(pixelHeight);
    if (IsFontAvailable(font, family))
        window.setFont(font);
}

TFormStringPromt::TFormStringPromt() {
    setWindowFlag(Qt::Tool);
    SetPosition(TPosition::poScreenCenter);
}

void TFormStringPromt::FormCreate() {
    UseFontWhenAvailable(*this, QStringLiteral("Tahoma"), 11);
    FLbInfo = new QLabel(this);
    FLbInfo->setObjectName(QStringLiteral("LbInfo"));
    FLbInfo->setWordWrap(true);
    FLbInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FLbInfo->setGeometry(Margin, Margin, 238, 37);
    FEdString = new Zarvik::TWatermarkedEdit(this);
    FEdString->setObjectName(QStringLiteral("EdString"));
    FEdString->setGeometry(Margin, 51, 238, FEdString->sizeHint().height());
    FEdString->SetWatermarkText(L(QStringLiteral("Enter your text here")));
    FBtnOK = new QPushButton(L(QStringLiteral("Ok")), this);
    FBtnOK->setObjectName(QStringLiteral("BtnOK"));
    FBtnCancel = new QPushButton(L(QStringLiteral("Cancel")), this);
    FBtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    const int buttonTop = FEdString->geometry().bottom() + 1 + ButtonGap;
    for (QPushButton* button : {FBtnOK, FBtnCancel})
        button->resize(button->sizeHint().width(), button->sizeHint().height());
    FBtnOK->move(0, buttonTop);
    FBtnCancel->move(0, buttonTop);
    // A resizable tool window of fixed height: the OK button's bottom plus the gap.
    const int clientHeight = FBtnOK->geometry().bottom() + 1 + ButtonGap;
    setFixedHeight(clientHeight);
    setMinimumWidth(MinimumWidth);
    resize(DesignedClientWidth, clientHeight);

    connect(FBtnOK, &QPushButton::clicked, this, [this] { Finish(true); });
    connect(FBtnCancel, &QPushButton::clicked, this, [this] { Finish(false); });
    // returnPressed consumes the key: nothing else sees this Enter.
    connect(FEdString, &QLineEdit::returnPressed, this, [this] { Finish(true); });
}

void TFormStringPromt::resizeEvent(QResizeEvent* event) {
    TDBForm::resizeEvent(event);
    if (!FEdString)
        return;
    // Info and edit keep their right margin; the buttons stay at the top right.
    const int rightMargin = DesignedClientWidth - Margin - 238;
    const int contentWidth = std::max(0, width() - Margin - rightMargin);
    FLbInfo->resize(contentWidth, FLbInfo->height());
    FEdString->resize(contentWidth, FEdString->height());
    const int right = width() - rightMargin;
    FBtnOK->move(right - FBtnOK->width(), FBtnOK->y());
    FBtnCancel->move(FBtnOK->x() - ButtonGap * 2 - FBtnCancel->width(), FBtnCancel->y());
}

bool TFormStringPromt::Execute(const QString& caption, const QString& info, QString& value) {
    setWindowTitle(caption);
    FLbInfo->setText(info);
    FEdString->setText(value);
    FOk = false;
    // Centred on the screen of the window it was asked from, not where the window system drops it.
    FixFormPosition();
    ShowModal();
    value = FEdString->text();
    return FOk;
}

void TFormStringPromt::Finish(bool ok) {
    FOk = ok;
    SetModalResult(ok ? mrOk : mrCancel);
    close();
}

void TFormStringPromt::AfterFramePainted() {
    // Keeps the watermark drawn once the frame has been repainted.
    if (FEdString)
        FEdString->update();
}

void TFormStringPromt::InterfaceDestroyed() {
    deleteLater();
}
