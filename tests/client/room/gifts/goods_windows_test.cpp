// The bag, gift, runway, batch, exchange, animation and bonus windows,
// offscreen: what their buttons and presses raise or refuse, the rows the
// batch list draws, where the animation goes, and the bonus strip's end.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QPointer>
#include <cstdlib>
#include <filesystem>

#include "client/av/ui/TipInfo.h"
#include "client/room/gifts/BagWindow.h"
#include "client/room/gifts/BatchSendWindow.h"
#include "client/room/gifts/CarAndExchangeWindows.h"
#include "client/room/gifts/GiftHintWindow.h"
#include "client/room/gifts/GiftWindows.h"
#include "client/room/gifts/SubWindows.h"
#include "client/room/gifts/effects/BonusWindow.h"
#include "client/room/gifts/effects/GifCartoonWindow.h"
#include "client/widgets/FrameList.h"
#include "client/widgets/PictureList.h"
#include "common/GiftList.h"
#include "platform/Text.h"
#include "tests/common/TempDir.h"

namespace client::room {
namespace {

// Writes nothing unless CHAMBERLY_SCREENSHOTS names a folder, so an ordinary run leaves no
// pictures behind. With it set, w is saved in the state it has at the call, so where a test calls
// this decides what the picture shows. The result of the save is not checked, so a failed picture
// does not fail a test.
void Shot(QWidget& w, const char* name) {
  const QByteArray folder = qgetenv("CHAMBERLY_SCREENSHOTS");
  if (folder.isEmpty()) return;
  // Saving does not create missing folders, so the path is made first; a folder that already
  // exists is no error.
  std::filesystem::create_directories(folder.toStdString());
  w.grab().save(QString::fromUtf8(folder) + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png"));
}

// The name is built from the id, so Gift(10, 1) is called 礼物10. A gift costs 100 and does not fly
// unless the caller says otherwise, and a total such as the batch window's 100 rests on that
// price.
common::TGiftInfo Gift(int32_t id, int32_t group, int64_t price = 100, bool fly = false) {
  common::TGiftInfo g;
  g.GiftID = id;
  g.GroupID = group;
  g.GiftName = u"礼物" + platform::from_utf8(std::to_string(id));
  g.GiftUnit = u"个";
  g.Price = price;
  g.ExchangePercent = 50;
  g.CanFly = fly;
  return g;
}

// The four gifts are picked so that each window filters them differently. The gift window lists
// group 1 (10, 11, 401), the runway lists the flying ones without 401 (10, 20), and the batch list
// takes group 1 without 401 (10, 11). The tests address gifts by row, so a change in order, group
// or flying flag here changes their expected numbers.
std::shared_ptr<const GiftCatalogue> Catalogue() {
  return std::make_shared<const GiftCatalogue>(GiftCatalogue{Gift(10, 1, 100, true), Gift(11, 1, 200),
                                                             Gift(401, 1, 300000, true), Gift(20, 2, 50, true)});
}

// Makes one picture for each place in the catalogue, so callers pass the catalogue's size. Hues
// step by 60 degrees and repeat after six pictures: picture 6 has the hue of picture 0.
PictureList Pictures(size_t n) {
  PictureList list(QSize(48, 48));
  for (size_t i = 0; i < n; ++i) {
    // A round gift on a plain ground (the list keys the ground out).
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setBrush(QColor::fromHsv(static_cast<int>(i) * 60 % 360, 200, 230));
    p.drawEllipse(6, 6, 36, 36);
    // Painting is ended before the image is handed to the list, as a painter must not stay active
    // on an image that is being passed on.
    p.end();
    list.AddStretched(image);
  }
  return list;
}

// One recorded call of a window's give or send callback. The word is kept as an owned string
// because the callback receives a view, whose text need not outlive the call.
struct Give {
  uint32_t to;
  int32_t gift;
  int32_t count;
  std::u16string word;
  bool hide;
};

// ---- bag

TEST(BagWindow, PresetSendAndStayOpen) {
  // The bag is given a pointer to this list, so the list is declared first and is destroyed after
  // the bag.
  common::TGiftList list;
  list.Gifts = {Gift(777, 1, 30)};
  // Pairs id 777 with 0, the place of that gift in Gifts; the two have to agree. The price label's
  // 30 comes from this entry.
  list.ByID.emplace(777, 0);
  BagWindow bag(&list);
  std::vector<std::pair<uint32_t, int32_t>> sent;
  bag.OnSendVoice = [&](uint32_t to, int32_t n) { sent.emplace_back(to, n); };
  bag.SetVoiceInfo(20);
  bag.SetInfo(0);
  EXPECT_EQ(bag.count_label()->text(), QStringLiteral("20"));
  EXPECT_EQ(bag.price_label()->text(), QStringLiteral("价格：30金币/个"));
  bag.AddUser(1002, u"小红", true);
  bag.AddUser(1003, u"小明", false);
  EXPECT_EQ(bag.users()->currentText(), QStringLiteral("小红"));
  bag.show();
  bag.ShowPresets();
  EXPECT_TRUE(bag.presets()->isVisible());
  bag.PickPreset(11);  // "1314(一生一世)"
  EXPECT_EQ(bag.quantity()->text(), QStringLiteral("1314"));
  EXPECT_FALSE(bag.presets()->isVisible());
  // Puts 9 back in place of 1314, which is the count the pair {1002, 9} below expects.
  bag.PickPreset(0);
  Shot(bag, "bag");
  bag.send_button()->click();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (std::pair<uint32_t, int32_t>{1002, 9}));
  EXPECT_TRUE(bag.isVisible());
  // Zero and text that is no number are both tried before the one size check, so the count staying
  // at 1 covers both refusals.
  bag.quantity()->setText(QStringLiteral("0"));
  bag.send_button()->click();
  bag.quantity()->setText(QStringLiteral("x"));
  bag.send_button()->click();
  EXPECT_EQ(sent.size(), 1u);
  bag.DeleteUser(1002);  // the user left
  // A valid quantity is restored so that the missing receiver is what stops this send. 1003,
  // passed earlier with false, is not taken in place of the user who left.
  bag.quantity()->setText(QStringLiteral("9"));
  bag.send_button()->click();
  EXPECT_EQ(sent.size(), 1u);
  bag.ClearView();
  EXPECT_EQ(bag.users()->count(), 0);
}

// ---- gift window

TEST(GiftWindow, APressGivesOnceToTheChosenReceiverOrToNobody) {
  const auto gifts = Catalogue();
  const PictureList pictures = Pictures(gifts->size());
  GiftWindow window;
  std::vector<Give> gives;
  window.OnGiveGift = [&](uint32_t to, int32_t gift, int32_t count, std::u16string_view word, bool hide) {
    gives.push_back({to, gift, count, std::u16string(word), hide});
  };
  window.InitGive(1001, u"我", gifts, &pictures, {});
  EXPECT_EQ(window.view()->count(), 3);  // group 1, fireworks included as the panel shows them
  EXPECT_EQ(window.view()->gridSize(), QSize(62, 62));
  EXPECT_EQ(window.quantity()->count(), 13);
  EXPECT_EQ(window.tabs()->tabText(3), QStringLiteral("豪华"));
  // Rows follow the catalogue within the group (10, 11, 401), so row 1 is gift 11. The window does
  // not block a press without a receiver: it raises the callback with 0 and leaves the refusal to
  // whoever handles it.
  window.PressIcon(1);  // no receiver: the room refuses receiver 0
  ASSERT_EQ(gives.size(), 1u);
  EXPECT_EQ(gives[0].to, 0u);
  EXPECT_EQ(gives[0].gift, 11);
  EXPECT_EQ(gives[0].count, 1);
  window.AppendUser(1002, u"小红", false);  // not listed without IsAdd
  EXPECT_EQ(window.receivers()->count(), 0);
  window.AppendUser(1002, u"小红", true);
  // Entry 1 of the quantity list stands for 9, as the next give shows; entry 0, where ClearView
  // returns, gave the count of 1 above.
  window.quantity()->setCurrentIndex(1);
  window.PressIcon(0);
  ASSERT_EQ(gives.size(), 2u);
  EXPECT_EQ(gives[1].to, 1002u);
  EXPECT_EQ(gives[1].count, 9);
  // A press acts as a button and leaves no icon selected.
  EXPECT_EQ(window.view()->selectedItems().size(), 0);
  window.show();
  Shot(window, "gift_window");
  window.ClearView();
  EXPECT_EQ(window.quantity()->currentIndex(), 0);
  EXPECT_EQ(window.receivers()->count(), 0);
}

// ---- runway window

TEST(RunwayGiftWindow, RefusalsKeepItOpenAndASendCloses) {
  const auto gifts = Catalogue();
  const PictureList pictures = Pictures(gifts->size());
  RunwayGiftWindow window;
  std::vector<Give> sends;
  window.OnSendGift = [&](uint32_t to, int32_t gift, int32_t count, std::u16string_view word, bool hide) {
    sends.push_back({to, gift, count, std::u16string(word), hide});
  };
  window.InitGiftList({}, gifts, &pictures);
  // Gifts 10, 401 and 20 all fly; with 401 dropped, rows 0 and 1 are 10 and 20. Row 0, chosen
  // below, therefore sends gift 10.
  ASSERT_EQ(window.view()->count(), 2);  // flying gifts, fireworks left out
  window.AddUser(1002, u"小红", true);
  window.show();
  window.view()->setCurrentRow(0);
  // Receiver and gift are already chosen, so the quantity is the one thing left to refuse. The
  // window staying open is also what lets the same window be confirmed again on the next turn.
  for (const char* quantity : {"0", "", "-5"}) {
    window.quantity()->setCurrentText(QString::fromLatin1(quantity));
    window.Confirm();
    EXPECT_TRUE(window.isVisible()) << quantity;
  }
  EXPECT_TRUE(sends.empty());
  window.quantity()->setCurrentText(QStringLiteral("3"));
  // The word is emptied on purpose: a gift may go out without one, and the callback then gets an
  // empty text, not a default.
  window.word()->setText(QString());
  Shot(window, "runway");
  window.Confirm();
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].to, 1002u);
  EXPECT_EQ(sends[0].gift, 10);
  EXPECT_EQ(sends[0].count, 3);
  EXPECT_EQ(sends[0].word, u"");
  EXPECT_FALSE(window.isVisible());
}

