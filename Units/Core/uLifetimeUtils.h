#pragma once
// Ending the life of lists, objects, windows and interfaces held by the caller.

#include <QObject>
#include <QPointer>
#include <concepts>
#include <memory>
#include <utility>

// Destroys every element of the list (its elements own their objects: std::unique_ptr or
// std::shared_ptr), first to last; then destroys the list and empties the pointer when `freeList` is
// set, else leaves the list empty. Nothing when the pointer holds no list.
template <class TList> void FreeList(std::unique_ptr<TList>& list, bool freeList) {
    if (!list)
        return;
    for (auto& item : *list)
        item.reset();
    if (freeList)
        list.reset();
    else
        list->clear();
}

// The same for a list of plain values, which die with the list's own clearing.
template <class TList> void FreePlainList(std::unique_ptr<TList>& list, bool freeList) {
    if (!list)
        return;
    if (freeList)
        list.reset();
    else
        list->clear();
}

template <class T> void ExchangeObjects(T& a, T& b) {
    using std::swap;
    swap(a, b);
}

// Drops our hold on an interface; the object dies with its last holder.
template <class T> void ReleaseFormOrInterface(std::shared_ptr<T>& reference) {
    reference.reset();
}

// A window is deleted once the events already queued for it have run, so a handler on the stack
// never returns into a deleted object.
template <class T>
requires std::derived_from<T, QObject>
void ReleaseFormOrInterface(QPointer<T>& reference) {
    if (reference)
        reference->deleteLater();
    reference.clear();
}
