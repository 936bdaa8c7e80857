#pragma once
// The registry of the editor's effects: the nine simple effects (one routine each, no settings) and
// the fourteen classes of effects with settings, in their fixed order; an effect's number is its place,
// simple effects first. GUI thread (the names are translated at registration).

#include "ExEffects.h"

#include <QString>

#include <vector>

struct TBaseEffectProcW {
    TBaseEffectProc Proc;
    QString Name; // translated in the scope "Effects"
    QString ID;   // braced GUID
};

using TBaseEffectProcedures = std::vector<TBaseEffectProcW>;
using TExEffects = std::vector<TExEffectsClass>;

class TEffectsManager {
public:
    void RegisterEffects();
    const TBaseEffectProcedures& GetBaseEffects() const { return FBaseEffects; }
    const TExEffects& GetExEffects() const { return FExEffects; }
    // A simple effect's name, else the name of the first class with the ID, else "Unknown"
    // (translated without scope).
    QString GetEffectNameByID(const QString& id) const;

private:
    TBaseEffectProcedures FBaseEffects;
    TExEffects FExEffects;
};
