#pragma once
// The hidden main form: a second start finds this copy by its caption, it keeps the list of the
// program's main windows (the program ends when the last one closes), its check timer starts the
// deferred start-up jobs one per tick and does the housekeeping, and it runs the shutdown once.
// GUI thread only.

#include "uCollectionManager.h"
#include "uDBForm.h"

#include <QList>
#include <QPointer>
#include <QSet>

#include <exception>
#include <memory>

class QTimer;

class TFormManager : public TDBForm {
    Q_OBJECT
public:
    static constexpr int CheckInterval = 55;          // ms
    static constexpr int CloseAtStartInterval = 1000; // ms
    static constexpr int TerminateGuardDelay = 60000; // ms

    TFormManager();
    ~TFormManager() override;
    QString GetFormID() const override;

    // Normal start: marks the program started, opens the first windows, starts the check timer.
    void Run();
    // A start that ends at once: the first tick of the check timer runs the shutdown.
    void CloseApp();
    void CloseAllForms();
    // The shutdown; runs once however often it is called. Ends the message loop.
    void ExitApplication();
    void MarkApplicationStopped();
    // Shows an exception that escaped an event handler; the program goes on.
    void AeMainException(const std::exception& e);
    // One tick of the check timer (tests drive it directly).
    void CheckTimerTimer();
    void CollectionChanged(const TCollectionChange& change);

    QList<QPointer<QWidget>> MainForms() const { return FMainForms; }
    bool CheckTimerActive() const;
    int TickCount() const { return FTickCount; }
    int CycleCount() const { return FCycleCount; }

protected:
    void FormCreate() override;
    void closeEvent(QCloseEvent* event) override; // FormClose

private:
    friend void RegisterMainForm(QWidget* form);
    friend void UnRegisterMainForm(QWidget* form);
    void StartCheckTimer();
    void DropFolderWatcher();
    // Once per kind of file and session: the info given to a picture that cannot hold it stays in the
    // collection. Shown after the change's handlers have run.
    void TellInfoStaysInCollection(const QString& fileName);
    // Once per action: the files that refused the info written back keep it in the collection only.
    void TellRefusedInfoWrites();

    QList<QPointer<QWidget>> FMainForms;
    int FTickCount = 0;
    int FCycleCount = 0;
    bool FExiting = false;
    bool FDBCheckDue = false;     // the empty-collection check waits for the synchronisation
    int FLastWriteBackTick = 0;   // the tick of the last change queued for the files
    bool FTellingRefusal = false; // its notice is open
    QSet<QString> FToldKinds;     // extensions whose pictures were said to keep their info in the collection
    std::shared_ptr<IUserDirectoriesWatcher> FFolderWatcher;
    QTimer* FCheckTimer = nullptr;
    QTimer* FCloseAtStartTimer = nullptr;
};

// The form manager from its creation until the shutdown lets go of the main windows; else nullptr.
TFormManager* FormManager();

// The main windows call these from their creation and close; without a form manager, nothing.
void RegisterMainForm(QWidget* form);
void UnRegisterMainForm(QWidget* form);
int MainFormsCount();
// nullptr for an index out of range or a window already gone.
QWidget* GetFormByIndex(int index);