// ---- batch window

common::TUserInRoomInfo User(uint32_t id, common::TUserLevel level, common::TMngLevel mng = common::TMngLevel::mlNone) {
  // The braces zero every field that is not set below, so the users of a test differ just in id,
  // name, level and manager rank.
  common::TUserInRoomInfo u{};
  u.UserID = id;
  u.UserLevel = level;
  u.NickName = u"用户" + platform::from_utf8(std::to_string(id));
  u.State.MngLevel = mng;
  return u;
}

TEST(BatchSendWindow, RowsSelectionsAndConfirm) {
  // Level and manager icons as the data module's lists hold them.
  testing_support::TempDir icons;
  // Both lists are loaded from the same sixteen files. The temporary folder is declared before
  // them, so it is removed after they are gone.
  FrameList levels;
  FrameList managers;
  for (int i = 0; i < 16; ++i) {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(QColor::fromHsv(i * 22, 220, 220));
    const auto file = icons.path() / ("u_" + std::to_string(i) + ".png");
    icon.save(QString::fromStdString(file.string()));
    levels.AddFile(file);
    managers.AddFile(file);
  }
  std::vector<QString> boxes;
  std::vector<std::u16string> tips;
  BatchSendWindow::Deps deps;
  deps.users = [] {
    return std::vector<common::TUserInRoomInfo>{User(1001, common::TUserLevel::ulVip3),
                                                User(2001, common::TUserLevel::ulVip2, common::TMngLevel::mlRoomManager),
                                                User(2002, common::TUserLevel::ulZhuce),
                                                User(2003, common::TUserLevel::ulNormal)};
  };
  // The sort key looks at the level alone; the manager rank of 2001 plays no part in it.
  deps.order = [](const TBatchUserInRoomInfo& u) { return static_cast<uint64_t>(u.UserLevel); };
  deps.show_box = [&](const QString& text) { boxes.push_back(text); };
  deps.show_tip = [&](std::u16string_view text) { tips.emplace_back(text); };
  deps.level_icons = &levels;
  deps.manager_icons = &managers;
  BatchSendWindow window(deps);
  std::vector<uint32_t> sent;
  int32_t sent_gift = 0;
  // The span is 200 ids long whatever the choice, and n says how many at the front count. With one
  // user chosen, n is 1 and the other 199 places must not be read as receivers, so the copy stops
  // at n.
  window.OnBatchSend = [&](int32_t gift, int32_t count, int32_t n, std::span<const uint32_t> ids) {
    sent_gift = gift;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ids.size(), 200u);
    sent.assign(ids.begin(), ids.begin() + n);
  };
  window.SetGifts(Catalogue(), {});
  EXPECT_EQ(window.gift_name()->count(), 2);  // 10 and 11: no fireworks
  window.SetUserList(1001);
  window.ShowUsers();
  // Four users give three rows because 1001, the id passed to SetUserList, is left out of the
  // list.
  ASSERT_EQ(window.list()->model()->rowCount(), 3);
  EXPECT_EQ(window.list()->model()->index(0, 0).data().toString(), QStringLiteral("用户2001(2001)"));
  // Nothing is chosen yet, so confirming asks for a user through show_box and sends nothing.
  window.Confirm();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], QStringLiteral("请选择用户！"));
  window.show();
  window.box(BatchSelection::VipUp)->click();
  // Of the three rows only 2001 is at a VIP level; 1001 is too, but has no row. One receiver times
  // one gift 10 at 100 makes the total of 100.
  EXPECT_EQ(window.count_label()->text(), QStringLiteral("1"));
  EXPECT_EQ(window.total_label()->text(), QStringLiteral("100"));
  Shot(window, "batch_send");
  window.Confirm();
  EXPECT_EQ(sent, (std::vector<uint32_t>{2001}));
  EXPECT_EQ(sent_gift, 10);
  EXPECT_FALSE(window.isVisible());
  // The rows are still kept up to date after the window has closed itself: 2002 goes and two
  // remain.
  window.DeleteUser(2002);
  EXPECT_EQ(window.list()->model()->rowCount(), 2);
  EXPECT_EQ(window.list()->columnWidth(0), window.list()->width() - 21);
}

