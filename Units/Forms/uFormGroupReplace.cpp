#include "uFormGroupReplace.h"

#include "uGroupsRepository.h"
#include "uJPEGImage.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uRuntime.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString FormID = QStringLiteral("ReplaceGroup");
const QString CaptionText = QStringLiteral("Replace group");
const QString QuestionText = QStringLiteral("A group \"%s\" was found in collection. What to do with this "
                                            "group when you import an existing collection?");
const QString GroupLabelText = QStringLiteral("Group");
const QString AddGroupText = QStringLiteral("Add group");
const QString MergeWithText = QStringLiteral("Merge with");
const QString AnotherNameText = QStringLiteral("Add with another name");
const QString SkipGroupText = QStringLiteral("Skip this group");
const QString OkText = QStringLiteral("Ok");
const QString NewGroupConfirmText =
    QStringLiteral("Do you really want to create a new group and use it to import?");
const QString WarningCaption = QStringLiteral("Warning");

constexpr int PictureSize = 48;

class TGroupReplaceQuestions : public IGroupReplaceQuestions {
public:
    explicit TGroupReplaceQuestions(TFormInterfaces& registry) : FRegistry(registry) {}

    void ShowGroupReplace(const std::shared_ptr<IDBContext>& context, const TGroup& group, bool allowAdd,
                          TGroupAction& action) override {
        ::ShowGroupReplace(context, group, allowAdd, action, FRegistry);
    }
    void ShowGroupReplaceWithPicture(const std::shared_ptr<IDBContext>& context, const TGroup& group,
                                     bool allowAdd, TGroupAction& action) override {
        ::ShowGroupReplaceWithPicture(context, group, allowAdd, action, FRegistry);
    }
    void ShowError(const QString& text, const QString& caption) override {
        MessageBoxDB(nullptr, text, caption, TD_ICON_ERROR, TD_BUTTON_OK);
    }

private:
    TFormInterfaces& FRegistry;
};

void RunDialog(const std::shared_ptr<IDBContext>& context, const TGroup& group, bool allowAdd,
               bool withPicture, TGroupAction& action, TFormInterfaces& registry) {
    const std::unique_ptr<TFormGroupReplace> form(CreateForm<TFormGroupReplace>(registry));
    form->Prepare(context, group, allowAdd, withPicture);
    form->Execute(action);
}

} // namespace

TFormGroupReplace::TFormGroupReplace(TFormInterfaces& registry) : FRegistry(registry) {}

QString TFormGroupReplace::GetFormID() const {
    return FormID;
}

