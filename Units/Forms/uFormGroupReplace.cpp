/*
 * Asks what to do with a group met during an import and turns the answer into a TGroupAction.
 * RunDialog gathers the facts, creates the form with a callback that opens the window for new
 * groups, runs it and passes the answer to GroupActionForAnswer. The rules for what is enabled,
 * preselected and answered sit in helpers such as GroupReplaceLayout and GroupReplaceAnswer, while
 * the form shows their results and reports clicks. The free functions and the installed
 * TGroupReplaceQuestions all go through RunDialog. The window cannot be dismissed without a choice
 * unless the application is closing.
 */
#include "uFormGroupReplace.h"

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

// The group's picture at the panel's size; null when there is none or it cannot be read.
QImage PanelPicture(const TGroup& group) {
    if (!group.GroupImage || group.GroupImage->Empty())
        return {};
    // Decoded in an object of its own, so the group's picture, const here, is left as it is.
    TJPEGImage picture(group.GroupImage->Bytes());
    // Only Failed counts as unreadable; a picture with another result is shown.
    if (picture.Decode() == TJPEGDecodeResult::Failed)
        return {};
    // The proportions are kept, so a 200 × 100 picture becomes 48 × 24 and does not fill the
    // square.
    return picture.Bitmap().scaled(PictureSize, PictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Blocks until the dialog ends. The action is written on both paths: from the answer, or as a
// default TGroupAction when there was none, so what the caller had in it is lost.
void RunDialog(const std::shared_ptr<IDBContext>& context, const TGroup& group, bool allowAdd,
               bool withPicture, TGroupAction& action, TFormInterfaces& registry) {
    TGroupReplaceRequest request;
    request.Facts.GroupName = group.GroupName;
    request.Facts.GroupNames = GroupNamesToReplaceWith(context);
    request.Facts.AllowAdd = allowAdd;
    request.Facts.GroupCreateRegistered = registry.IsRegistered<IGroupCreateForm>();
    request.ShowGroupPanel = withPicture;
    // The picture is not decoded when the panel that would show it stays hidden.
    if (withPicture)
        request.Picture = PanelPicture(group);
    // The form is destroyed when this function returns, and the callback it holds goes with it, so
    // the callback's reference to the registry lasts no longer than this call.
    const std::unique_ptr<TFormGroupReplace> form(
        CreateForm<TFormGroupReplace>(std::move(request), NewGroupWindowCreator(registry, group)));
    const std::optional<TGroupReplaceAnswer> answer = form->Execute();
    action =
        answer ? GroupActionForAnswer(context, group, answer->Action, answer->InGroupName) : TGroupAction();
}

// Lets code that knows only IGroupReplaceQuestions open the dialog. It keeps a reference to the
// registry, which must live as long as the installed object.
class TGroupReplaceQuestions : public IGroupReplaceQuestions {
public:
    explicit TGroupReplaceQuestions(TFormInterfaces& registry) : FRegistry(registry) {}

    void ShowGroupReplace(const std::shared_ptr<IDBContext>& context, const TGroup& group, bool allowAdd,
                          TGroupAction& action) override {
        RunDialog(context, group, allowAdd, false, action, FRegistry);
    }
    void ShowGroupReplaceWithPicture(const std::shared_ptr<IDBContext>& context, const TGroup& group,
                                     bool allowAdd, TGroupAction& action) override {
        RunDialog(context, group, allowAdd, true, action, FRegistry);
    }
    void ShowError(const QString& text, const QString& caption) override {
        MessageBoxDB(nullptr, text, caption, TD_ICON_ERROR, TD_BUTTON_OK);
    }

private:
    TFormInterfaces& FRegistry;
};

} // namespace

struct TFormGroupReplace::TWidgets {
    QLabel* Question = nullptr;
    QWidget* GroupPanel = nullptr;
    QLabel* GroupPicture = nullptr;
    QLineEdit* GroupName = nullptr;
    QRadioButton* AddGroup = nullptr;
    QRadioButton* MergeWith = nullptr;
    QComboBox* GroupsList = nullptr;
    QRadioButton* AnotherName = nullptr;
    QLineEdit* NewGroupName = nullptr;
    QRadioButton* SkipGroup = nullptr;
    QPushButton* Ok = nullptr;

    // Gives the button of a choice. SkipGroup leaves the switch and shares the final return, so a
    // value outside the four also ends there and callers need no null check once FormCreate has
    // run.
    QRadioButton* Button(TGroupReplaceChoice choice) const {
        switch (choice) {
        case TGroupReplaceChoice::AddGroup:
            return AddGroup;
        case TGroupReplaceChoice::MergeWith:
            return MergeWith;
        case TGroupReplaceChoice::AnotherName:
            return AnotherName;
        case TGroupReplaceChoice::SkipGroup:
            break;
        }
        return SkipGroup;
    }
};

// Only stores its arguments. The controls are made in FormCreate, which reads FRequest, so the
// request has to be in place before that.
TFormGroupReplace::TFormGroupReplace(TGroupReplaceRequest request, TCreateGroup createGroup)
    : FRequest(std::move(request)), FCreateGroup(std::move(createGroup)),
      FWidgets(std::make_unique<TWidgets>()) {}

// Defined here because the unique_ptr member needs the complete TWidgets to delete it.
TFormGroupReplace::~TFormGroupReplace() = default;

QString TFormGroupReplace::GetFormID() const {
    return FormID;
}

void TFormGroupReplace::FormCreate() {
    namespace Names = GroupReplaceControls;
    TWidgets& w = *FWidgets;
    setWindowTitle(L(CaptionText));
    auto* layout = new QVBoxLayout(this);

    auto* infoPanel = new QHBoxLayout();
    auto* infoPicture = new QLabel(this);
    infoPicture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    infoPanel->addWidget(infoPicture, 0, Qt::AlignTop);
    // The name goes in after the translation, since L has to be given the fixed text, not one that
    // differs with each group.
    w.Question = new QLabel(L(QuestionText).replace(QStringLiteral("%s"), FRequest.Facts.GroupName), this);
    w.Question->setObjectName(Names::Question);
    w.Question->setWordWrap(true);
    infoPanel->addWidget(w.Question, 1);
    layout->addLayout(infoPanel);

    w.GroupPanel = new QWidget(this);
    w.GroupPanel->setObjectName(Names::GroupPanel);
    auto* groupLayout = new QHBoxLayout(w.GroupPanel);
    w.GroupPicture = new QLabel(w.GroupPanel);
    w.GroupPicture->setObjectName(Names::GroupPicture);
    w.GroupPicture->setFixedSize(PictureSize, PictureSize);
    // Without a picture the label stays blank but keeps its fixed size, so the name beside it does
    // not shift.
    if (!FRequest.Picture.isNull())
        w.GroupPicture->setPixmap(QPixmap::fromImage(FRequest.Picture));
    groupLayout->addWidget(w.GroupPicture);
    groupLayout->addWidget(new QLabel(L(GroupLabelText) + u':', w.GroupPanel));
    w.GroupName = new QLineEdit(FRequest.Facts.GroupName, w.GroupPanel);
    w.GroupName->setObjectName(Names::GroupName);
    w.GroupName->setReadOnly(true);
    groupLayout->addWidget(w.GroupName, 1);
    layout->addWidget(w.GroupPanel);
    // The panel is built in both variants and only hidden in one, so its control pointers are
    // valid either way.
    w.GroupPanel->setVisible(FRequest.ShowGroupPanel);

    // One parent, so the four choices exclude each other.
    auto* choicePanel = new QWidget(this);
    auto* choices = new QGridLayout(choicePanel);
    w.AddGroup = new QRadioButton(L(AddGroupText), choicePanel);
    w.AddGroup->setObjectName(Names::AddGroup);
    w.MergeWith = new QRadioButton(L(MergeWithText), choicePanel);
    w.MergeWith->setObjectName(Names::MergeWith);
    w.GroupsList = new QComboBox(choicePanel);
    w.GroupsList->setObjectName(Names::GroupsList);
    w.GroupsList->setEditable(false);
    w.GroupsList->addItems(FRequest.Facts.GroupNames);
    w.AnotherName = new QRadioButton(L(AnotherNameText), choicePanel);
    w.AnotherName->setObjectName(Names::AnotherName);
    w.NewGroupName = new QLineEdit(choicePanel);
    w.NewGroupName->setObjectName(Names::NewGroupName);
    // The name comes from the window for new groups through ChooseAnotherName; typing here would
    // name a group that was not created.
    w.NewGroupName->setReadOnly(true);
    w.NewGroupName->setPlaceholderText(L(GroupLabelText));
    w.SkipGroup = new QRadioButton(L(SkipGroupText), choicePanel);
    w.SkipGroup->setObjectName(Names::SkipGroup);
    choices->addWidget(w.AddGroup, 0, 0, 1, 2);
    choices->addWidget(w.MergeWith, 1, 0);
    choices->addWidget(w.GroupsList, 1, 1);
    choices->addWidget(w.AnotherName, 2, 0);
    choices->addWidget(w.NewGroupName, 2, 1);
    choices->addWidget(w.SkipGroup, 3, 0, 1, 2);
    layout->addWidget(choicePanel);

    w.Ok = new QPushButton(L(OkText), this);
    w.Ok->setObjectName(Names::OkButton);
    w.Ok->setDefault(true);
    layout->addWidget(w.Ok, 0, Qt::AlignRight);

    // Applied after the list has its items, since an index set on an empty list would select
    // nothing.
    const TGroupReplaceLayout opening = GroupReplaceLayout(FRequest.Facts);
    w.AddGroup->setEnabled(opening.AddEnabled);
    w.MergeWith->setEnabled(opening.MergeEnabled);
    w.AnotherName->setEnabled(opening.AnotherNameEnabled);
    w.GroupsList->setCurrentIndex(opening.ListIndex);
    w.Button(opening.Choice)->setChecked(true);
    // The preselection above starts no slot, so the list is brought in line with it by hand.
    UpdateGroupsList();

    // clicked, not toggled: only the user's choice starts these, never a preselection.
    connect(w.MergeWith, &QRadioButton::clicked, this, &TFormGroupReplace::ChooseMergeWith);
    connect(w.AddGroup, &QRadioButton::clicked, this, &TFormGroupReplace::UpdateGroupsList);
    connect(w.SkipGroup, &QRadioButton::clicked, this, &TFormGroupReplace::UpdateGroupsList);
    connect(w.AnotherName, &QRadioButton::clicked, this, &TFormGroupReplace::ChooseAnotherName);
    // Only ends the modal run; Execute reads the choice from the controls afterwards.
    connect(w.Ok, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

// The controls outlive the modal run, so the answer can be read from them after it. A result other
// than mrOk gives nullopt, which RunDialog turns into the default action.
std::optional<TGroupReplaceAnswer> TFormGroupReplace::Execute() {
    if (ShowModal() != mrOk)
        return std::nullopt;
    return GroupReplaceAnswer(Choice(), FWidgets->GroupsList->currentText(), FWidgets->NewGroupName->text());
}

// Closing the window is not an answer, so the event is ignored and the question stays up. When the
// application closes it is let through; otherwise this dialog would hold up the exit.
void TFormGroupReplace::closeEvent(QCloseEvent* event) {
    if (!ApplicationClosing()) {
        event->ignore();
        return;
    }
    TDBForm::closeEvent(event);
}

// The radio buttons are the only record of the choice. SkipGroup is the fallback and is not
// tested, so a state with no button checked also counts as skipping.
TGroupReplaceChoice TFormGroupReplace::Choice() const {
    for (const TGroupReplaceChoice choice :
         {TGroupReplaceChoice::AddGroup, TGroupReplaceChoice::MergeWith, TGroupReplaceChoice::AnotherName})
        if (FWidgets->Button(choice)->isChecked())
            return choice;
    return TGroupReplaceChoice::SkipGroup;
}

// MergeListIndex settles the row from the current index and the number of rows, before the list's
// enabled state is updated.
void TFormGroupReplace::ChooseMergeWith() {
    QComboBox* list = FWidgets->GroupsList;
    list->setCurrentIndex(MergeListIndex(list->currentIndex(), list->count()));
    UpdateGroupsList();
}

// Needs both the user's confirmation and a name from the callback. With them the dialog ends as if
// OK had been clicked; if either is missing, the choice falls back to SkipGroup, so AnotherName
// does not stay checked without a created group.
void TFormGroupReplace::ChooseAnotherName() {
    UpdateGroupsList();
    if (MessageBoxDB(this, L(NewGroupConfirmText), L(WarningCaption), TD_ICON_WARNING,
                     TD_BUTTON_OK | TD_BUTTON_CANCEL) == ID_OK) {
        // An unset callback is not called and counts the same as a creation window that was
        // cancelled.
        const std::optional<QString> name = FCreateGroup ? FCreateGroup() : std::nullopt;
        if (name) {
            // The text is set before the modal run ends, because Execute takes the new name from
            // this box.
            FWidgets->NewGroupName->setText(*name);
            SetModalResult(mrOk);
            return;
        }
    }
    // setChecked sends no clicked signal, so the slot connected to SkipGroup does not run and the
    // list has to be updated here.
    FWidgets->SkipGroup->setChecked(true);
    UpdateGroupsList();
}

void TFormGroupReplace::UpdateGroupsList() {
    FWidgets->GroupsList->setEnabled(GroupsListEnabled(Choice()));
}

// The callback owns a copy of the code and a clone of the group, so it does not depend on the
// caller's group staying alive. The registry is held by reference and must outlive the callback.
TCreateGroup NewGroupWindowCreator(TFormInterfaces& registry, const TGroup& group) {
    const QString code = group.GroupCode;
    // A shared_ptr keeps the lambda copyable, which a captured unique_ptr would not.
    const std::shared_ptr<const TGroup> picture = group.Clone();
    return [&registry, code, picture]() -> std::optional<QString> {
        // Called from a slot: nothing may reach Qt's event loop.
        try {
            QString name;
            bool created = false;
            // With no creation window available, created stays false and the result is nullopt,
            // the same as after a cancel. Success is told by created, not by the name being
            // filled.
            if (const std::shared_ptr<IGroupCreateForm> form = GroupCreateForm(registry))
                form->CreateGroupFromImage(code, picture->GroupImage.get(), name, created);
            if (created)
                return name;
        } catch (const std::exception& e) {
            // A failure is logged and then falls through to nullopt, so ChooseAnotherName goes
            // back to SkipGroup.
            EventLogException(e);
        }
        return std::nullopt;
    };
}

// The variant without the picture panel, for callers that have the registry at hand.
void ShowGroupReplace(const std::shared_ptr<IDBContext>& context, const TGroup& group, bool allowAdd,
                      TGroupAction& action, TFormInterfaces& registry) {
    RunDialog(context, group, allowAdd, false, action, registry);
}

void ShowGroupReplaceWithPicture(const std::shared_ptr<IDBContext>& context, const TGroup& group,
                                 bool allowAdd, TGroupAction& action, TFormInterfaces& registry) {
    RunDialog(context, group, allowAdd, true, action, registry);
}

// From here on, questions asked through IGroupReplaceQuestions open this dialog and look up the
// window for new groups in the given registry.
void InstallGroupReplaceQuestions(TFormInterfaces& registry) {
    SetGroupReplaceQuestions(std::make_shared<TGroupReplaceQuestions>(registry));
}