// The eight boxes are one group: a box clicked unchecks the one checked
// before, so the singer gifts ask for "歌手舞者" again.
TEST(BatchSendWindow, TheSelectionBoxesAreOneGroup) {
  std::vector<QString> boxes;
  BatchSendWindow::Deps deps;
  deps.users = [] {
    return std::vector<common::TUserInRoomInfo>{User(2001, common::TUserLevel::ulVip2),
                                                User(2002, common::TUserLevel::ulZhuce)};
  };
  deps.show_box = [&](const QString& text) { boxes.push_back(text); };
  BatchSendWindow window(deps);
  bool sent = false;
  window.OnBatchSend = [&](int32_t, int32_t, int32_t, std::span<const uint32_t>) { sent = true; };
  // Gift 102 is the sole entry and so the one Confirm works with. It needs the singers' box
  // checked, and a chosen row alone does not satisfy it.
  window.SetGifts(std::make_shared<const GiftCatalogue>(GiftCatalogue{Gift(102, 1)}), {});
  window.SetUserList(1001);
  window.ShowUsers();
  window.show();
  // The singers' box is clicked first on purpose. If the boxes were independent it would stay
  // checked, and Confirm below would have no reason to ask for it.
  window.box(BatchSelection::Singers)->click();
  window.box(BatchSelection::VipUp)->click();
  for (const BatchSelection b : {BatchSelection::Managers, BatchSelection::VipUp, BatchSelection::NobleUp,
                                 BatchSelection::Singers, BatchSelection::ListChoice, BatchSelection::PublicMic,
                                 BatchSelection::MicQueue, BatchSelection::RegisteredUp})
    EXPECT_EQ(window.box(b)->isChecked(), b == BatchSelection::VipUp) << static_cast<int>(b);
  EXPECT_EQ(window.count_label()->text(), QStringLiteral("1"));
  window.Confirm();
  EXPECT_FALSE(sent);
  EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral("请选择歌手舞者！")});
  // The checked box clicked again: no box, no row.
  window.box(BatchSelection::VipUp)->click();
  // Qt's exclusive button group keeps its checked button checked when it is clicked again, so this
  // expectation rules out relying on that behaviour alone.
  EXPECT_FALSE(window.box(BatchSelection::VipUp)->isChecked());
  EXPECT_EQ(window.count_label()->text(), QStringLiteral("0"));
}

