#pragma once
// The registry that opens windows by interface. Window units register a factory under their
// interface's GUID at start-up; callers ask for the interface and get a window made on demand on
// the GUI thread. A single window exists at most once: later requests get the same one until it is
// destroyed. Other windows are made anew for every request.
//
// An interface is handed out as a shared pointer that holds one reference of the window, never
// the window: Qt owns windows. Dropping the last pointer (on any thread) releases the reference on
// the GUI thread, which calls the window's InterfaceDestroyed when it was the last one.
//
// Safe from any thread (a worker may be handed an open single window); the lock is never held
// while a window is made.

#include "uDBForm.h"
#include "uExceptions.h"
#include "uGUIDUtils.h"

#include <QPointer>

#include <any>
#include <functional>
#include <map>
#include <mutex>
#include <set>

// A window made for an interface I: the window and its implementation of I (an I* in the any).
struct TFormInstance {
    TDBForm* Form = nullptr;
    std::any Interface;
};
using TFormFactory = std::function<TFormInstance()>;

// Deleter of handed-out interfaces: releases the window's reference on the GUI thread, if it lives.
struct TFormInterfaceRelease {
    QPointer<TDBForm> Form;
    void operator()(const void*) const;
};

class TFormInterfaces {
public:
    TFormInterfaces() = default;
    TFormInterfaces(const TFormInterfaces&) = delete;
    TFormInterfaces& operator=(const TFormInterfaces&) = delete;

    // Raises Exception "Duplicates not allowed" for a GUID that is registered already.
    void RegisterFormInterface(const TGUID& id, TFormFactory factory);
    // Windows of class TForm, made by CreateForm, under I's GUID.
    template <class I, class TForm> void RegisterFormInterface() {
        RegisterFormInterface(I::IID, [] {
            TForm* form = CreateForm<TForm>();
            return TFormInstance{form, std::any(static_cast<I*>(form))};
        });
    }

    // The single window of I; nullptr while it is being made (a window asking for itself) and when
    // none is open and creation is not allowed. Making one raises Exception "Can't create form
    // using child thread!" off the GUI thread and "Item not found" for an unregistered interface.
    template <class I> std::shared_ptr<I> GetSingleForm(bool canCreate) {
        return Hand<I>(SingleForm(I::IID, canCreate));
    }
    // A new window of I. Raises off the GUI thread (the window's constructor) and "Item not found".
    template <class I> std::shared_ptr<I> CreateNewForm() { return Hand<I>(NewForm(I::IID)); }

    // Whether a factory is registered under the GUID; makes nothing and never raises. A window whose
    // interface is not registered shows its command disabled.
    bool IsRegistered(const TGUID& id) const;
    template <class I> bool IsRegistered() const { return IsRegistered(I::IID); }

    // Drops the window's single-window entry, if it has one (every window's destructor).
    void RemoveSingleForm(const TDBForm* form);
    // At the program's end, once its message loop is over: the single windows, which only the registry
    // keeps, are deleted. GUI thread.
    void DeleteSingleForms();

private:
    // A window with one reference taken for the caller.
    struct TFormRef {
        QPointer<TDBForm> Form;
        std::any Interface;
    };

    TFormRef SingleForm(const TGUID& id, bool canCreate);
    TFormRef NewForm(const TGUID& id);
    TFormFactory FactoryOf(const TGUID& id) const; // under the lock
    [[noreturn]] static void RaiseWrongInterface();

    template <class I> static std::shared_ptr<I> Hand(const TFormRef& ref) {
        if (!ref.Form)
            return nullptr;
        TFormInterfaceRelease release{ref.Form};
        if (I* const* found = std::any_cast<I*>(&ref.Interface))
            return std::shared_ptr<I>(*found, std::move(release));
        release(nullptr);
        RaiseWrongInterface();
        return nullptr;
    }

    mutable std::mutex FLock;
    std::map<TGUID, TFormFactory> FClasses;
    std::map<TGUID, TFormRef> FSingleForms;
    std::set<TGUID> FCreating;
};

// The program's registry, made on first use.
TFormInterfaces& FormInterfaces();
