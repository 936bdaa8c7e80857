#include "uExifInfo.h"

void TExifInfo::Add(std::shared_ptr<IExifInfoLine> line) {
    if (line)
        FLines.push_back(std::move(line));
}

const IExifInfoLine* TExifInfo::Find(const QString& id) const {
    for (const auto& line : FLines)
        if (line->GetID() == id)
            return line.get();
    return nullptr;
}

QString TExifInfo::GetValueByID(const QString& id) const {
    const IExifInfoLine* line = Find(id);
    return line ? line->GetValue() : QString();
}

QString TExifInfo::GetNameByID(const QString& id) const {
    const IExifInfoLine* line = Find(id);
    return line ? line->GetName() : QString();
}