// ---- exchange, cars, animation, bonus

TEST(ExchangeTickDialog, OnlyAPositiveNumber) {
  ExchangeTickDialog dialog;
  EXPECT_EQ(dialog.edit()->text(), QStringLiteral("0"));
  // The starting text 0 is itself among the refused values, so a dialog accepted untouched yields
  // no number. Refusal is an empty optional, not a zero.
  for (const char* bad : {"0", "x", "-3"}) {
    dialog.edit()->setText(QString::fromLatin1(bad));
    EXPECT_EQ(dialog.Ticks(), std::nullopt) << bad;
  }
  dialog.edit()->setText(QStringLiteral("500"));
  EXPECT_EQ(dialog.Ticks(), 500);
}

// The window is one shared instance, so the first two checks need that no earlier test has left
// one behind.
TEST(GifCartoonWindow, NothingBeforeTheInstanceThenPlacedAndTimed) {
  EXPECT_EQ(GifCartoonWindow::ShowGif(QStringLiteral("goodluck.1.gif"), QStringLiteral("小明"), {}, 3, 2), 0u);
  EXPECT_EQ(GifCartoonWindow::Instance(), nullptr);
  // Counts 2, 3 and 4 map to files 1, 2 and 3, and the other counts tried, 9 above and 1 below
  // them, fall to file 4.
  EXPECT_EQ(GoodLuckFile(2), QStringLiteral("goodluck.1.gif"));
  EXPECT_EQ(GoodLuckFile(3), QStringLiteral("goodluck.2.gif"));
  EXPECT_EQ(GoodLuckFile(4), QStringLiteral("goodluck.3.gif"));
  EXPECT_EQ(GoodLuckFile(9), QStringLiteral("goodluck.4.gif"));
  EXPECT_EQ(GoodLuckFile(1), QStringLiteral("goodluck.4.gif"));
  testing_support::TempDir dir;
  QImage frame(20, 20, QImage::Format_ARGB32);
  frame.fill(Qt::red);
  // Qt reads GIF but does not write it, so a still PNG is saved and then renamed to the name that
  // ShowGif looks for.
  frame.save(QString::fromStdString((dir.path() / "goodluck.1.gif.png").string()), "PNG");
  std::filesystem::rename(dir.path() / "goodluck.1.gif.png", dir.path() / "goodluck.1.gif");
  QWidget dest;
  dest.setGeometry(100, 100, 800, 600);
  GifCartoonWindow* w =
      GifCartoonWindow::InitGifCartoonform(nullptr, QString::fromStdString(dir.path().string()), &dest);
  ASSERT_NE(w, nullptr);
  // The same call that returned 0 before the instance existed now returns the window's handle. Its
  // last two arguments show up below: 3 becomes a timer of 3000 milliseconds and 2 becomes the
  // text 2个.
  EXPECT_EQ(GifCartoonWindow::ShowGif(QStringLiteral("goodluck.1.gif"), QStringLiteral("小明"), {}, 3, 2), w->handle());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->count()->text(), QStringLiteral("2个"));
  EXPECT_EQ(w->timer()->interval(), 3000);
  w->centerOn(QRect(0, 0, 1000, 800));
  // Half of the space left over goes on each side: a window 200 wide would stand at x = (1000 -
  // 200) / 2 = 400.
  EXPECT_EQ(w->pos(), QPoint((1000 - w->width()) / 2, (800 - w->height()) / 2));
  // A missing animation closes the window.
  EXPECT_EQ(GifCartoonWindow::ShowGif(QStringLiteral("none.gif"), {}, {}, 3, 2), 0u);
  // The instance is forgotten at once, while the object itself may go later; w must not be used
  // from here on.
  EXPECT_EQ(GifCartoonWindow::Instance(), nullptr);
  // Deferred deletions wait for an event loop, and none runs in the test. They are carried out
  // here, before dest and the folder go.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives n identical lines of three text parts, the first of them empty. The part height of 28
