/*
 * Fills two lists, one of plain routines with their names and IDs and one of factory functions for
 * effects with settings, and finds a name by ID across both. RegisterEffects has to run before the
 * lists or the lookup are of use; until then both lists are empty and a lookup ends at "Unknown".
 */
#include "uEffectsManager.h"

#include "Effects.h"
#include "EffectsFilters.h"
#include "ExEffectsUnit.h"
#include "OptimizeImageUnit.h"
#include "uCustomMatrixEffect.h"
#include "uTranslate.h"

void TEffectsManager::RegisterEffects() {
    // Emptied first, so a second call builds the same lists again instead of doubling them, with
    // the names translated anew.
    FBaseEffects.clear();
    FExEffects.clear();
    const auto add = [this](TBaseEffectProc proc, const char* name, const char* id) {
        FBaseEffects.push_back({std::move(proc), TExEffect::TranslateEffectText(QString::fromLatin1(name)),
                                QString::fromLatin1(id)});
    };
    // Wraps a plain function in a callable for the list. The exact parameter types also settle
    // which function is meant if a name has overloads.
    const auto simple = [](void (*routine)(QImage&, QImage&, const TEffectProgressCallback&)) {
        return [routine](QImage& s, QImage& d, const TEffectProgressCallback& p) { routine(s, d, p); };
    };
    add(simple(Sepia), "Sepia", "{CA27D483-3F3D-4805-B5CE-56E3D9C3F3ED}");
    add(simple(GrayScale), "Grayscale", "{92C0D214-A561-4AAA-937E-CD3110905524}");
    add(simple(Dither), "Dither", "{0A18043D-1696-4B18-A532-8B0EE731B865}");
    add(simple(Inverse), "Inverse", "{62BE35C1-3C56-4AAC-B521-46076CB1DE20}");
    add(simple(AutoLevels), "Auto levels", "{F28C1B08-8C3B-4522-BE41-64998F58AC31}");
    add(simple(AutoColors), "Auto colors", "{B09B7105-8FB8-4E1B-B1D5-09486B33ED5B}");
    add(simple(Emboss), "Emboss", "{1262A88E-55C5-4894-873F-ED458D1CDD8C}");
    add(simple(Smoothing), "Smoothing", "{C0EF3036-EFB4-459E-A16E-6DE8AA7D6EBD}");
    add(simple(OptimizeImage), "Optimize image", "{718F3546-E030-4CBF-BE61-49DAD7232B10}");
    // Stores functions that make an effect, not effects: nothing is constructed until a caller
    // runs one.
    FExEffects = {CreateExEffect<TDisorderEffect>,     CreateExEffect<TGausBlur>,
                  CreateExEffect<TSplitBlurEffect>,    CreateExEffect<TSharpen>,
                  CreateExEffect<TPixelsEffect>,       CreateExEffect<TWaveEffect>,
                  CreateExEffect<TGrayScaleEffect>,    CreateExEffect<TSepeaEffect>,
                  CreateExEffect<TReplaceColorEffect>, CreateExEffect<TAddColorNoiseEffect>,
                  CreateExEffect<TAddMonoNoiseEffect>, CreateExEffect<TFishEyeEffect>,
                  CreateExEffect<TTwistEffect>,        CreateExEffect<TCustomMatrixEffect>};
}

QString TEffectsManager::GetEffectNameByID(const QString& id) const {
    for (const TBaseEffectProcW& effect : FBaseEffects)
        if (effect.ID == id)
            return effect.Name;
    for (TExEffectsClass create : FExEffects) {
        // A class holds its ID and name in the object, so one is made to be asked and freed at the
        // end of the round. An ID found nowhere costs one object of each class. The comparison is
        // exact, letter case included.
        const std::unique_ptr<TExEffect> instance = create();
        if (instance->GetID() == id)
            return instance->GetName();
    }
    return TranslateTextAnyScope(QStringLiteral("Unknown"));
}
