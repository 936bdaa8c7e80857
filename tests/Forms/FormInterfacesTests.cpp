/*
 * Tests the registry that turns window interfaces into windows. A window class is registered for
 * an interface, and accessors such as ViewerForm then hand out counted references: some kinds
 * share a single open window, others get a new one for each request. Windows are made only on the
 * GUI thread, and the end of the last reference is reported there even if a worker drops it. The
 * test windows outlive their references, so the fixture destroys what is left after each test.
 */
#include "FormsTestSupport.h"
#include "uExceptions.h"
#include "uFormCollection.h"
#include "uWindowInterfaces.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

// Test windows under the real interfaces. Each kind counts its live windows.
template <class I> class TInterfaceForm : public TTestForm, public I {
public:
    TInterfaceForm() { ++Alive; }
    ~TInterfaceForm() override { --Alive; }
    // Counts for this one window, while the static counter below adds up all windows of the same
    // kind.
    int Destroyed = 0;
    // Only records the call and does not free the window, so a test can still read the window
    // after the last reference is gone.
    void InterfaceDestroyed() override {
        ++Destroyed;
        ++InterfaceDestroyedCalls;
        OnGuiThread = IsMainThread();
    }
    // Each interface makes its own class from the template and so has its own set of these
    // statics.
    static inline int Alive = 0;
    static inline int InterfaceDestroyedCalls = 0;
    static inline bool OnGuiThread = false;
};

using TViewer = TInterfaceForm<IViewerForm>;
using TAboutBox = TInterfaceForm<IAboutForm>;
using TSteganographyWindow = TInterfaceForm<ISteganographyForm>;

// A viewer that asks for its own interface while it is being made.
class TSelfAskingViewer : public TTestForm, public IViewerForm {
public:
    // FormCreate takes no arguments, so the registry to ask has to be placed here before the
    // viewer is made.
    static inline TFormInterfaces* Registry = nullptr;
    // Stays -1 if FormCreate never ran; otherwise 0 means that it got nothing and 1 that it got a
    // window.
    static inline int AskedAndGot = -1;

protected:
    void FormCreate() override { AskedAndGot = ViewerForm(*Registry) != nullptr ? 1 : 0; }
};

class FormInterfacesTest : public testing::Test {
protected:
    void SetUp() override {
        FRegistry.RegisterFormInterface<IViewerForm, TViewer>();
        FRegistry.RegisterFormInterface<IAboutForm, TAboutBox>();
        FRegistry.RegisterFormInterface<ISteganographyForm, TSteganographyWindow>();
    }
    // The windows the registry made are the test's to free.
    void TearDown() override {
        // Counts down so that a form leaving the collection doesn't shift the ones still to be
        // visited.
        for (int i = TFormCollection::Instance().Count() - 1; i >= 0; --i)
            DestroyForm(TFormCollection::Instance().GetFormByIndex(i));
    }
    // The interface and the form class are separate bases of the same window, so getting from one
    // to the other takes a dynamic_cast through the whole object.
    static TDBForm* FormOf(IFormInterface* intf) { return dynamic_cast<TDBForm*>(intf); }

    // Each test has a registry of its own, so the registrations in SetUp never meet earlier ones.
    TFormInterfaces FRegistry;
};

TEST_F(FormInterfacesTest, ASingleWindowIsMadeOnceUntilItIsDestroyed) {
    const auto first = ViewerForm(FRegistry);
    const auto second = ViewerForm(FRegistry);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(TViewer::Alive, 1);
    // Two references are held, and the registry adds none of its own to the count.
    EXPECT_EQ(FormOf(first.get())->InterfaceRefCount(), 2);

    TDBForm* old = FormOf(first.get());
    // The window is destroyed while first and second still refer to it. The registry must forget
    // it all the same and make a new one for the next request.
    DestroyForm(old);
    const auto third = ViewerForm(FRegistry);
    ASSERT_NE(third, nullptr);
    // The new window may land at the address of the old one, so the live count is checked and not
    // the pointers.
    EXPECT_EQ(TViewer::Alive, 1);
    EXPECT_NE(FormOf(third.get())->WindowID(), QString());
}

TEST_F(FormInterfacesTest, AccessorsWithoutARegistryUseTheProgramOne) {
    // The program's registry hears of the end from the window's destructor.
    TFormInterfaces& program = FormInterfaces();
    // The program's registry outlives the test and a second registration is an error, so the flag
    // guards against the test being run again in the same process.
    static bool registered = false;
    if (!registered) {
        program.RegisterFormInterface<IOptionsForm, TInterfaceForm<IOptionsForm>>();
        registered = true;
    }
    const auto options = OptionsForm();
    ASSERT_NE(options, nullptr);
    DestroyForm(FormOf(options.get()));
    EXPECT_EQ(TInterfaceForm<IOptionsForm>::Alive, 0);
    const auto again = OptionsForm();
    EXPECT_EQ(TInterfaceForm<IOptionsForm>::Alive, 1);
}

