#pragma once
// The base of the picture classes: a picture that tells whether it is empty and its size, and loads
// and saves itself as the bytes of its file format. Picture classes of further formats derive from it.

#include <QByteArray>

#include <memory>

class TGraphic {
public:
    virtual ~TGraphic() = default;

    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Replaces the picture by the one `bytes` hold; false, and the picture empty, when they hold none
    // this class reads.
    virtual bool LoadFromBytes(const QByteArray& bytes) = 0;
    virtual QByteArray SaveToBytes() const = 0;
    // Takes the picture of `source`; false, and nothing changed, for a kind this class cannot take.
    virtual bool Assign(const TGraphic& source) = 0;
    // A new picture of the same class with the same content.
    virtual std::unique_ptr<TGraphic> Clone() const = 0;

protected:
    TGraphic() = default;
    TGraphic(const TGraphic&) = default;
    TGraphic& operator=(const TGraphic&) = default;
};