// matches the height the strip is expected to have.
std::vector<PrizeLine> PrizeLines(int n) {
  std::vector<PrizeLine> lines;
  for (int i = 0; i < n; ++i) {
    PrizeLine line;
    line.parts.push_back({PrizePart::Kind::Text, u"", "", 1, 0, 20, 28});
    line.parts.push_back({PrizePart::Kind::Text, u"恭喜 小明 送出 玫瑰 中了", "", 1, 2, 170, 28});
    line.parts.push_back({PrizePart::Kind::Text, u"500倍", "", 1, 5, 50, 28});
    lines.push_back(std::move(line));
  }
  return lines;
}

TEST(BonusWindow, StripScrollsAndHidesAtTheEnd) {
  BonusWindow bonus(PrizeLines(3));
  EXPECT_EQ(bonus.size(), QSize(550, 28));
  bonus.show();
  Shot(bonus, "bonus");
  EXPECT_EQ(bonus.scroller()->model().count(), 3);
  // The limit is a property of the scroller's model and does not depend on the three lines given.
  EXPECT_EQ(bonus.scroller()->model().max_count(), 600);
  bonus.down_button()->click();
  EXPECT_EQ(bonus.scroller()->model().item_index(), 1);
  bonus.up_button()->click();
  EXPECT_EQ(bonus.scroller()->model().item_index(), 0);
  bonus.ClearAndHide();
  EXPECT_FALSE(bonus.isVisible());
  // Hiding alone is not enough: the lines are dropped too, so old prizes cannot be there when the
  // strip is shown again.
  EXPECT_EQ(bonus.scroller()->model().count(), 0);
}

