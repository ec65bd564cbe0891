// The gift panel, its hint window and the red-envelope dialog, offscreen:
// what "赠送" raises, presets, the quantity filter, clicks and Enter, the
// lock, receivers; the hint's texts and picture; the envelope's pages, sends
// and Esc.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleOptionComboBox>
#include <QStyle>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/base/ClientConfig.h"
#include "client/room/gifts/GiftHintWindow.h"
#include "client/room/gifts/GiftPanel.h"
#include "client/room/gifts/HongBaoDialog.h"
#include "client/widgets/PictureList.h"
#include "platform/Text.h"
#include "tests/client/room/QtTestApp.h"
#include "tests/client/room/TestGif.h"
#include "tests/common/TempDir.h"
#include "tests/support/EventLoopWait.h"

namespace client::room {
namespace {

using Calls = std::vector<std::string>;

// With CHAMBERLY_SCREENSHOTS set, the windows are also saved there as PNGs
// (to look at them as a user would).
void Shot(QWidget& w, const char* name) {
  const QByteArray folder = qgetenv("CHAMBERLY_SCREENSHOTS");
  if (folder.isEmpty()) return;
  // Saving a picture does not create missing folders, so the folder has to exist first.
  std::filesystem::create_directories(folder.toStdString());
  // The result of save is not looked at: a picture that can't be written does not fail the test.
  w.grab().save(QString::fromUtf8(folder) + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png"));
}

// The id is part of the name, so gifts can be told apart, and the group decides on which tab a
// gift appears.
common::TGiftInfo Gift(int32_t id, int32_t group, int64_t price = 100) {
  common::TGiftInfo g;
  g.GiftID = id;
  g.GroupID = group;
  g.GiftName = u"礼物" + platform::from_utf8(std::to_string(id));
  g.GiftUnit = u"个";
  g.Price = price;
  g.ExchangePercent = 50;
  g.NoTick = true;
  return g;
}

// Meant as a base class: a base is constructed before the members of the derived struct, so the
// QApplication exists before the first widget or pixmap is made, which Qt requires.
struct App {
  App() { testing::EnsureApplication(); }
};

// Wires a real panel to callbacks that write each event as a string into calls, so a test can
// compare what a click raised, in order.
struct PanelFixture : App {
  PanelFixture() {
    auto list = std::make_shared<GiftCatalogue>();
    *list = {Gift(10, 1), Gift(401, 1, 5000), Gift(11, 2), Gift(413, 1), Gift(12, 1, 0)};
    gifts = list;
    QImage red(54, 54, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // One picture for each gift in the catalogue, all the same red square.
    for (size_t i = 0; i < gifts->size(); ++i) pictures.AddStretched(red);
    panel.resize(230, 200);
    panel.OnGiveGift = [this](uint32_t to, int32_t gift, int32_t count, std::u16string_view word, bool hide) {
      calls.push_back("give(" + std::to_string(to) + "," + std::to_string(gift) + "," + std::to_string(count) + "," +
                      platform::to_utf8(word) + "," + std::to_string(hide) + ")");
    };
    panel.OnSendFire = [this](uint8_t type, bool hide, int32_t count, int32_t gift) {
      calls.push_back("fire(" + std::to_string(type) + "," + std::to_string(hide) + "," + std::to_string(count) +
                      "," + std::to_string(gift) + ")");
    };
    panel.OnShowTip = [this](std::u16string_view tip) { calls.push_back("tip(" + platform::to_utf8(tip) + ")"); };
    // The panel gets the address of pictures. That member is declared before the panel, so it is
    // built earlier and destroyed later.
    panel.InitGive(1001, u"我", QString(), gifts, &pictures);
  }
  // Selects the icon of the gift at `row` of the current tab, as a click does.
  void Click(int row) {
    QListView* view = panel.view();
    // visualRect answers in the viewport's coordinates, so the click has to go to the viewport and
    // not to the view around it.
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
  }
  // Hands over the events so far and leaves the list empty, so each check sees only what came
  // after the last one.
  Calls take() { return std::exchange(calls, {}); }

  std::shared_ptr<const GiftCatalogue> gifts;
  PictureList pictures{QSize(54, 54)};
  GiftPanel panel;
  Calls calls;
};

TEST(GiftPanel, TabsShowTheirGroupsWithPictures) {
  PanelFixture f;
  ASSERT_EQ(f.panel.tabs()->count(), 4);
  EXPECT_EQ(f.panel.tabs()->tabText(0), QStringLiteral("热门"));
  EXPECT_EQ(f.panel.tabs()->tabText(3), QStringLiteral("豪华"));
  // The pointer is kept across the tab changes below, so the panel has to refill this model and
  // not give the view a new one.
  QAbstractItemModel* model = f.panel.view()->model();
  EXPECT_EQ(model->rowCount(), 4);  // group 1 in list order: 10, 401, 413, 12
  EXPECT_FALSE(model->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
  f.panel.tabs()->setCurrentIndex(1);
  EXPECT_EQ(model->rowCount(), 1);
  // The catalogue has no gift of group 3: its tab exists but is empty.
  f.panel.tabs()->setCurrentIndex(2);
  EXPECT_EQ(model->rowCount(), 0);
  // A 54 pixel picture with 6 pixels on either side makes 66.
  EXPECT_EQ(f.panel.view()->gridSize(), QSize(66, 66));
}

// The selected icon stands on the selection background, drawn over its
// whole cell; the others on the view's ground.
TEST(GiftPanel, TheSelectedIconHasTheSelectionBackgroundBehindIt) {
  PanelFixture f;
  f.panel.resize(300, 240);
  f.panel.show();
  // Selects the first icon only; the second one stays unselected as the comparison.
  f.Click(0);
  QListView* view = f.panel.view();
  const QImage shot = view->viewport()->grab().toImage();
  // Reads one pixel in the margin between cell edge and picture. Inside the picture the red square
  // would hide the background in both cases.
  const auto ground = [&](int row) {
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    // Left of the icon (which starts 6 pixels in), half-way down.
    return shot.pixelColor(cell.left() + 3 - shot.rect().left(), cell.center().y());
  };
  EXPECT_EQ(ground(0), GiftPanel::kSelectedFill);
  EXPECT_EQ(ground(1), view->palette().color(QPalette::Base));
}

// Walks through one panel without rebuilding it, so selection, receiver and quantity carry over
// from step to step, and take empties the log after each.
TEST(GiftPanel, GiveRaisesOneEvent) {
  PanelFixture f;
  f.panel.show();
  f.panel.Give();
  EXPECT_EQ(f.take(), Calls{"tip(请选择赠送礼物！)"});
  f.Click(0);
  // A click only selects; Enter gives nothing either.
  EXPECT_EQ(f.take(), Calls{});
  // Enter in an item view normally activates the current item; here it must not give the gift.
  QTest::keyClick(f.panel.view(), Qt::Key_Return);
  EXPECT_EQ(f.take(), Calls{});
  EXPECT_EQ(f.panel.SelectedGift()->GiftID, 10);
  QTest::mouseClick(f.panel.give_button(), Qt::LeftButton);
  EXPECT_EQ(f.take(), Calls{"give(0,10,1,,0)"});  // the placeholder: the room refuses it
  f.panel.AppendUser(40, u"甲", true);
  // Adding user 40 above also selected it, so this give has a receiver where the one before had 0.
  f.panel.quantity()->setEditText(QStringLiteral("9"));
  QTest::mouseClick(f.panel.give_button(), Qt::LeftButton);
  EXPECT_EQ(f.take(), Calls{"give(40,10,9,,0)"});
  EXPECT_EQ(f.panel.quantity()->currentText(), QStringLiteral("1"));  // no lock
  Shot(f.panel, "gift-panel");
  // Rows count within the current tab: row 1 is 401 and row 2 is 413, since gift 11 belongs to
  // another group.
  f.Click(1);  // 401: fireworks, whoever is picked
  f.panel.quantity()->setEditText(QStringLiteral("3"));
  f.panel.Give();
  EXPECT_EQ(f.take(), Calls{"fire(1,0,3,401)"});
  f.Click(2);
  // The quantity is 1 again although 3 was typed for the last gift: with the lock not in force, a
  // give resets the box.
  f.panel.Give();
  EXPECT_EQ(f.take(), Calls{"fire(0,0,1,413)"});
  f.panel.quantity()->setEditText(QStringLiteral("0"));
  f.panel.Give();
  EXPECT_EQ(f.take(), Calls{"tip(赠送数量至少为1！)"});
  // Nothing at all without the give event.
  f.panel.OnGiveGift = nullptr;
  // A valid quantity again, so the silence that follows can't be due to the 0 typed before.
  f.panel.quantity()->setEditText(QStringLiteral("1"));
  f.panel.Give();
  EXPECT_EQ(f.take(), Calls{});
}

TEST(GiftPanel, PresetsAndTheQuantityFilter) {
  PanelFixture f;
  f.panel.show();
  QTest::mouseClick(f.panel.preset_button(), Qt::LeftButton);
  // An ASSERT, since the clicks below make no sense on a hidden list.
  ASSERT_TRUE(f.panel.presets()->isVisible());
  EXPECT_EQ(f.panel.presets()->count(), 14);
  // The list has to end no more than one pixel below the icon view, so it stays over the panel.
  EXPECT_LE(f.panel.presets()->geometry().bottom(), f.panel.view()->geometry().bottom() + 1);
  QListWidgetItem* item = f.panel.presets()->item(12);
  EXPECT_EQ(item->text(), QStringLiteral("1314(一生一世)"));
  // Row 12 may lie below the visible part of the list, and a click at its position would then miss
  // it.
  f.panel.presets()->scrollToItem(item);
  QTest::mouseClick(f.panel.presets()->viewport(), Qt::LeftButton, {},
                    f.panel.presets()->visualItemRect(item).center());
  // Only the number goes into the box, without the words in brackets.
  EXPECT_EQ(f.panel.quantity()->currentText(), QStringLiteral("1314"));
  EXPECT_FALSE(f.panel.presets()->isVisible());

  QLineEdit* edit = f.panel.quantity()->lineEdit();
  edit->clear();
  // Letters and the minus sign are dropped as they are typed, while digits and blanks pass.
  QTest::keyClicks(edit, QStringLiteral("1a2-b 3"));
  EXPECT_EQ(edit->text(), QStringLiteral("12 3"));
  // A control key has to get through the filter, or typing errors could not be corrected.
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text(), QStringLiteral("12 "));
}

// Checks the way from the parameter file through ClientConfig to the panel. The expected results
// are taken from config.LockVisible(), so what is tested is that panel and configuration agree.
TEST(GiftPanel, LockFromTheClientParameters) {
  for (const char* value : {"1", "0"}) {
    SCOPED_TRACE(value);
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir / "system");
    // The stream is a temporary: it is closed at the end of this statement, so the text is on disk
    // before ClientConfig reads it.
    std::ofstream(dir / "system" / "PCC.xml")
        << "<r><p><ParamCode>1011</ParamCode><ParamValue>" << value << "</ParamValue></p></r>";
    const ClientConfig config(dir.path());
    PanelFixture f;
    f.panel.SetLockVisible(config.LockVisible());
    f.panel.show();
    // isVisible is true only when the parents are shown as well, so this has to come after show.
    EXPECT_EQ(f.panel.lock()->isVisible(), config.LockVisible());
    f.panel.AppendUser(40, u"甲", true);
    f.Click(0);
    f.panel.lock()->setChecked(true);  // down: kept when shown, not when hidden
    f.panel.quantity()->setEditText(QStringLiteral("7"));
    f.panel.Give();
    EXPECT_EQ(f.take(), Calls{"give(40,10,7,,0)"});
    // The give above was the same in both rounds. Only what remains in the box differs: the 7 with
    // a visible lock, 1 without.
    EXPECT_EQ(f.panel.quantity()->currentText(), config.LockVisible() ? QStringLiteral("7") : QStringLiteral("1"));
  }
}

// The room gives the panel the width its bar asks for: then the receiver
// box's text field holds "选择赠送人" whole, the lock shown or not, and every
// control lies inside the bar; narrower, the receiver box gives way first.
TEST(GiftPanel, TheBarShowsThePlaceholderWhole) {
  PanelFixture f;
  // The text gets less room than the box is wide, because the frame and the arrow take their part.
  // The style is therefore asked for the edit field's own rectangle.
  const auto text_field = [&] {
    QComboBox* box = f.panel.receivers();
    QStyleOptionComboBox option;
    option.initFrom(box);
    return box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
  };
  const int needed = f.panel.receivers()->fontMetrics().horizontalAdvance(QStringLiteral("选择赠送人"));
  for (const bool lock : {true, false}) {
    SCOPED_TRACE(lock);
    // Set before the panel is resized, so that BarWidth is asked for the bar as it will be shown.
    f.panel.SetLockVisible(lock);
    f.panel.resize(f.panel.BarWidth(), 200);
    f.panel.show();
    EXPECT_EQ(f.panel.receivers()->currentText(), QStringLiteral("选择赠送人"));
    EXPECT_GE(text_field().width(), needed);
    // QRect's right is left + width - 1, so the last pixel inside the panel is width() - 1.
    EXPECT_LE(f.panel.give_button()->geometry().right(), f.panel.width() - 1);
  }
  // 30 pixels short of the wanted width, with the lock hidden since the last round of the loop.
  f.panel.resize(f.panel.BarWidth() - 30, 200);
  EXPECT_LE(f.panel.give_button()->geometry().right(), f.panel.width() - 1);  // "赠送" still fits
  // The receiver box may shrink but not disappear: it keeps at least 40 pixels.
  EXPECT_GE(f.panel.receivers()->width(), 40);
}

// The box shows what the receiver list holds, and the two must stay in step both ways: changes to
// the list appear in the box, and a pick in the box moves the list's selection.
TEST(GiftPanel, ReceiversMirrorTheirList) {
  PanelFixture f;
  QComboBox* box = f.panel.receivers();
  ASSERT_EQ(box->count(), 1);
  EXPECT_EQ(box->itemText(0), QStringLiteral("选择赠送人"));
  f.panel.AppendUser(40, u"甲", true);
  f.panel.AppendUser(41, u"乙", true);
  f.panel.AppendUser(40, u"甲2", false);  // a state change: renamed, selection kept
  EXPECT_EQ(box->itemText(1), QStringLiteral("甲2"));
  EXPECT_EQ(box->currentIndex(), 2);
  box->setCurrentIndex(1);  // the user picks
  // Read from the list and not from the box, which proves that the pick arrived there; otherwise
  // gifts would go to the user selected before.
  EXPECT_EQ(f.panel.receiver_list().ReceiverId(), 40u);
  f.panel.DeleteUser(40);
  EXPECT_EQ(box->count(), 2);
  // The picked user is gone, so the box shows no choice at all and does not fall to the next name.
  EXPECT_EQ(box->currentIndex(), -1);
  // These two are changed first so that ClearView has something to reset besides the receivers.
  f.panel.secret()->setChecked(true);
  f.panel.quantity()->setEditText(QStringLiteral("5"));
  f.panel.ClearView();
  EXPECT_EQ(box->count(), 1);
  EXPECT_EQ(box->currentIndex(), 0);
  EXPECT_EQ(f.panel.quantity()->currentText(), QStringLiteral("1"));
  EXPECT_FALSE(f.panel.secret()->isChecked());
  EXPECT_FALSE(f.panel.secret()->isVisible());
}

TEST(GiftHintWindow, TextsAndPictures) {
  testing::EnsureApplication();
  testing_support::TempDir dir;
  GiftHintWindow hint;
  // With this window type and the attribute below, the hint can appear over an icon without taking
  // the focus from the window the user is working in.
  EXPECT_TRUE(hint.windowFlags().testFlag(Qt::ToolTip));
  EXPECT_TRUE(hint.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(hint.size(), QSize(200, 148));
  common::TGiftInfo g = Gift(10, 1, 5000);
  // The name looks like markup on purpose: the label must show the tags as characters, so its
  // format has to be plain text and not Qt's automatic detection.
  g.GiftName = u"<b>玫瑰</b>";
  g.ExchangePercent = 70;
  hint.SetHintAInfo(QString::fromStdString(dir.path().string()), g, 3);
  EXPECT_EQ(hint.name()->text(), QStringLiteral("名称：<b>玫瑰</b>"));
  EXPECT_EQ(hint.name()->textFormat(), Qt::PlainText);
  EXPECT_EQ(hint.price()->text(), QStringLiteral("价格：5000点"));
  EXPECT_EQ(hint.share()->text(), QStringLiteral("对方可得：3500点"));
  EXPECT_EQ(hint.count()->text(), QStringLiteral("可送出3个"));
  EXPECT_TRUE(hint.picture()->pixmap().isNull());  // no picture file
  EXPECT_EQ(hint.movie(), nullptr);

  QImage bmp(64, 64, QImage::Format_RGB32);
  bmp.fill(Qt::blue);
  // Pictures are looked up by gift id in the folder passed in, here 10.bmp for gift 10. The same
  // call found nothing a moment ago.
  ASSERT_TRUE(bmp.save(QString::fromStdString((dir / "10.bmp").string()), "BMP"));
  hint.SetHintAInfo(QString::fromStdString(dir.path().string()), g, 0);
  EXPECT_FALSE(hint.picture()->pixmap().isNull());
  EXPECT_EQ(hint.count()->text(), QStringLiteral("买不起，请充值"));

  // Now both 10.bmp and 10.gif exist, and the animation is expected to win.
  ASSERT_TRUE(testing::WriteTestGif((dir / "10.gif").string(), 64, 64, {0xFF0000, 0x00FF00}));
  hint.SetHintAInfo(QString::fromStdString(dir.path().string()), g, 1);
  ASSERT_NE(hint.movie(), nullptr);
  // Already running before the window is shown; SetHintAInfo starts it.
  EXPECT_EQ(hint.movie()->state(), QMovie::Running);
  hint.show();
  Shot(hint, "gift-hint");
}

// ---------------------------------------------------------------- envelopes

// A dialog deleted on close goes at the next deferred deletion.
bool Deleted(const QPointer<HongBaoDialog>& dialog) {
  // The QPointer becomes null when the dialog is destroyed, which is what is waited for, up to
  // 5000 milliseconds.
  return testsupport::WaitServingEvents(
      [&] {
        // Ordinary event processing may leave deferred deletions pending until control returns to
        // the loop they were posted from, so they are delivered explicitly here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
      },
      5000);
}

TEST(HongBaoDialog, PagesHintsAndSend) {
  testing::EnsureApplication();
  // On the heap, because the dialog deletes itself when closed; a local object would be destroyed
  // a second time. The QPointer lets the test notice the deletion.
  QPointer<HongBaoDialog> dialog = new HongBaoDialog();
  std::vector<HongBaoRequest> sent;
  dialog->OnSendHongBaoEvent = [&](const HongBaoRequest& r) { sent.push_back(r); };
  EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
  dialog->Open();
  // Modal for the whole application, yet Open returns at once, so the test can go on and drive the
  // dialog.
  EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(dialog->pgcMain()->currentIndex(), 0);
  Shot(*dialog, "envelope-page1");
  // The first page only asks for the kind; this button picks the equal one and turns to the page
  // with the fields.
  QTest::mouseClick(dialog->btnPuTong(), Qt::LeftButton);
  EXPECT_EQ(dialog->pgcMain()->currentIndex(), 1);
  Shot(*dialog, "envelope-page2");
  // The model's text breaks its line with \r\n, while the label is expected to hold a plain \n.
  // 100 * 10000 points in 10 envelopes make 100000 each.
  EXPECT_EQ(dialog->lblHint()->text(), QStringLiteral("您已经准备了10个红包，\n每个红包有100000点。"));
  EXPECT_EQ(dialog->lblWord()->text(), QStringLiteral("还可以输入90个字。"));
  dialog->edtMoney()->setText(QStringLiteral("10000"));
  dialog->edtNum()->setText(QStringLiteral("20"));
  // Recomputed as the fields change, without a send: 10000 * 10000 / 20 = 5,000,000.
  EXPECT_EQ(dialog->lblHint()->text(), QStringLiteral("您已经准备了20个红包，\n每个红包有5000000点。"));
  dialog->mmoLeaveWord()->setPlainText(QStringLiteral("恭喜发财！"));
  EXPECT_EQ(dialog->lblWord()->text(), QStringLiteral("还可以输入95个字。"));
  dialog->mmoLeaveWord()->setPlainText(QString(120, u'字'));
  // The text is cut to 100 as soon as it is set, also when it comes in one piece and not key by
  // key.
  EXPECT_EQ(dialog->mmoLeaveWord()->toPlainText().size(), 100);

  // An emptied money field sends nothing and gets the focus.
  dialog->edtMoney()->clear();
  QTest::mouseClick(dialog->btnSend(), Qt::LeftButton);
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(dialog->isVisible());
  dialog->edtMoney()->setText(QStringLiteral("100"));
  dialog->edtNum()->setText(QStringLiteral("10"));
  // Unchecked: it stays open for another envelope.
  dialog->cbAutoClose()->setChecked(false);
  QTest::mouseClick(dialog->btnSend(), Qt::LeftButton);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, kHongBaoEqual);
  EXPECT_EQ(sent[0].total, 1'000'000);
  EXPECT_EQ(sent[0].count, 10);
  EXPECT_TRUE(dialog->isVisible());
  dialog->cbAutoClose()->setChecked(true);
  // The same values go out a second time, which shows that the first send left the fields usable.
  QTest::mouseClick(dialog->btnSend(), Qt::LeftButton);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_TRUE(Deleted(dialog));  // deleted on close
}

// The greeting keeps at most 100 UTF-16 units and never half a character:
// a pair that would straddle the limit goes whole.
TEST(HongBaoDialog, TheGreetingIsNeverCutInsideACharacter) {
  testing::EnsureApplication();
  // A character outside the basic plane: four bytes in UTF-8 and a surrogate pair in UTF-16, so it
  // counts twice towards the limit.
  const QString emoji = QString::fromUtf8("\xF0\x9F\xA7\xA7");  // two units
  // 99 letters and a pair are 101 units; cutting off one would leave half a pair, so both go and
  // 99 remain. 98 and a pair make exactly 100 and fit. 51 pairs are 102 units, so 50 pairs stay.
  const struct {
    const char* name;
    QString typed;
    QString kept;
  } rows[] = {
      {"99 letters and a pair", QString(99, u'a') + emoji, QString(99, u'a')},
      {"98 letters and a pair", QString(98, u'a') + emoji, QString(98, u'a') + emoji},
      {"100 letters and a pair", QString(100, u'a') + emoji, QString(100, u'a')},
      {"pairs only", emoji.repeated(51), emoji.repeated(50)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    QPointer<HongBaoDialog> dialog = new HongBaoDialog();
    std::vector<HongBaoRequest> sent;
    dialog->OnSendHongBaoEvent = [&](const HongBaoRequest& req) { sent.push_back(req); };
    dialog->Open();
    QTest::mouseClick(dialog->btnPuTong(), Qt::LeftButton);
    dialog->edtMoney()->setText(QStringLiteral("100"));
    dialog->edtNum()->setText(QStringLiteral("10"));
    // The dialog is to close after the send, so that each row can end by waiting for its deletion
    // and no modal dialog is left for the next one.
    dialog->cbAutoClose()->setChecked(true);
    dialog->mmoLeaveWord()->setPlainText(r.typed);
    EXPECT_EQ(dialog->mmoLeaveWord()->toPlainText(), r.kept);
    QTest::mouseClick(dialog->btnSend(), Qt::LeftButton);
    ASSERT_EQ(sent.size(), 1u);
    // The request is checked as well as the field, so the text sent is the one the user saw.
    EXPECT_EQ(QString::fromStdU16String(sent[0].content), r.kept);
    EXPECT_TRUE(Deleted(dialog));
  }
}

TEST(HongBaoDialog, LuckyKindEnterAndEsc) {
  testing::EnsureApplication();
  QPointer<HongBaoDialog> dialog = new HongBaoDialog();
  dialog->Open();
  // The lucky kind: its hint names no amount, as the shares differ.
  QTest::mouseClick(dialog->btnShouQi(), Qt::LeftButton);
  EXPECT_EQ(dialog->lblHint()->text(), QStringLiteral("您已经准备了10个红包，\n每个红包点数不等。"));
  dialog->edtNum()->setFocus();
  QTest::keyClick(dialog->edtNum(), Qt::Key_Return);  // moves on, sends nothing
  EXPECT_TRUE(dialog->isVisible());
  // Sent to an input field and not to the dialog: the key has to travel up from there, close the
  // dialog without a send and so delete it.
  QTest::keyClick(dialog->edtMoney(), Qt::Key_Escape);
  EXPECT_TRUE(Deleted(dialog));
}

}  // namespace
}  // namespace client::room