void TFormGroupReplace::FormCreate() {
    setWindowTitle(L(CaptionText));
    auto* layout = new QVBoxLayout(this);

    auto* infoPanel = new QHBoxLayout();
    auto* infoPicture = new QLabel(this);
    infoPicture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    infoPanel->addWidget(infoPicture, 0, Qt::AlignTop);
    FQuestion = new QLabel(this);
    FQuestion->setObjectName(QStringLiteral("Question"));
    FQuestion->setWordWrap(true);
    infoPanel->addWidget(FQuestion, 1);
    layout->addLayout(infoPanel);

    FGroupPanel = new QWidget(this);
    FGroupPanel->setObjectName(QStringLiteral("GroupPanel"));
    auto* groupLayout = new QHBoxLayout(FGroupPanel);
    FGroupPicture = new QLabel(FGroupPanel);
    FGroupPicture->setFixedSize(PictureSize, PictureSize);
    groupLayout->addWidget(FGroupPicture);
    groupLayout->addWidget(new QLabel(L(GroupLabelText) + u':', FGroupPanel));
    FGroupName = new QLineEdit(FGroupPanel);
    FGroupName->setObjectName(QStringLiteral("GroupName"));
    FGroupName->setReadOnly(true);
    groupLayout->addWidget(FGroupName, 1);
    layout->addWidget(FGroupPanel);

    // One parent, so the four choices exclude each other.
    auto* choicePanel = new QWidget(this);
    auto* choices = new QGridLayout(choicePanel);
    FAddGroup = new QRadioButton(L(AddGroupText), choicePanel);
    FAddGroup->setObjectName(QStringLiteral("AddGroup"));
    FMergeWith = new QRadioButton(L(MergeWithText), choicePanel);
    FMergeWith->setObjectName(QStringLiteral("MergeWith"));
    FGroupsList = new QComboBox(choicePanel);
    FGroupsList->setObjectName(QStringLiteral("GroupsList"));
    FGroupsList->setEditable(false);
    FAnotherName = new QRadioButton(L(AnotherNameText), choicePanel);
    FAnotherName->setObjectName(QStringLiteral("AddWithAnotherName"));
    FNewGroupName = new QLineEdit(choicePanel);
    FNewGroupName->setObjectName(QStringLiteral("NewGroupName"));
    FNewGroupName->setReadOnly(true);
    FNewGroupName->setPlaceholderText(L(GroupLabelText));
    FSkipGroup = new QRadioButton(L(SkipGroupText), choicePanel);
    FSkipGroup->setObjectName(QStringLiteral("SkipGroup"));
    choices->addWidget(FAddGroup, 0, 0, 1, 2);
    choices->addWidget(FMergeWith, 1, 0);
    choices->addWidget(FGroupsList, 1, 1);
    choices->addWidget(FAnotherName, 2, 0);
    choices->addWidget(FNewGroupName, 2, 1);
    choices->addWidget(FSkipGroup, 3, 0, 1, 2);
    layout->addWidget(choicePanel);

    auto* ok = new QPushButton(L(OkText), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignRight);

    // clicked, not toggled: only the user's choice starts these, never a preselection.
    connect(FMergeWith, &QRadioButton::clicked, this, &TFormGroupReplace::ChooseMergeWith);
    connect(FAddGroup, &QRadioButton::clicked, this, &TFormGroupReplace::UpdateGroupsList);
    connect(FSkipGroup, &QRadioButton::clicked, this, &TFormGroupReplace::UpdateGroupsList);
    connect(FAnotherName, &QRadioButton::clicked, this, &TFormGroupReplace::ChooseAnotherName);
    connect(ok, &QPushButton::clicked, this, &TFormGroupReplace::OkClick);
}

