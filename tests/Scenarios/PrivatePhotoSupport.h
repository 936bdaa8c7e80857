#pragma once
// What the scenarios on private photos share: a submenu entry of an item's menu chosen as the pointer
// chooses it, and a picture made private from its menu with "Show private photos" ticked after.
#include "CollectionSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace Scenario {

// Right-clicks the item and chooses `entry` in the submenu `submenu`, which fills itself as it opens
// (the collection item's menu does), as the pointer does: onto the submenu, then the entry.
inline std::shared_ptr<TMenuChoice> ChooseFromItemSubmenu(TExplorer& explorer, const QString& name,
                                                          const QString& submenu, const QString& entry) {
    auto choice = std::make_shared<TMenuChoice>();
    auto* timer = new QTimer(QCoreApplication::instance());
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, choice, submenu, entry, started] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            if (started->elapsed() > 10000) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        choice->Opened = true;
        QAction* parent = MenuEntry(*menu, submenu);
        if (!parent || !parent->menu() || !parent->isEnabled()) {
            choice->Captions = MenuCaptions(*menu);
            menu->close();
            return;
        }
        menu->setActiveAction(parent);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(parent).center());
        QMenu* sub = parent->menu();
        WaitFor([sub] { return sub->isVisible(); }, 5000);
        choice->Captions = MenuCaptions(*sub);
        QAction* found = MenuEntry(*sub, entry);
        choice->Found = found != nullptr;
        choice->Enabled = found && found->isEnabled();
        if (!choice->Enabled) {
            menu->close();
            return;
        }
        sub->setActiveAction(found);
        QTest::mouseClick(sub, Qt::LeftButton, {}, sub->actionGeometry(found).center());
    });
    timer->start();
    QWidget* viewport = explorer.List().viewport();
    explorer.List().setFocus(Qt::MouseFocusReason);
    Click(viewport, explorer.ItemRect(name).center(), Qt::RightButton);
    WaitFor([choice] { return choice->Opened && !QApplication::activePopupWidget(); }, 10000);
    return choice;
}

// Makes the first of the folder's pictures private from its menu (it leaves the list), then ticks
// "Show private photos" (it comes back); the folder is shown and its pictures collected.
inline void MakeTheFirstPrivateThenShowPrivatePhotos(TExplorer& explorer, const QString& folder,
                                                     const QStringList& photos) {
    explorer.Open(folder);
    // The picture folder is the collection's: the program takes its pictures in by itself.
    ASSERT_TRUE(WaitFor([&] { return CurrentCollection().RecordsOf(photos[0]) == 1; }))
        << "the picture never reached the collection";
    // Listed again, the item carries its record.
    explorer.Key(Qt::Key_F5);
    ASSERT_TRUE(explorer.WaitUntilListed(folder));
    explorer.Select(QStringLiteral("IMG_0001.jpg"));
    const auto hide = ChooseFromItemSubmenu(explorer, QStringLiteral("IMG_0001.jpg"),
                                            QStringLiteral("Collection Item"), QStringLiteral("Private"));
    ASSERT_TRUE(hide->Enabled) << hide->Captions.join(u", ").toStdString();
    ASSERT_TRUE(WaitFor([&] {
        return CurrentCollection()
                   .Value(QStringLiteral("SELECT Access FROM ImageTable WHERE FFileName = ?"), {photos[0]})
                   .toInt() == 1;
    })) << "the picture did not become private";
    explorer.Key(Qt::Key_F5);
    ASSERT_TRUE(explorer.WaitUntilListed(folder));
    EXPECT_EQ(explorer.Names(), QStringList{"IMG_0002.jpg"});

    const auto show =
        explorer.ChooseFromItemMenu(QString(), QStringLiteral("View settings/Show private photos"));
    ASSERT_TRUE(show->Enabled) << show->Captions.join(u", ").toStdString();
    ASSERT_TRUE(explorer.WaitUntilListed(folder));
}

} // namespace Scenario
