#pragma once

// A browser view in a window of its own, embedded where a container is laid
// out. A widget window that holds a browser view composes the whole window
// with GL on every flush, however small the change (a scrolling text step,
// a picture frame); a window without one flushes only the changed rectangle
// as a raster picture. Hosting each browser view in its own window keeps the
// widget windows raster, and a browser's own frames compose its own area.

#include <QWidget>

namespace client {

enum class Embedding {
  kWherePlatformNests,  // X11 and Wayland nest windows, offscreen cannot;
                        // and only while the views draw with GL
  kAlways,              // for tests of the embedding itself
};

// `view`, made without a parent (a parent would mark its window as one that
// holds a browser), is shown inside the returned widget, which takes
// `parent` and goes where the view would have gone. The view's window is
// made and embedded only when the returned widget is first shown (a page
// nobody looks at costs no window); from then on showing, hiding and sizing
// the returned widget do the same to the view. The view is deleted with it
// (first, while its window still stands). Where windows cannot nest, or the
// views draw with the software scene graph (SceneGraphChoice.h), the view is
// an ordinary child of the returned widget.
QWidget* HostInOwnWindow(QWidget* view, QWidget* parent, Embedding embedding = Embedding::kWherePlatformNests);

// The widget that hosts `view`, or the view itself when it is not hosted.
QWidget* HostOf(QWidget* view);

}  // namespace client