TEST(BonusWindow, TheRoomsHidingClearsAndHidesIt) {
  BonusWindow bonus(PrizeLines(2));
  bonus.show();
  SubWindows windows(nullptr, nullptr);
  windows.HideDynamicForm();  // none yet: nothing to do
  // The strip is a local object that SubWindows merely borrows. It is declared first, so it
  // outlives windows, and it is still read after being hidden.
  windows.SetBonusWindow(&bonus);
  windows.HideDynamicForm();
  EXPECT_FALSE(bonus.isVisible());
  EXPECT_EQ(bonus.scroller()->model().count(), 0);
}

// The room's questions (the singer doll's) go to the program's yes/no box:
// "是" is a yes, "否" a no.
TEST(SubWindows, AQuestionIsAskedInTheTipBoxAndItsAnswerTaken) {
  SubWindows windows(nullptr, nullptr);
  for (const auto& [button, yes] : {std::pair{"是", true}, std::pair{"否", false}}) {
    QString asked;
    // AskYes does not return until the question is answered, so the click has to be queued
    // beforehand. The zero timer fires from the event loop that runs while the box waits. The
    // button text is captured by value and the asked text by reference, to be read after the
    // answer.
    QTimer::singleShot(0, [&asked, button = QString::fromUtf8(button)] {
      av::TipInfo* tip = av::TipInfo::Instance();
      if (tip == nullptr) return;
      // The last label with text wins, so the question has to be the last one found in the box.
      for (auto* label : tip->findChildren<QLabel*>())
        if (!label->text().isEmpty()) asked = label->text();
      for (auto* b : tip->findChildren<QPushButton*>())
        if (b->text() == button) b->click();
    });
    EXPECT_EQ(windows.AskYes(u"您是否送给小明一个歌手娃娃？"), yes) << button;
    EXPECT_EQ(asked, QStringLiteral("您是否送给小明一个歌手娃娃？"));
  }
}