TEST_F(FormInterfacesTest, CurrentViewerMakesNothing) {
    // With no viewer open this gives nothing, where ViewerForm would make one.
    EXPECT_EQ(CurrentViewer(FRegistry), nullptr);
    EXPECT_EQ(TViewer::Alive, 0);
    const auto viewer = ViewerForm(FRegistry);
    EXPECT_EQ(CurrentViewer(FRegistry).get(), viewer.get());
}

TEST_F(FormInterfacesTest, AWindowAskingForItselfWhileMadeGetsNothing) {
    // FRegistry already has a class for IViewerForm and takes no second one, so this test needs a
    // separate registry.
    TFormInterfaces registry;
    registry.RegisterFormInterface<IViewerForm, TSelfAskingViewer>();
    TSelfAskingViewer::Registry = &registry;
    const auto viewer = ViewerForm(registry);
    EXPECT_NE(viewer, nullptr);
    EXPECT_EQ(TSelfAskingViewer::AskedAndGot, 0);
    // The refused request during creation must not spoil the registration: the finished window is
    // now the single one.
    EXPECT_EQ(ViewerForm(registry).get(), viewer.get());
}

TEST_F(FormInterfacesTest, AWorkerGetsAnOpenSingleWindowButCannotMakeOne) {
    QString message;
    // The exception is caught inside the thread, because one that leaves a thread's function
    // terminates the program. The message is read only after join.
    std::thread([&] {
        try {
            AboutForm(FRegistry);
        } catch (const Exception& e) {
            message = e.Message();
        }
    }).join();
    EXPECT_EQ(message, QStringLiteral("Can't create form using child thread!"));
    EXPECT_EQ(TAboutBox::Alive, 0);

    const auto about = AboutForm(FRegistry);
    IAboutForm* fromWorker = nullptr;
    std::thread([&] {
        // Dropped on the worker: its reference is released on the GUI thread.
        fromWorker = AboutForm(FRegistry).get();
    }).join();
    // Only the address is compared; about keeps the window referenced throughout.
    EXPECT_EQ(fromWorker, about.get());
    // The count is back at 1 once the GUI thread has handled the worker's release, so events must
    // be processed first.
    EXPECT_TRUE(ProcessEventsUntil([&] { return FormOf(about.get())->InterfaceRefCount() == 1; }));
}

TEST_F(FormInterfacesTest, NewWindowsAreMadeForEveryRequest) {
    const auto first = SteganographyForm(FRegistry);
    const auto second = SteganographyForm(FRegistry);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(TSteganographyWindow::Alive, 2);

    QString message;
    std::thread([&] {
        try {
            SteganographyForm(FRegistry);
        } catch (const Exception& e) {
            message = e.Message();
        }
    }).join();
    EXPECT_EQ(message, QStringLiteral("Can't create form from non-main thread!"));
    // The refused request left no third window behind.
    EXPECT_EQ(TSteganographyWindow::Alive, 2);
}

TEST_F(FormInterfacesTest, TheLastReleaseCallsInterfaceDestroyedOnTheGuiThread) {
    TSteganographyWindow::InterfaceDestroyedCalls = 0;
    auto first = SteganographyForm(FRegistry);
    TSteganographyWindow* window = static_cast<TSteganographyWindow*>(FormOf(first.get()));
    // The copy keeps the count above zero when first is reset, so only the second reset is the
    // last release, and Destroyed must end at 1 and not 2.
    auto copy = first;
    first.reset();
    copy.reset();
    EXPECT_EQ(window->Destroyed, 1);
    EXPECT_EQ(window->InterfaceRefCount(), 0);

    auto onWorker = SteganographyForm(FRegistry);
    window = static_cast<TSteganographyWindow*>(FormOf(onWorker.get()));
    // Cleared because the release above already set it on this thread.
    TSteganographyWindow::OnGuiThread = false;
    std::thread([&] { onWorker.reset(); }).join();
    // After join the release is only queued. Destroyed can't change before this thread processes
    // events, which makes the check free of races.
    EXPECT_EQ(window->Destroyed, 0);
    EXPECT_TRUE(ProcessEventsUntil([&] { return window->Destroyed == 1; }));
    EXPECT_TRUE(TSteganographyWindow::OnGuiThread);
}

