/*
 * Keeps factories by GUID and turns a request for an interface into a window with one reference
 * taken for the caller. SingleForm looks among the open windows first and runs the factory only
 * when it finds none; NewForm runs it every time. FLock guards the three containers but is let go
 * before a factory runs, because window code may call back into the registry. The reference taken
 * here is given back by TFormInterfaceRelease when the shared pointer ends.
 */
#include "uFormInterfaces.h"

#include "uThreadBridge.h"

#include <QCoreApplication>

#include <vector>

namespace {

const QString DuplicateMessage = QStringLiteral("Duplicates not allowed");
const QString NotFoundMessage = QStringLiteral("Item not found");
const QString ChildThreadMessage = QStringLiteral("Can't create form using child thread!");
const QString WrongInterfaceMessage = QStringLiteral("Interface not supported");

} // namespace

void TFormInterfaceRelease::operator()(const void*) const {
    if (IsMainThread()) {
        if (Form)
            Form->ReleaseInterfaceRef();
        return;
    }
    // Windows die on the GUI thread only, so only there may the pointer be followed.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [form = Form] {
                // The window may have died between the posting and this call; the QPointer is null
                // then and nothing is left to release.
                if (form)
                    form->ReleaseInterfaceRef();
            },
            Qt::QueuedConnection);
}

void TFormInterfaces::RegisterFormInterface(const TGUID& id, TFormFactory factory) {
    std::lock_guard guard(FLock);
    if (!FClasses.emplace(id, std::move(factory)).second)
        throw Exception(DuplicateMessage);
}

void TFormInterfaces::RemoveSingleForm(const TDBForm* form) {
    std::lock_guard guard(FLock);
    for (auto it = FSingleForms.begin(); it != FSingleForms.end(); ++it)
        if (it->second.Form.data() == form) {
            FSingleForms.erase(it);
            return;
        }
}

void TFormInterfaces::DeleteSingleForms() {
    // QPointer, because deleting one window may delete a later one as well; that entry then reads
    // null, and deleting null does nothing.
    std::vector<QPointer<TDBForm>> forms;
    {
        std::lock_guard guard(FLock);
        for (const auto& entry : FSingleForms)
            forms.push_back(entry.second.Form);
    }
    // Outside the lock: each destructor takes its window out of the list.
    for (const QPointer<TDBForm>& form : forms)
        delete form.data();
}

TFormInterfaces::TFormRef TFormInterfaces::SingleForm(const TGUID& id, bool canCreate) {
    TFormFactory factory;
    {
        std::lock_guard guard(FLock);
        // A factory that asks for its own GUID lands here and gets an empty answer instead of
        // starting a second window.
        if (FCreating.contains(id))
            return {};
        if (const auto it = FSingleForms.find(id); it != FSingleForms.end()) {
            // Under the lock the window cannot pass its destructor, which removes it here first.
            if (it->second.Form) {
                it->second.Form->AddInterfaceRef();
                return it->second;
            }
            // A registry other than the program's is not told of the end; the pointer is.
            FSingleForms.erase(it);
        }
        if (!canCreate)
            return {};
        if (!IsMainThread())
            throw Exception(ChildThreadMessage);
        factory = FactoryOf(id);
        FCreating.insert(id);
    }
    TFormInstance made;
    try {
        made = factory();
    } catch (...) {
        // Without this, a factory that failed once would leave the GUID marked as being made, and
        // later requests would get nothing.
        std::lock_guard guard(FLock);
        FCreating.erase(id);
        throw;
    }
    std::lock_guard guard(FLock);
    FCreating.erase(id);
    if (!made.Form)
        return {};
    made.Form->AddInterfaceRef();
    return FSingleForms[id] = TFormRef{made.Form, std::move(made.Interface)};
}

TFormInterfaces::TFormRef TFormInterfaces::NewForm(const TGUID& id) {
    TFormFactory factory;
    {
        std::lock_guard guard(FLock);
        factory = FactoryOf(id);
    }
    TFormInstance made = factory();
    if (!made.Form)
        return {};
    made.Form->AddInterfaceRef();
    return TFormRef{made.Form, std::move(made.Interface)};
}

bool TFormInterfaces::IsRegistered(const TGUID& id) const {
    std::lock_guard guard(FLock);
    return FClasses.contains(id);
}

TFormFactory TFormInterfaces::FactoryOf(const TGUID& id) const {
    const auto it = FClasses.find(id);
    if (it == FClasses.end())
        throw Exception(NotFoundMessage);
    // Returned by value, so that the caller can run it after giving up the lock.
    return it->second;
}

void TFormInterfaces::RaiseWrongInterface() {
    throw Exception(WrongInterfaceMessage);
}

TFormInterfaces& FormInterfaces() {
    static TFormInterfaces registry;
    return registry;
}
