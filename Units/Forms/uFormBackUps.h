#pragma once
// The window of a collection's backup copies: when each was made and its size, newest first; a copy
// made now, and a chosen one put back in the collection's place (the collection as it is is kept as
// a copy first, and the open collection is opened again). GUI thread only.

#include "uDBForm.h"

class QLabel;
class QPushButton;
class QTreeWidget;

class TFormBackUps : public TDBForm {
    Q_OBJECT
public:
    // Object names of the controls, which the tests share.
    static inline const QString ListName = QStringLiteral("LvBackUps");
    static inline const QString BackUpNowName = QStringLiteral("BtnBackUpNow");
    static inline const QString RestoreName = QStringLiteral("BtnRestore");
    static inline const QString CloseName = QStringLiteral("BtnClose");

    QString GetFormID() const override { return QStringLiteral("BackUps"); }

    // Blocking: the window for the collection file until the user closes it.
    void Execute(const QString& collectionFile);

    // The list's rows as shown: date, then size.
    QStringList Rows() const;

protected:
    void FormCreate() override;

private:
    void FillList();
    void BackUpNow();
    void Restore();
    void SelectionChanged();

    QString FCollectionFile;
    QLabel* FPathLabel = nullptr;
    QTreeWidget* FList = nullptr;
    QPushButton* FBackUpNow = nullptr;
    QPushButton* FRestore = nullptr;
    QPushButton* FClose = nullptr;
};