TEST_F(FormInterfacesTest, AReleaseAfterTheWindowIsGoneTouchesNothing) {
    auto encrypt = SteganographyForm(FRegistry);
    // From here the reference outlives its window, and resetting it must not reach into the freed
    // object.
    DestroyForm(FormOf(encrypt.get()));
    encrypt.reset();
    auto onWorker = SteganographyForm(FRegistry);
    DestroyForm(FormOf(onWorker.get()));
    std::thread([&] { onWorker.reset(); }).join();
    // Delivers whatever the worker's release may have queued, so that its effect falls within this
    // test.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(TSteganographyWindow::Alive, 0);
}

TEST_F(FormInterfacesTest, RegistrationErrors) {
    try {
        FRegistry.RegisterFormInterface<IViewerForm, TViewer>();
        // Reached only if nothing was thrown, since a missing exception would otherwise pass
        // unnoticed.
        ADD_FAILURE() << "a second registration was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Duplicates not allowed"));
    }
    // The accessors are wrapped so that each is called, and throws, inside the try below.
    for (const auto& ask : std::vector<std::function<void()>>{[this] { ShareForm(FRegistry); },
                                                              [this] { CDExportForm(FRegistry); }}) {
        try {
            ask();
            ADD_FAILURE() << "an unregistered interface gave a window";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Item not found"));
        }
    }
    // Without creation an unregistered single window is simply not open.
    EXPECT_EQ(FRegistry.GetSingleForm<ICDExportForm>(false), nullptr);
}

TEST_F(FormInterfacesTest, AskingWhetherAWindowIsRegisteredMakesNothing) {
    EXPECT_TRUE(FRegistry.IsRegistered<IViewerForm>());
    // The question can be put by type or by GUID, and an empty GUID is never registered.
    EXPECT_TRUE(FRegistry.IsRegistered(ISteganographyForm::IID));
    EXPECT_FALSE(FRegistry.IsRegistered<IShareForm>());
    EXPECT_FALSE(FRegistry.IsRegistered(TGUID()));
    EXPECT_EQ(TViewer::Alive, 0);
    EXPECT_EQ(TFormCollection::Instance().Count(), 0);
}

TEST(WindowInterfacesTest, EveryInterfaceHasItsOwnGuid) {
    const std::vector<TGUID> ids{IFormInterface::IID,
                                 IDBForm::IID,
                                 IImageSource::IID,
                                 IImageEditor::IID,
                                 IViewerForm::IID,
                                 IAboutForm::IID,
                                 IOptionsForm::IID,
                                 IRequestPasswordForm::IID,
                                 IBatchProcessingForm::IID,
                                 IJpegOptionsForm::IID,
                                 ISelectSourceForm::IID,
                                 IImportForm::IID,
                                 IStringPromtForm::IID,
                                 IEncryptForm::IID,
                                 ISteganographyForm::IID,
                                 IShareForm::IID,
                                 IShareLinkForm::IID,
                                 IGroupsSelectForm::IID,
                                 IGroupInfoForm::IID,
                                 IGroupCreateForm::IID,
                                 ICollectionAddItemForm::IID,
                                 ICDExportForm::IID,
                                 ICDMapperForm::IID,
                                 ISelectLocationForm::IID,
                                 ILinkItemSelectForm::IID,
                                 IBackgroundTaskStatusForm::IID,
                                 IFormCollectionPreviewSettings::IID,
                                 IFormLinkItemEditor::IID,
                                 IFullScreenControl::IID,
                                 IFullScreenImageForm::IID,
                                 ISlideShowForm::IID,
                                 IFormSelectDuplicateDirectories::IID};
    EXPECT_EQ(ids.size(), 32u);
    // A set drops duplicates, so two interfaces sharing a GUID would make it smaller than the list
    // of 32.
    EXPECT_EQ(std::set<TGUID>(ids.begin(), ids.end()).size(), ids.size());
    for (const TGUID& id : ids)
        EXPECT_FALSE(id.isNull());
    // Pins one value and its text form, in braces and upper case.
    EXPECT_EQ(GUIDToString(IViewerForm::IID), QStringLiteral("{951665C9-EDA5-44BD-B833-B5543B58DF04}"));
}

TEST(WindowInterfacesTest, AWindowAnswersQueriesForItsInterfaces) {
    const auto viewer = MakeForm<TViewer>();
    IDBForm* asked = viewer.get();
    // The cast moves the pointer to the window's IViewerForm part, which is the address the query
    // has to return.
    EXPECT_EQ(asked->QueryInterface<IViewerForm>(), static_cast<IViewerForm*>(viewer.get()));
    EXPECT_EQ(asked->QueryInterface<IAboutForm>(), nullptr);
    // Show and RestoreFromMinimized of every window interface are the window's own.
    IFormInterface* intf = static_cast<IViewerForm*>(viewer.get());
    intf->Show();
    EXPECT_TRUE(viewer->isVisible());
}

} // namespace
