#pragma once
// The drawing of person previews for the collection's persons: the picture decoded for speed and
// centred, shrunk to fit, on a transparent square.

#include "uPersons.h"

class TPersonPreviewMaker : public IPersonPreviewMaker {
public:
    // A size of 0 or less gives a null picture.
    QImage MakePreview(const TJPEGImage& image, int size) override;
};

// Makes TPersonPreviewMaker the process's preview maker; the start-up routine calls it once.
void InstallPersonPreviewMaker();
