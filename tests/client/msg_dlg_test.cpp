/*
 * Tests the message box through a polling timer that inspects it from within its own modal loop,
 * since ShowMsgDlg does not return while the box is open. The helper must therefore be armed
 * before the box is asked for; it runs the test's callback and then clicks the button. Other cases
 * drive a box directly to check Escape and the sizes. The last one sends a message from a worker
 * thread and shows that the reply does not wait for the box to close.
 */
#include "client/widgets/MsgDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <future>
#include <thread>

#include "platform/qt/QtDispatcher.h"

namespace {

class MsgDlgTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "msg_dlg_tests";
    static char* argv[] = {name, nullptr};
    // Made just once and left alive, as Qt allows a single application object in a process.
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};

client::TfrmMsgDlg* shown_box() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = dynamic_cast<client::TfrmMsgDlg*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// Runs `on_box` once a box shows (from inside its modal loop), then closes it.
void when_box_shows(std::function<void(client::TfrmMsgDlg&)> on_box) {
  // Polls, because the box appears later inside a nested loop. The timer keeps firing there and
  // stops itself at the first visible box.
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, on_box] {
    if (auto* box = shown_box()) {
      timer->stop();
      // The timer is deleted later because this code runs inside its own timeout signal.
      timer->deleteLater();
      on_box(*box);
      box->btn1()->click();
    }
  });
  timer->start(1);
}

}  // namespace

TEST_F(MsgDlgTest, EmptyCaptionBecomesTheDefaultAndTheButtonCloses) {
  QString title, text;
  bool modal = false;
  when_box_shows([&](client::TfrmMsgDlg& box) {
    title = box.windowTitle();
    text = box.lblMsg()->text();
    modal = box.isModal() && (box.windowFlags() & Qt::WindowStaysOnTopHint);
  });
  // Blocks until the helper's click closes the box, so the captured values are filled in when it
  // returns.
  client::ShowMsgDlg(QStringLiteral("用户名不能为空"), QString());
  EXPECT_EQ(title, QStringLiteral("信息提示"));
  EXPECT_EQ(text, QStringLiteral("用户名不能为空"));
  EXPECT_TRUE(modal);
  EXPECT_EQ(shown_box(), nullptr);
}

TEST_F(MsgDlgTest, EscapeClosesTheBox) {
  client::TfrmMsgDlg box;
  box.SetMsg(QStringLiteral("x"));
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  QTest::keyClick(&box, Qt::Key_Escape);
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.result(), QDialog::Rejected);
}

TEST_F(MsgDlgTest, BoxIsSizedToItsText) {
  client::TfrmMsgDlg small_box, wide_box;
  small_box.SetMsg(QStringLiteral("密码错误"));
  EXPECT_EQ(small_box.size(), QSize(240, 180));
  EXPECT_LE(small_box.lblMsg()->width(), 204);
  // The button sits 68 pixels above the bottom at both sizes: 180 - 112 here and 225 - 157 for the
  // wide box.
  EXPECT_EQ(small_box.btn1()->y(), 112);
  wide_box.SetMsg(QString(80, QChar(u'房')));
  EXPECT_EQ(wide_box.size(), QSize(300, 225));
  EXPECT_EQ(wide_box.btn1()->y(), 157);
  EXPECT_EQ(wide_box.lblMsg()->width(), 266);
  // The label holds every line of the wrapped text, also when long words
  // wrap early and need more lines than the text's width suggests.
  for (const QString& msg : {QString(80, QChar(u'房')),
                             QStringLiteral("连接失败 abcdefghijklmnopqrstuvwxyz0123 abcdefghijklmnopqrstuvwxyz0123 "
                                            "abcdefghijklmnopqrstuvwxyz0123 abcdefghijklmnopqrstuvwxyz0123")}) {
    client::TfrmMsgDlg box;
    box.SetMsg(msg);
    const QLabel& label = *box.lblMsg();
    // The height of 10000 leaves the wrapped text unbounded, so the result is what it really needs
    // at the label's width.
    const QRect needed = label.fontMetrics().boundingRect(QRect(0, 0, label.width(), 10000), Qt::TextWordWrap, msg);
    EXPECT_GE(label.height(), needed.height()) << msg.toStdString();
    EXPECT_LE(label.geometry().bottom(), box.btn1()->y());
  }
}

TEST_F(MsgDlgTest, ShownInsideAMessageSentFromAWorkerItIsQueuedAndTheSenderIsAnswered) {
  platform::qt::QtDispatcher dispatcher;
  QObject owner;
  std::atomic<bool> box_seen_in_handler{false};
  const platform::WindowHandle target = platform::qt::attach_target(&owner, [&](uint32_t, uintptr_t, intptr_t) {
    client::ShowMsgDlg(QStringLiteral("房间已关闭"), QStringLiteral("提示"));
    box_seen_in_handler = shown_box() != nullptr;
    return intptr_t{5};
  });
  ASSERT_NE(target, 0u);

  std::promise<intptr_t> answered;
  auto answer = answered.get_future();
  // SendMessage waits for the handler's answer, which needs this thread's event loop, so the
  // sender must be another thread.
  std::thread worker([&] { answered.set_value(platform::SendMessage(target, 1, 0, 0)); });

  bool answered_before_box_closed = false;
  QString title;
  QEventLoop loop;
  when_box_shows([&](client::TfrmMsgDlg& box) {
    title = box.windowTitle();
    // Checked while the box is still open. Were the sender held until it closed, this wait would
    // run out after ten seconds.
    answered_before_box_closed = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
  });
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);  // a generous deadline, not a timing
  loop.exec();
  worker.join();
  EXPECT_FALSE(box_seen_in_handler);
  EXPECT_TRUE(answered_before_box_closed);
  EXPECT_EQ(answer.get(), 5);
  EXPECT_EQ(title, QStringLiteral("提示"));
}
