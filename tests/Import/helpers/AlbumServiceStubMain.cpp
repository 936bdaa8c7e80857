// A stand-in album service on 127.0.0.1 for trying sharing by hand: prints the "PhotoShare" settings
// that point the program at it and serves until stopped.
#include "uAlbumServiceStub.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TAlbumServiceStub stub;
    if (!stub.Server().IsListening())
        return 1;
    stub.AddAlbum({"1001", QStringLiteral("Sample album"), "public"});
    QTextStream out(stdout);
    out << "Settings for section \"PhotoShare\" (the user's settings):\n";
    for (const auto& [key, value] : stub.Settings())
        out << key << " = " << value << "\n";
    out << "Serving on " << stub.BaseUrl() << "; stop with Ctrl+C.\n";
    out.flush();
    return app.exec();
}
