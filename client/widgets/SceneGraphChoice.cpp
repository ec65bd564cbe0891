#include "client/widgets/SceneGraphChoice.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <array>
#include <cctype>
#include <string>

namespace client {

bool IsSoftwareRenderer(std::string_view renderer) {
  std::string lower(renderer);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static constexpr std::array<std::string_view, 8> kNames = {
      "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader", "lavapipe", "gdi generic",
      "basic render driver"};
  for (std::string_view name : kNames) {
    if (lower.find(name) != std::string::npos) return true;
  }
  return false;
}

namespace {

// The renderer's name from the shared context; empty when there is no GL.
std::string SharedRenderer() {
  QOpenGLContext* shared = QOpenGLContext::globalShareContext();
  if (shared == nullptr) return {};
  QOffscreenSurface surface;
  surface.setFormat(shared->format());
  surface.create();
  if (!surface.isValid() || !shared->makeCurrent(&surface)) return {};
  const auto* name = reinterpret_cast<const char*>(shared->functions()->glGetString(GL_RENDERER));
  std::string renderer = name != nullptr ? name : "";
  shared->doneCurrent();
  return renderer;
}

}  // namespace

bool ChooseSceneGraph() {
  const std::string renderer = SharedRenderer();
  const bool software = renderer.empty() || IsSoftwareRenderer(renderer);
  if (software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return software;
}

// The backend's name, not graphicsApi(): Qt 6.4 goes on reporting OpenGL
// there after the software scene graph was chosen.
bool SoftwareSceneGraph() { return QQuickWindow::sceneGraphBackend() == QLatin1String("software"); }

}  // namespace client