// Arrivals, renames and departures reach the gift and runway windows as
// they reach the gift panel: a receiver who left cannot be chosen.
TEST(SubWindows, TheGiftAndRunwayWindowsFollowArrivalsAndDepartures) {
  SubWindows windows(nullptr, nullptr);
  // Both windows are opened before their pointers are fetched, and before users arrive, so the
  // test sees the updates themselves and not a list filled on opening.
  windows.ShowGift();
  windows.ShowRunwayGift(0);
  GiftWindow* gift = windows.gift_window();
  RunwayGiftWindow* runway = windows.runway();
  ASSERT_NE(gift, nullptr);
  ASSERT_NE(runway, nullptr);
  // Joins the entries into one text, so a nick is found even when an entry shows more than the
  // nick.
  const auto listed = [](QComboBox* receivers) {
    QStringList items;
    for (int i = 0; i < receivers->count(); ++i) items << receivers->itemText(i);
    return items.join(QLatin1Char('|'));
  };
  // First is the gift window and second the runway window, so a failed comparison tells which of
  // the two missed the change.
  const auto holds = [&](const QString& nick) {
    return std::pair{listed(gift->receivers()).contains(nick), listed(runway->receivers()).contains(nick)};
  };
  windows.SetDialogUser(2001, u"小明", true);
  windows.SetDialogUser(2002, u"小红", true);
  EXPECT_EQ(holds(QStringLiteral("小明")), std::pair(true, true));
  EXPECT_EQ(holds(QStringLiteral("小红")), std::pair(true, true));
  // The false flag does not add a newcomer, but it does rename a user already listed. The new nick
  // is not contained in the old one, so an unchanged entry cannot pass the check.
  windows.SetDialogUser(2001, u"明明", false);  // renamed
  EXPECT_EQ(holds(QStringLiteral("明明")), std::pair(true, true));
  windows.RemoveUser(2001);  // left the room
  EXPECT_EQ(holds(QStringLiteral("明明")), std::pair(false, false));
  // Leaving the room and being no longer known arrive by different calls, and both must take the
  // user out of both windows.
  windows.UserGone(2002);  // no longer known
  EXPECT_EQ(holds(QStringLiteral("小红")), std::pair(false, false));
  gift->hide();
  runway->hide();
}

// The envelope dialog opens centred on the room as the user sees it, the
// room being a part of the hall's window.
TEST(SubWindows, TheEnvelopeOpensCentredOnTheRoom) {
  QWidget hall;
  hall.setGeometry(200, 150, 1200, 800);
  QWidget room(&hall);
  // These coordinates are relative to the hall. On screen the room starts at (200 + 300, 150 +
  // 100) = (500, 250); centring on the bare geometry would put the dialog 200 to the left and 150
  // too high.
  room.setGeometry(300, 100, 800, 600);
  hall.show();
  SubWindows windows(&room, nullptr);
  windows.ShowHongBao(1000);
  // The guarded pointer turns null if the dialog is deleted, instead of dangling.
  QPointer<HongBaoDialog> dialog = windows.hong_bao();
  ASSERT_NE(dialog, nullptr);
  const QRect seen(room.mapToGlobal(QPoint(0, 0)), room.size());
  const QPoint off = dialog->frameGeometry().center() - seen.center();
  // One pixel is allowed because halving odd sizes in whole numbers rounds.
  EXPECT_LE(std::abs(off.x()), 1) << off.x();
  EXPECT_LE(std::abs(off.y()), 1) << off.y();
  dialog->reject();
  // Carries out a pending deletion of the dialog now, while the room and the windows object still
  // exist.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(BonusWindow, ShakeMovesAndComesBack) {
  BonusWindow bonus(PrizeLines(1));
  bonus.move(300, 300);
  bonus.StartShake(1);
  // The scrolling is held while the strip shakes and has to be released when the shake ends, as
  // the last line checks.
  EXPECT_TRUE(bonus.scroller()->model().pause_animate());
  bonus.ShakeTick();
  // The first tick moves the strip 17 pixels to the right of 300 and leaves its height alone.
  EXPECT_EQ(bonus.pos(), QPoint(317, 300));
  // The ticks are driven by hand, without waiting for a timer. The bound of 25 makes a shake that
  // never ends fail the next check instead of hanging the run.
  for (int i = 0; i < 25 && bonus.shaking(); ++i) bonus.ShakeTick();
  EXPECT_FALSE(bonus.shaking());
  EXPECT_EQ(bonus.pos(), QPoint(300, 300));
  EXPECT_FALSE(bonus.scroller()->model().pause_animate());
}

}  // namespace
}  // namespace client::room
