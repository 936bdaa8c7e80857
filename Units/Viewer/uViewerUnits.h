#pragma once
// What the viewer units install at start-up: the preview viewer's factory and the frame stepper of the
// hover preview. GUI thread, once.

void RegisterViewerUnits();
