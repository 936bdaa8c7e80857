#pragma once
// What the properties and group scenarios need beyond the shared support: menus whose sub-menus are
// filled only as they open, and the properties window's pages.
#include "CollectionSupport.h"

#include "UnitEditLinkForm.h"
#include "Zarvik.Controls.WebLink.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace Scenario {

// Chooses the entry of the next popup menu by caption path ("Collection Item/Rating/3"), opening each
// sub-menu as the pointer does before looking into it: the program fills some only when they open.
inline std::shared_ptr<TMenuChoice> ChooseThroughMenus(const QString& captionPath) {
    auto choice = std::make_shared<TMenuChoice>();
    auto* timer = new QTimer(QCoreApplication::instance());
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, started, choice, captionPath] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            if (started->elapsed() > 20000) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        choice->Opened = true;
        QMenu* current = menu;
        const QStringList parts = captionPath.split(u'/');
        for (int i = 0; i < parts.size(); ++i) {
            choice->Captions = MenuCaptions(*current);
            QAction* step = MenuEntry(*current, parts[i]);
            if (!step || !step->isEnabled()) {
                choice->Found = step != nullptr;
                menu->close();
                return;
            }
            const QRect where = current->actionGeometry(step);
            current->setActiveAction(step);
            QTest::mouseClick(current, Qt::LeftButton, {}, where.center());
            if (i + 1 == parts.size()) {
                choice->Found = choice->Enabled = true;
                return;
            }
            QMenu* sub = step->menu();
            if (!sub) {
                menu->close();
                return;
            }
            WaitFor([sub] { return sub->isVisible(); }, 5000);
            if (!sub->isVisible())
                sub->popup(current->mapToGlobal(where.topRight()));
            current = sub;
        }
    });
    timer->start();
    return choice;
}

// Right-clicks the picture after picking it, as ChooseForPicture does, through sub-menus filled on opening.
inline std::shared_ptr<TMenuChoice> ChooseForPictureThrough(TExplorer& explorer, const QString& name,
                                                            const QString& captionPath) {
    explorer.Select(name);
    Pause(1000);
    auto choice = ChooseThroughMenus(captionPath);
    QWidget* viewport = explorer.List().viewport();
    explorer.List().setFocus(Qt::MouseFocusReason);
    Click(viewport, explorer.ItemRect(name).center(), Qt::RightButton);
    WaitFor([choice] { return choice->Opened && !QApplication::activePopupWidget(); }, 10000);
    return choice;
}

// F2 on the list's item (a group or person place by its path), the new name typed into the list's
// editor and Enter.
inline void RenameInList(TExplorer& explorer, const QString& item, const QString& to) {
    ASSERT_TRUE(WaitFor([&] { return explorer.Shows(item); })) << explorer.Names().join(u',').toStdString();
    explorer.Select(item);
    explorer.Key(Qt::Key_F2);
    QWidget* editor = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        editor = QApplication::focusWidget();
        return editor && editor != explorer.List().viewport() && editor != &explorer.List() &&
               explorer.List().isAncestorOf(editor);
    }, 5000)) << "F2 opened no editor for " << item.toStdString();
    Key(editor, Qt::Key_A, Qt::ControlModifier);
    Type(editor, to);
    Key(editor, Qt::Key_Return);
}

// The properties window of the picture, opened from its item menu.
inline QWidget* OpenProperties(TExplorer& explorer, const QString& name) {
    const auto choice = ChooseForPicture(explorer, name, QStringLiteral("Properties"));
    EXPECT_TRUE(choice->Enabled) << choice->Captions.join(u',').toStdString();
    return WaitForWindow(QStringLiteral("PropertiesForm"));
}

