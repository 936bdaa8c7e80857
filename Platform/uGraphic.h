#pragma once
// The base of the picture classes: a picture that tells whether it is empty and its size, and loads
// and saves itself as the bytes of its file format, or at a stream's position. Picture classes of
// further formats derive from it.

#include <QByteArray>
#include <QIODevice>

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
    // Reads from the stream's position; false, and the picture empty, as LoadFromBytes. By default the
    // rest of the stream is the picture; a format that knows where it ends stops there, so another
    // picture may follow it.
    virtual bool LoadFromStream(QIODevice& stream) { return LoadFromBytes(stream.readAll()); }
    // Writes at the stream's position; false when there is nothing to write or the stream takes less.
    virtual bool SaveToStream(QIODevice& stream) const {
        const QByteArray bytes = SaveToBytes();
        return !bytes.isEmpty() && stream.write(bytes) == bytes.size();
    }
    // Takes the picture of `source`; false, and nothing changed, for a kind this class cannot take.
    virtual bool Assign(const TGraphic& source) = 0;
    // A new picture of the same class with the same content.
    virtual std::unique_ptr<TGraphic> Clone() const = 0;

protected:
    TGraphic() = default;
    TGraphic(const TGraphic&) = default;
    TGraphic& operator=(const TGraphic&) = default;
};
