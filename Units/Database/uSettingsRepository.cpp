/*
 * Reads and writes the one settings row through commands made by the context. Each call builds its
 * own command, fills its lists and runs it once.
 */
#include "uSettingsRepository.h"

namespace {

const QString SettingsTable = QStringLiteral("DBSettings");
// The table holds one row: every statement on it takes all rows.
const QString AllRows = QStringLiteral("1 = 1");

} // namespace

std::unique_ptr<TSettings> TSettingsRepository::Get() {
    auto settings = std::make_unique<TSettings>();
    const auto select = Context()->NewSelectCommand(SettingsTable);
    select->AddValue(std::make_unique<TAllParameter>());
    select->AddCondition(std::make_unique<TCustomConditionParameter>(AllRows));
    // Execute leaves the rows open at the first one, so the load reads that row. The rows stay in
    // the command, which must therefore outlive the load.
    if (select->Execute() > 0)
        settings->LoadFromDataSet(select->DataSet());
    return settings;
}

bool TSettingsRepository::Update(const TSettings& settings) {
    const auto update = Context()->NewUpdateCommand(SettingsTable, false);
    update->AddValue(std::make_unique<TIntegerParameter>(QStringLiteral("DBJpegCompressionQuality"),
                                                         settings.JpegCompressionQuality));
    update->AddValue(
        std::make_unique<TIntegerParameter>(QStringLiteral("ThImageSize"), settings.ThumbnailSize));
    update->AddValue(std::make_unique<TStringParameter>(QStringLiteral("DBName"), settings.Name));
    update->AddValue(
        std::make_unique<TStringParameter>(QStringLiteral("DBDescription"), settings.Description, sqlEqual));
    // An update always renders WHERE, and SQLite refuses one with nothing after it, so even a
    // change to the whole table needs a condition.
    update->AddCondition(std::make_unique<TCustomConditionParameter>(AllRows));
    update->Execute();
    return true;
}
