#pragma once
// What the viewer units install at start-up: the viewer window under IViewerForm, the preview viewer's
// factory and the frame stepper of the hover preview. GUI thread, once.

class TFormInterfaces;

// The viewer window as the registry's single IViewerForm window; nothing when one is registered.
void RegisterViewerWindow(TFormInterfaces& registry);
// The full-screen view, its floating panel and the slide-show window, each request a new window.
void RegisterShowWindows(TFormInterfaces& registry);
void RegisterViewerUnits();
