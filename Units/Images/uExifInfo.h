#pragma once
// What a picture tells about itself as an ordered list of lines, each with a lookup key (an
// untranslated word such as "FNumber"), a translated caption and a value text with its unit. The
// information band of the preview looks values up by key. Shared between threads only by handing over.

#include "uExifInfoHook.h"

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

// The lines of a picture's metadata, in their fixed order: camera, date, exposure, lens, size, the
// program's own XMP values and the like; a line only for a value that is not blank. With neither EXIF
// nor XMP the RAW records stand in, and without those one "Info" line says "Exif header not found.".
// Captions and words are translated (scope "PropertiesForm", then "EXIF"). False, and no lines,
// without EXIF data. What the metadata reader raises passes on, the lines so far kept. Any thread.
bool BuildExifInfoLines(TExifData* exif, TRAWExif* rawExif, TExifInfoLines& lines);
// The lines through the installed builder as an IExifInfo; nullptr when there are none.
std::shared_ptr<IExifInfo> LoadExifInfo(TExifData* exif, TRAWExif* rawExif);
