#pragma once

// How the browser views are drawn. Where OpenGL is itself drawn by the CPU
// (a software rasterizer: a virtual screen, a remote desktop, a machine
// without a GPU driver), drawing the views with GL costs the CPU twice: the
// browser renders its frames with the rasterizer, and every window holding a
// view is composed again with it on each flush. There the views draw with
// the software scene graph instead: the browser renders without GL and a
// view's frame is painted like any other widget, only its changed rectangle.

#include <string_view>

namespace client {

// True for the GL renderer name of a rasterizer that draws with the CPU.
bool IsSoftwareRenderer(std::string_view renderer);

// Chooses the scene graph for the browser views from the GL renderer of the
// application's shared context (software when there is none). Call it once,
// after the application object is made and before the first browser view.
// Returns true when the software scene graph was chosen.
bool ChooseSceneGraph();

// True when the browser views draw with the software scene graph.
bool SoftwareSceneGraph();

}  // namespace client