// The properties window of IMG_0001.jpg and IMG_0002.jpg of the folder shown, both picked and the menu
// of the second's "Properties" chosen.
inline QWidget* OpenPropertiesOfTheFirstTwo(TExplorer& explorer) {
    explorer.Select(QStringLiteral("IMG_0001.jpg"));
    explorer.Select(QStringLiteral("IMG_0002.jpg"), Qt::ControlModifier);
    Pause(1000);
    const auto choice =
        explorer.ChooseFromItemMenu(QStringLiteral("IMG_0002.jpg"), QStringLiteral("Properties"));
    EXPECT_TRUE(choice->Enabled) << choice->Captions.join(u',').toStdString();
    return WaitForWindow(QStringLiteral("PropertiesForm"));
}

// The page's tab in the properties window's tab bar, clicked.
inline void OpenPropertiesPage(QWidget* window, const QString& caption) {
    auto* pages = qobject_cast<QTabWidget*>(Child(window, QStringLiteral("PcMain")));
    ASSERT_NE(pages, nullptr);
    QTabBar* bar = pages->tabBar();
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i).remove(u'&') == caption) {
            Click(bar, bar->tabRect(i).center());
            ASSERT_EQ(pages->currentIndex(), i);
            return;
        }
    FAIL() << "no page " << caption.toStdString();
}

// On the Groups page: the group picked among those offered and added to the picture's groups.
inline void AddToGroupOnThePage(QWidget* window, const QString& name) {
    OpenPropertiesPage(window, QStringLiteral("Groups"));
    auto* available = qobject_cast<QListWidget*>(Child(window, QStringLiteral("LstAvaliableGroups")));
    ASSERT_NE(available, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !available->findItems(name, Qt::MatchExactly).isEmpty(); }))
        << "the groups offered: " << available->count();
    QListWidgetItem* group = available->findItems(name, Qt::MatchExactly).front();
    available->scrollToItem(group);
    Click(available->viewport(), available->visualItemRect(group).center());
    Click(Child(window, QStringLiteral("BtnAddGroup")));
}

// The link controls of the Additional page, in the order shown.
inline QList<Zarvik::TWebLink*> ShownLinks(QWidget* window) {
    QList<Zarvik::TWebLink*> links;
    for (auto* link : Child(window, QStringLiteral("LinksScrollBox"))->findChildren<Zarvik::TWebLink*>())
        if (link->isVisible())
            links << link;
    std::sort(links.begin(), links.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    return links;
}

// "Add link", the type chosen with the arrow keys (`typeSteps` down from the first, "ID"), the name
// and value typed into the editor and Ok; the editor closes unless it refused.
inline void AddLinkOfType(QWidget* window, int typeSteps, const QString& name, const QString& value,
                          bool refused = false) {
    Click(Child(window, QStringLiteral("WlAddLink")));
    QWidget* editor = WaitForWindow(QStringLiteral("TFormEditLink"), 5000);
    ASSERT_NE(editor, nullptr) << "Add link opened no editor";
    QWidget* type = Child(editor, EditLinkFormNames::CbLinkType);
    auto* edit = qobject_cast<QLineEdit*>(Child(editor, EditLinkFormNames::EdName));
    auto* memo = qobject_cast<QPlainTextEdit*>(Child(editor, EditLinkFormNames::EdValue));
    ASSERT_TRUE(type && edit && memo);
    type->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < typeSteps; ++i)
        Key(type, Qt::Key_Down);
    Click(edit);
    Type(edit, name);
    Click(memo);
    Type(memo, value);
    Click(Child(editor, EditLinkFormNames::BtnOk));
    if (refused) {
        EXPECT_TRUE(editor->isVisible()) << "the editor closed on a refused link";
        Click(Child(editor, EditLinkFormNames::BtnCancel));
    }
    EXPECT_TRUE(WaitFor([&] { return !WaitForWindow(QStringLiteral("TFormEditLink"), 0); }, 5000));
}

inline void AddLink(QWidget* window, const QString& name, const QString& value, bool refused = false) {
    AddLinkOfType(window, 0, name, value, refused);
}

} // namespace Scenario
