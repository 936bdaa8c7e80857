#pragma once
// What a picture tells about itself as an ordered list of lines, each with a lookup key (an
// untranslated word such as "FNumber"), a translated caption and a value text with its unit. The
// information band of the preview looks values up by key; the lines are built from the loader's
// metadata by the properties area. Shared between threads only by handing over.

#include <QString>

#include <memory>
#include <vector>

class IExifInfoLine {
public:
    virtual ~IExifInfoLine() = default;
    virtual QString GetID() const = 0;
    virtual QString GetName() const = 0;
    virtual QString GetValue() const = 0;
};

class IExifInfo {
public:
    using TLines = std::vector<std::shared_ptr<IExifInfoLine>>;
    virtual ~IExifInfo() = default;
    virtual void Add(std::shared_ptr<IExifInfoLine> line) = 0;
    // The lines in order.
    virtual const TLines& Lines() const = 0;
    TLines::const_iterator begin() const { return Lines().begin(); }
    TLines::const_iterator end() const { return Lines().end(); }
    // Of the first line whose key equals the ID exactly; empty when none.
    virtual QString GetValueByID(const QString& id) const = 0;
    virtual QString GetNameByID(const QString& id) const = 0;
};

class TExifInfo : public IExifInfo {
public:
    void Add(std::shared_ptr<IExifInfoLine> line) override;
    const TLines& Lines() const override { return FLines; }
    QString GetValueByID(const QString& id) const override;
    QString GetNameByID(const QString& id) const override;

private:
    const IExifInfoLine* Find(const QString& id) const;

    TLines FLines;
};
