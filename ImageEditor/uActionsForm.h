#pragma once
// The editor's companion window listing the steps of its undo history, an icon per tool and the
// current step marked; from it the steps are saved to a ".dbact" file, or such a file is loaded and
// replayed on the current picture. One per editor, made with it and bound to it once. GUI thread.

#include "uDBForm.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QListWidget;
class TImageEditor;
enum class THistoryAction;

// One entry: its action string and the index of its icon.
struct TActionObject {
    QString Action;
    int ImageIndex = 0;
};

// The entry of an action: its text (translated in "Editor"; the effects tool's own caption when it
// gives one) and icon index; an unknown tool has no text and icon 0.
TActionObject ActionEntry(const QString& action, QString& text);
// The name chosen in the save dialog with ".dbact" appended unless it ends so in any case.
QString ActionsFileName(const QString& chosen);

class TActionsForm : public TDBForm {
    Q_OBJECT
public:
    static inline const QString ListName = QStringLiteral("ActionList");
    static inline const QString SaveLinkName = QStringLiteral("SaveToFileLink");
    static inline const QString LoadLinkName = QStringLiteral("LoadFromFileLink");
    static inline const QString CloseLinkName = QStringLiteral("CloseLink");

    explicit TActionsForm(QWidget* parent = nullptr);
    ~TActionsForm() override;

    QString GetFormID() const override { return QStringLiteral("ActionsList"); }

    // Once: the editor, and its links' icons into the image list.
    void SetEditor(TImageEditor* editor);
    // From the editor's history change, with the current step's action string.
    void OnHistoryChange(const QString& action, THistoryAction kind);
    void Clear();

    void SaveToFileClick();
    void LoadFromFileClick();
    // Undoes or redoes until the step of the row (0: the picture as opened) is the current one.
    void GoToStep(int row);

    int Position() const { return FPosition; }
    const std::vector<TActionObject>& Actions() const { return FActions; }
    QStringList ActionStrings() const;
    const std::vector<QImage>& ImageList() const { return FImages; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    class TDelegate;
    void Refresh();

    TImageEditor* FEditor = nullptr;
    std::vector<TActionObject> FActions;
    std::vector<QImage> FImages;
    int FPosition = 0;
    QListWidget* FList = nullptr;
};
