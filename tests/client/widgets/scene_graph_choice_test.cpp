// The browser views' scene graph: software where GL itself is drawn by the
// CPU (or missing), GL where a GPU driver draws it.
#include "client/widgets/SceneGraphChoice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QQuickWindow>
#include <string_view>

namespace {

TEST(SceneGraphChoice, RendererNamesOfCpuRasterizersAreKnown) {
  struct Case {
    std::string_view renderer;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa DRI swrast", true},
      {"Google SwiftShader", true},
      {"llvmpipe via lavapipe", true},
      {"GDI Generic", true},
      {"Microsoft Basic Render Driver", true},
      {"LLVMPIPE", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"virgl", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(client::IsSoftwareRenderer(c.renderer), c.software) << c.renderer;
}

TEST(SceneGraphChoice, WithoutASharedGlContextTheViewsDrawInSoftware) {
  // Offscreen, and no shared context asked for: there is no GL to draw with.
  static int argc = 1;
  static char name[] = "scene_graph_choice_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  ASSERT_FALSE(client::SoftwareSceneGraph());
  EXPECT_TRUE(client::ChooseSceneGraph());
  EXPECT_TRUE(client::SoftwareSceneGraph());
  EXPECT_EQ(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
}

}  // namespace
