#pragma once
// The collection's settings row (DBSettings) read and written through a context. Made per use by
// IDBContext::SettingsRepository, for one thread. Failures of the commands raise.

#include "uDBContext.h"
#include "uDBEntities.h"

class ISettingsRepository {
public:
    virtual ~ISettingsRepository() = default;
    // New settings with the defaults, filled from the row when there is one; the caller owns them.
    virtual std::unique_ptr<TSettings> Get() = 0;
    // Writes the JPEG quality, thumbnail size, name and description; the version and the panel and
    // hint sizes stay. True.
    virtual bool Update(const TSettings& settings) = 0;
};

class TSettingsRepository : public TBaseRepository<TSettings>, public ISettingsRepository {
public:
    using TBaseRepository<TSettings>::TBaseRepository;
    std::unique_ptr<TSettings> Get() override;
    bool Update(const TSettings& settings) override;
};
