// A view hosted in a window of its own, on a virtual screen of the test's
// own (Xvfb: windows nest there, the offscreen platform cannot nest them):
// no window until the host is first shown; then a window of the host's
// size, inside the outer window, shown with the host, that stays the same
// window when the view gains a texture child (as a browser view does when
// its page starts). With the software scene graph, no window of its own.
#include "client/widgets/OwnWindow.h"

#include <gtest/gtest.h>

#include "tests/support/EventLoopWait.h"
#include "tests/support/VirtualScreen.h"

#include <QApplication>
#include <QOpenGLWidget>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QVBoxLayout>
#include <QWindow>

namespace {

class OwnWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::ApplicationOnVirtualScreen("own_window_tests")); }

  void SetUp() override {
    outer_.resize(400, 300);
    auto* column = new QVBoxLayout(&outer_);
    view_ = new QWidget(nullptr);
    // Laid out nowhere yet, a view may have no size (a browser view had none).
    view_->resize(0, 0);
    host_ = client::HostInOwnWindow(view_, &outer_, client::Embedding::kAlways);
    column->addWidget(host_);
  }

  // True once the view's window stands inside the outer window and shows.
  bool Embedded() const {
    QWindow* window = view_->windowHandle();
    return window != nullptr && window->parent() == outer_.windowHandle() && window->isVisible();
  }

  QWidget outer_;
  QPointer<QWidget> view_;
  QWidget* host_ = nullptr;
};

TEST_F(OwnWindowTest, TheViewGetsNoWindowUntilItsHostIsShown) {
  EXPECT_EQ(client::HostOf(view_), host_);
  host_->hide();
  outer_.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(view_->testAttribute(Qt::WA_WState_Created));
  EXPECT_EQ(view_->windowHandle(), nullptr);

  host_->show();
  ASSERT_TRUE(testsupport::WaitServingEvents([this] { return Embedded(); }, 5000));
  EXPECT_TRUE(view_->isVisible());
  EXPECT_FALSE(view_->testAttribute(Qt::WA_OutsideWSRange)) << "a window of no size is never mapped";
  EXPECT_FALSE(view_->size().isEmpty());
}

TEST_F(OwnWindowTest, TheEmbeddedWindowFollowsTheHostsVisibility) {
  outer_.show();
  ASSERT_TRUE(testsupport::WaitServingEvents([this] { return Embedded(); }, 5000));
  host_->hide();
  EXPECT_FALSE(view_->windowHandle()->isVisible());
  host_->show();
  EXPECT_TRUE(testsupport::WaitServingEvents([this] { return Embedded(); }, 5000));
}

TEST_F(OwnWindowTest, ATextureChildLaterKeepsTheEmbeddedWindow) {
  outer_.show();
  ASSERT_TRUE(testsupport::WaitServingEvents([this] { return Embedded(); }, 5000));
  QWindow* before = view_->windowHandle();
  auto* surface = new QOpenGLWidget(view_);
  surface->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(view_->windowHandle(), before) << "the view's window was made anew, outside the container";
  EXPECT_TRUE(Embedded());
}

TEST_F(OwnWindowTest, TheViewGoesWithItsHost) {
  outer_.show();
  ASSERT_TRUE(testsupport::WaitServingEvents([this] { return Embedded(); }, 5000));
  delete host_;
  EXPECT_TRUE(view_.isNull());
}

// With the software scene graph a browser view draws like any other widget:
// no window of its own even where windows nest.
TEST_F(OwnWindowTest, WithTheSoftwareSceneGraphTheViewIsAnOrdinaryChild) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  auto* view = new QWidget(nullptr);
  QWidget* host = client::HostInOwnWindow(view, &outer_);
  outer_.layout()->addWidget(host);
  EXPECT_EQ(view->parentWidget(), host);
  outer_.show();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(view->isVisible());
  EXPECT_FALSE(view->isWindow());
  EXPECT_EQ(view->windowHandle(), nullptr);
}

}  // namespace