void TFormGroupReplace::Prepare(const std::shared_ptr<IDBContext>& context, const TGroup& group,
                                bool allowAdd, bool withPicture) {
    FContext = context;
    FGroup = group.Clone();
    const std::shared_ptr<IGroupsRepository> repository = context->GroupsRepository();

    FGroupsList->clear();
    const TGroups groups = repository->GetAll(false, true, false);
    for (int i = 0; i < groups.Count(); ++i)
        FGroupsList->addItem(groups.Items(i).GroupName);
    FGroupsList->setCurrentIndex(-1);
    FMergeWith->setEnabled(FGroupsList->count() > 0);

    FGroupPanel->setVisible(withPicture);
    FGroupName->setText(group.GroupName);
    FGroupPicture->clear();
    if (withPicture && group.GroupImage && !group.GroupImage->Empty()) {
        TJPEGImage picture(group.GroupImage->Bytes());
        if (picture.Decode() != TJPEGDecodeResult::Failed)
            FGroupPicture->setPixmap(QPixmap::fromImage(picture.Bitmap().scaled(
                PictureSize, PictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }

    FAddGroup->setEnabled(allowAdd);
    (allowAdd ? FAddGroup : FSkipGroup)->setChecked(true);
    if (FMergeWith->isEnabled() && repository->HasGroupWithName(group.GroupName)) {
        FMergeWith->setChecked(true);
        const int index = FGroupsList->findText(group.GroupName, Qt::MatchFixedString);
        FGroupsList->setCurrentIndex(index >= 0 ? index : 0);
        FAddGroup->setEnabled(false);
    }
    UpdateGroupsList();

    FQuestion->setText(L(QuestionText).replace(QStringLiteral("%s"), group.GroupName));

    FGroupCreateForm.reset();
    FNewGroupName->clear();
    try {
        FGroupCreateForm = GroupCreateForm(FRegistry);
    } catch (const std::exception&) {
        // Not registered: the choice is not offered.
    }
    FAnotherName->setEnabled(FGroupCreateForm != nullptr);
}

void TFormGroupReplace::Execute(TGroupAction& action) {
    action = TGroupAction();
    if (!FGroup || ShowModal() != mrOk)
        return;
    action.OutGroup = FGroup->Clone();
    const std::shared_ptr<IGroupsRepository> repository = FContext->GroupsRepository();
    if (FMergeWith->isChecked()) {
        action.Action = TGroupAction::ImportIntoExisting;
        if (!FGroupsList->currentText().isEmpty())
            action.InGroup = repository->GetByName(FGroupsList->currentText(), true);
    } else if (FAnotherName->isChecked()) {
        action.Action = TGroupAction::UseNewGroup;
        if (!FNewGroupName->text().isEmpty())
            action.InGroup = repository->GetByName(FNewGroupName->text(), true);
    } else if (FSkipGroup->isChecked()) {
        action.Action = TGroupAction::SkipGroup;
    } else if (FAddGroup->isChecked()) {
        action.Action = TGroupAction::AddToCollection;
    }
}

void TFormGroupReplace::closeEvent(QCloseEvent* event) {
    if (!ApplicationClosing()) {
        event->ignore();
        return;
    }
    TDBForm::closeEvent(event);
}

void TFormGroupReplace::ChooseMergeWith() {
    if (FGroupsList->currentIndex() < 0 && FGroupsList->count() > 0)
        FGroupsList->setCurrentIndex(0);
    UpdateGroupsList();
}

void TFormGroupReplace::ChooseAnotherName() {
    UpdateGroupsList();
    if (MessageBoxDB(this, L(NewGroupConfirmText), L(WarningCaption), TD_ICON_WARNING,
                     TD_BUTTON_OK | TD_BUTTON_CANCEL) == ID_OK) {
        QString name;
        bool created = false;
        // A slot must not let an exception into Qt's event loop.
        try {
            std::shared_ptr<IGroupCreateForm> form = std::exchange(FGroupCreateForm, nullptr);
            if (!form)
                form = GroupCreateForm(FRegistry);
            if (form && FGroup)
                form->CreateGroupFromImage(FGroup->GroupCode, FGroup->GroupImage.get(), name, created);
        } catch (const std::exception& e) {
            EventLogException(e);
            created = false;
        }
        if (created) {
            FNewGroupName->setText(name);
            OkClick();
            return;
        }
    }
    FSkipGroup->setChecked(true);
    UpdateGroupsList();
}

void TFormGroupReplace::UpdateGroupsList() {
    FGroupsList->setEnabled(FMergeWith->isChecked());
}

void TFormGroupReplace::OkClick() {
    SetModalResult(mrOk);
}

void ShowGroupReplace(const std::shared_ptr<IDBContext>& context, const TGroup& group, bool allowAdd,
                      TGroupAction& action, TFormInterfaces& registry) {
    RunDialog(context, group, allowAdd, false, action, registry);
}

void ShowGroupReplaceWithPicture(const std::shared_ptr<IDBContext>& context, const TGroup& group,
                                 bool allowAdd, TGroupAction& action, TFormInterfaces& registry) {
    RunDialog(context, group, allowAdd, true, action, registry);
}

void InstallGroupReplaceQuestions(TFormInterfaces& registry) {
    SetGroupReplaceQuestions(std::make_shared<TGroupReplaceQuestions>(registry));
}
