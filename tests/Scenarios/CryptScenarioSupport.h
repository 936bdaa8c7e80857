#pragma once
// What the scenarios that encrypt and decrypt pictures through the explorer share: the password typed
// into the program's windows and how an encrypted file looks on disk.
#include "ScenarioSupport.h"

#include "ExplorerUnit.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace Scenario {

inline const QString CryptPassword = QStringLiteral("Sea and sand 7");

// What the program writes in front of every file it encrypts, after one byte.
inline bool LooksEncrypted(const QString& path) {
    return FileBytes(path).mid(1, 8) == QByteArrayLiteral(".LUMRCRT");
}

// The window system hands the keyboard back to the explorer once a menu or a dialog of it closed; the
// offscreen platform leaves that to the one who drives it.
inline void BackToExplorer(TExplorer& explorer) {
    explorer.Form().activateWindow();
    WaitFor([&] { return explorer.Form().isActiveWindow(); }, 5000);
}

// Types the new password twice in the encrypt window and confirms it.
inline void TypeNewPassword(QWidget* window) {
    auto* password = window->findChild<QLineEdit*>(QStringLiteral("EdPassword"));
    auto* confirm = window->findChild<QLineEdit*>(QStringLiteral("EdPasswordConfirm"));
    auto* ok = window->findChild<QAbstractButton*>(QStringLiteral("BtOk"));
    ASSERT_TRUE(password && confirm && ok) << "the encrypt window lacks its password fields";
    Type(password, CryptPassword);
    Type(confirm, CryptPassword);
    Click(ok);
}

// Types the password in the window that asks for a file's password and confirms it.
inline void TypePassword(QWidget* window) {
    auto* password = window->findChild<QLineEdit*>(QStringLiteral("EdPassword"));
    auto* ok = window->findChild<QAbstractButton*>(QStringLiteral("BtOk"));
    ASSERT_TRUE(password && ok) << "the password window lacks its field";
    Type(password, CryptPassword);
    Click(ok);
}

} // namespace Scenario
