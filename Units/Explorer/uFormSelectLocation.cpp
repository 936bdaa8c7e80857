/*
 * Runs a modal place picker in which the tree and the address bar follow each other, and the
 * address bar holds the answer. FormCreate builds the lasting controls, and Execute adds a tree
 * for the length of one call. The buttons, Escape and a double click all end in Finish, whose
 * result Execute reads once ShowModal returns.
 */
#include "uFormSelectLocation.h"

#include "UnitStringPromtForm.h"
#include "Zarvik.Controls.PathEditor.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "uPathProvideTreeView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Zarvik;

namespace {

constexpr int DesignedClientWidth = 508;
constexpr int DesignedClientHeight = 540;
constexpr int ExplorerPanelHeight = 476;
constexpr int PathEditorHeight = 25;
constexpr int Margin = 8;

} // namespace

TFormSelectLocation::TFormSelectLocation() {
    SetPosition(TPosition::poScreenCenter);
}

void TFormSelectLocation::FormCreate() {
    UseFontWhenAvailable(*this, QStringLiteral("Tahoma"), 11);
    FPePath = new TPathEditor(this);
    FPePath->setObjectName(QStringLiteral("PePath"));
    FPePath->setFixedHeight(PathEditorHeight);
    FPePath->SetLoadingText(L(PathEditorDefaultLoadingText));
    FPePath->SetCanBreakLoading(false);
    FPePath->SetHideExtendedButton(true);
    FPePath->SetShowBorder(true);
    FPePath->SetOnlyFileSystem(true);

    FPnExplorer = new QWidget(this);
    FPnExplorer->setObjectName(QStringLiteral("PnExplorer"));
    FPnExplorer->setMinimumHeight(ExplorerPanelHeight);
    // Left empty here; Execute puts its tree into this layout, so the layout must exist by then.
    auto* explorerLayout = new QVBoxLayout(FPnExplorer);
    explorerLayout->setContentsMargins(0, 0, 0, 0);

    FBtnOk = new QPushButton(L(QStringLiteral("Ok")), this);
    FBtnOk->setObjectName(QStringLiteral("BtnOk"));
    FBtnCancel = new QPushButton(L(QStringLiteral("Cancel")), this);
    FBtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(FBtnOk, &QPushButton::clicked, this, [this] { Finish(true); });
    connect(FBtnCancel, &QPushButton::clicked, this, [this] { Finish(false); });

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(Margin, 0, Margin, Margin);
    buttons->addStretch();
    buttons->addWidget(FBtnCancel);
    buttons->addWidget(FBtnOk);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FPePath);
    layout->addWidget(FPnExplorer, 1);
    layout->addLayout(buttons);
    resize(DesignedClientWidth, DesignedClientHeight);
}

bool TFormSelectLocation::Execute(const QString& title, const QString& initialPath, bool flag,
                                  std::unique_ptr<TPathItem>& location) {
    // Cleared first, so a cancelled call leaves null and not the caller's earlier item.
    location.reset();
    auto* tree = new TPathProvideTreeView(FPnExplorer);
    tree->setObjectName(QStringLiteral("LocationTree"));
    FPnExplorer->layout()->addWidget(tree);
    FTree = tree;
    // With the flag the tree lists every place, without it the file system's only.
    tree->SetOnlyFileSystem(!flag);
    const QMetaObject::Connection shown =
        connect(tree, &TPathProvideTreeView::OnSelectPathItem, this,
                [this](QObject*, TPathItem* item) { FPePath->SetPathItem(nullptr, item, false); });
    // A double click on a node takes the place the address bar shows.
    const QMetaObject::Connection taken =
        connect(tree, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
            // A double click is ignored while the address bar has no place, so it cannot confirm
            // an empty choice.
            if (index.isValid() && FPePath->PathEx())
                Finish(true);
        });
    const QMetaObject::Connection followed = connect(FPePath, &TPathEditor::OnChange, this, [this, tree] {
        if (FPePath->PathEx())
            tree->SelectPathItem(FPePath->PathEx());
    });
    // Runs after the filter and the connections are set, so the first load is filtered and a
    // selection it makes reaches the address bar.
    tree->LoadHomeDirectory(this);

    // Both the created item and the home item are destroyed when their branch ends, before the
    // window is shown.
    if (std::unique_ptr<TPathItem> initial = PathProviderManager().CreatePathItem(initialPath))
        FPePath->SetPathItem(initial.get());
    else {
        const THomeItem home;
        FPePath->SetPathItem(&home);
    }
    if (!title.isEmpty())
        setWindowTitle(title);

    const bool ok = ShowModal() == mrOk;
    // The Ok button does not check for a place, so the call can return true with a null location;
    // callers have to test both.
    if (ok && FPePath->PathEx())
        location = FPePath->PathEx()->Copy();
    // The address bar outlives the tree, and its handler captured the tree's raw pointer. Without
    // these calls a later change would use a deleted tree, and signals sent during the deletion
    // would still arrive.
    disconnect(shown);
    disconnect(taken);
    disconnect(followed);
    FTree = nullptr;
    delete tree;
    return ok;
}

void TFormSelectLocation::Finish(bool ok) {
    // Set before closing, because Execute compares the value ShowModal returns with mrOk.
    SetModalResult(ok ? mrOk : mrCancel);
    close();
}

void TFormSelectLocation::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Finish(false);
        return;
    }
    TThreadForm::keyPressEvent(event);
}

// Deletion waits for the event loop, so calls still running on this object can finish first.
void TFormSelectLocation::InterfaceDestroyed() {
    deleteLater();
}
